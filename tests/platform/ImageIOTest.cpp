// Whole-picture reading and writing, and the SHA-256 of files, on real temporary files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QImageReader>
#include <cerrno>
#include <stop_token>
#include <sys/stat.h>

#include "TestSupport.h"
#include "platform/ImageIO.h"
#include "platform/Path.h"
#include "platform/Sha256.h"

using testsupport::TempDir;

namespace {

// Encodes a w-by-h image filled with one colour, alpha included, as PNG bytes in memory for the
// tests to decode or write to disk.
QByteArray Png(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

} // namespace

TEST(Sha256, KnownDigestsOfFiles) {
    TempDir dir;
    // The cases are an empty input, "abc", and a 56-byte message whose padding spills into a
    // second 64-byte block; each digest is checked both from a file and from bytes in memory.
    const struct { const char* name; QByteArray content; const char* hex; } cases[] = {
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const auto& c : cases) {
        const platform::DigestResult r = platform::Sha256OfFile(dir.WriteFile(c.name, c.content));
        EXPECT_EQ(r.status, platform::DigestStatus::Ok) << c.name;
        EXPECT_EQ(r.hex, c.hex) << c.name;
        EXPECT_EQ(platform::Sha256Hex(c.content), c.hex) << c.name;
    }
}

TEST(Sha256, FileSpanningSeveralReadsMatchesAnIndependentDigest) {
    TempDir dir;
    QByteArray content;
    // The bytes come from i*31 + i/7 cut to a char, so they do not repeat in one short cycle; the
    // expected value is Qt's own SHA-256 of the same bytes.
    for (int i = 0; i < 2600000; ++i) content.append(char(i * 31 + i / 7));
    const QString path = dir.WriteFile("big.bin", content);
    const platform::DigestResult r = platform::Sha256OfFile(path);
    ASSERT_EQ(r.status, platform::DigestStatus::Ok);
    EXPECT_EQ(r.hex, QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex()));
}

TEST(Sha256, CancelledMissingAndNonRegularFiles) {
    TempDir dir;
    const QString path = dir.WriteFile("data", QByteArray(3000000, 'x'));
    // Stop is requested before the call, so the result must be Cancelled rather than a digest of
    // the 3 MB file.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(platform::Sha256OfFile(path, stop.get_token()).status, platform::DigestStatus::Cancelled);

    const platform::DigestResult missing = platform::Sha256OfFile(dir("nope"));
    EXPECT_EQ(missing.status, platform::DigestStatus::Failed);
    // A missing file fails and carries the system error, ENOENT.
    EXPECT_EQ(missing.error, ENOENT);

    // A FIFO would block a plain open forever; it is refused instead.
    const auto fifo = platform::EncodePath(dir("pipe"));
    // mkfifo is a plain POSIX call, so it needs the encoded byte path.
    ASSERT_EQ(::mkfifo(fifo->c_str(), 0600), 0);
    EXPECT_EQ(platform::Sha256OfFile(dir("pipe")).status, platform::DigestStatus::Failed);
    // A folder is refused as well, since it is not a regular file.
    EXPECT_EQ(platform::Sha256OfFile(dir.Path()).status, platform::DigestStatus::Failed);
}

TEST(ImageIO, PixelSizeFromHeaderAndNothingForOtherFiles) {
    TempDir dir;
    const QString png = dir.WriteFile("a.png", Png(640, 480, Qt::red));
    EXPECT_EQ(platform::PixelSize(png), QSize(640, 480));
    // A .png name is not enough: the header has to parse.
    EXPECT_FALSE(platform::PixelSize(dir.WriteFile("fake.png", "not a picture")));
    EXPECT_FALSE(platform::PixelSize(dir.WriteFile("empty.jpg")));
    EXPECT_FALSE(platform::PixelSize(dir("missing.png")));
    EXPECT_FALSE(platform::PixelSize(dir.MakeDir("folder.png")));
}

TEST(ImageIO, EncodeDecodeRoundTrip) {
    const QImage decoded = platform::DecodeImage(Png(20, 10, QColor(0, 0, 255, 128)));
    ASSERT_FALSE(decoded.isNull());
    EXPECT_EQ(decoded.size(), QSize(20, 10));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    EXPECT_TRUE(platform::DecodeImage("garbage").isNull());
    EXPECT_TRUE(platform::DecodeImage({}).isNull());

    // JPEG holds no alpha channel, so the translucent image is made opaque RGB32 first.
    const QByteArray jpeg = platform::EncodeImage(decoded.convertToFormat(QImage::Format_RGB32), "jpg", 85);
    ASSERT_FALSE(jpeg.isEmpty());
    // FF D8 starts every JPEG, and 89 followed by "PNG" starts every PNG file.
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
    const QByteArray png = platform::EncodeImage(decoded, "png");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    // A null image encodes to no bytes at all.
    EXPECT_TRUE(platform::EncodeImage(QImage(), "png").isEmpty());
}

TEST(ImageIO, WriteNewFileNeverReplacesAnything) {
    TempDir dir;
    const QString fresh = dir("new.bin");
    int err = 0;
    ASSERT_TRUE(platform::WriteNewFile(fresh, "content", &err));
    EXPECT_EQ(testsupport::ReadAll(fresh), "content");

    // An existing file, and a link placed where the file would go (even a dangling one).
    EXPECT_FALSE(platform::WriteNewFile(fresh, "other", &err));
    // The second write fails with EEXIST and leaves the first content untouched.
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(testsupport::ReadAll(fresh), "content");
    const QString victim = dir.WriteFile("victim", "keep");
    dir.Symlink(victim, "link.bin");
    dir.Symlink(dir("nowhere"), "dangling.bin");
    // A link to an existing file counts as existing: the write does not go through it, and the
    // target keeps its content.
    EXPECT_FALSE(platform::WriteNewFile(dir("link.bin"), "x", &err));
    EXPECT_EQ(err, EEXIST);
    // A dangling link is refused too, and its target is not created through it.
    EXPECT_FALSE(platform::WriteNewFile(dir("dangling.bin"), "x", &err));
    EXPECT_FALSE(platform::Exists(dir("nowhere")));
    EXPECT_EQ(testsupport::ReadAll(victim), "keep");

    // Missing parent folders are not created; the write fails with ENOENT.
    EXPECT_FALSE(platform::WriteNewFile(dir("no/such/folder/x"), "x", &err));
    EXPECT_EQ(err, ENOENT);
}

TEST(ImageIO, ReadWholeFileThroughRegularFilesOnly) {
    TempDir dir;
    EXPECT_EQ(platform::ReadWholeFile(dir.WriteFile("f", "abc")), QByteArray("abc"));
    int err = 0;
    EXPECT_FALSE(platform::ReadWholeFile(dir("missing"), &err));
    EXPECT_EQ(err, ENOENT);
    // A folder path gives no bytes rather than an empty array.
    EXPECT_FALSE(platform::ReadWholeFile(dir.Path()));
}
