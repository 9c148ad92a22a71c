/*
 * Tests the thumbnail loader on files written into a temporary folder: raster and SVG pictures
 * scaled to fit a square, PDF first pages rendered on white with their rotation applied, broken,
 * missing and FIFO paths giving null images, and shared thumbnail cache entries used only while
 * their recorded modification time matches the file's. FitPdfPage is also tested directly for its
 * rounding.
 */
#include "platform/Path.h"
#include "platform/Thumbnailer.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <iostream>
#include <thread>

using namespace platform;
using testsupport::TempDir;

namespace {

// The format is passed apart from the name, so a file's content and extension can be made to
// disagree.
QString SaveImage(const TempDir& dir, const QString& name, QSize size, QColor colour, const char* format) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    const QString path = dir(name);
    EXPECT_TRUE(img.save(path, format));
    return path;
}

// A one-page PDF of the given media box and rotation, written by hand so /Rotate can be set.
QByteArray HandWrittenPdf(int width, int height, int rotate) {
    // Objects are numbered from 1 in list order, so the catalog is 1, the page tree 2, the page 3
    // and its empty content stream 4, matching the references inside them.
    QList<QByteArray> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        QByteArray("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ") + QByteArray::number(width) + ' ' +
            QByteArray::number(height) + "] /Rotate " + QByteArray::number(rotate) + " /Contents 4 0 R >>",
        "<< /Length 0 >>\nstream\n\nendstream",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<int> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // Each offset is taken before its object is appended, giving the byte position of that
        // object's "N 0 obj" line.
        offsets << int(pdf.size());
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const int xref = int(pdf.size());
    // The cross-reference table opens with the free entry for object 0, so it has objects.size() +
    // 1 entries.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry is 10 zero-padded digits plus " 00000 n " and a newline, 20 bytes in all.
    for (int off : offsets) pdf += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QString LetterPdfWithBlackBox(const TempDir& dir, const QString& name) {
    const QString path = dir(name);
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    // The box fills the top-left quarter of the page in each direction, so the thumbnail is black
    // at its top-left corner and white toward the bottom right.
    p.fillRect(QRect(0, 0, writer.width() / 4, writer.height() / 4), Qt::black);
    p.end();
    return path;
}


} // namespace

TEST(ThumbnailerTest, RasterImagesShrinkToFitAndSmallOnesStay) {
    TempDir dir;
    struct Case { const char* name; const char* format; QSize size; QSize expected; } cases[] = {
        {"wide.png", "PNG", {400, 200}, {100, 50}},
        {"tall.jpg", "JPEG", {120, 480}, {25, 100}},
        {"small.png", "PNG", {40, 30}, {40, 30}},
        // The content decides, not the name.
        {"misnamed.jpg", "PNG", {300, 300}, {100, 100}},
    };
    for (const auto& c : cases) {
        const QString path = SaveImage(dir, QString::fromLatin1(c.name), c.size, Qt::red, c.format);
        const QImage img = LoadImageThumbnail(path, 100);
        ASSERT_FALSE(img.isNull()) << c.name;
        EXPECT_EQ(img.size(), c.expected) << c.name;
    }
}

TEST(ThumbnailerTest, SvgIsRenderedToFit) {
    TempDir dir;
    const QString path = dir.WriteFile("drawing.svg",
        "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='100'><rect width='200' height='100' fill='#00ff00'/></svg>");
    const QImage img = LoadImageThumbnail(path, 100);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(100, 50));
    EXPECT_EQ(QColor(img.pixel(50, 25)), QColor(0, 255, 0));
}

TEST(ThumbnailerTest, PdfFirstPageFitsTheSquareOnWhite) {
    TempDir dir;
    const QString path = LetterPdfWithBlackBox(dir, "letter.pdf");
    const QImage img = RenderPdfThumbnail(path, 100);
    ASSERT_FALSE(img.isNull());
    // Letter is 612 x 792 points; fitting the height to 100 gives a width of 612 * 100 / 792 =
    // 77.27, so 77.
    EXPECT_EQ(img.size(), QSize(77, 100));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::black));
    EXPECT_EQ(QColor(img.pixel(70, 90)), QColor(Qt::white));
    // The general loader takes PDFs too.
    EXPECT_EQ(LoadImageThumbnail(path, 100).size(), QSize(77, 100));
    // At 600 the width is 612 * 600 / 792 = 463.6, which becomes 464.
    EXPECT_EQ(RenderPdfFirstPage(path, 600).size(), QSize(464, 600));
}

TEST(ThumbnailerTest, PdfRotationSwapsOnlyForQuarterTurns) {
    TempDir dir;
    // Quarter turns swap the page's width and height before fitting; half turns leave them as they
    // are.
    const struct { int rotate; QSize expected; } cases[] = {{0, {77, 100}}, {90, {100, 77}}, {180, {77, 100}}, {270, {100, 77}}};
    for (const auto& c : cases) {
        const QString path = dir.WriteFile(QStringLiteral("r%1.pdf").arg(c.rotate), HandWrittenPdf(612, 792, c.rotate));
        EXPECT_EQ(RenderPdfThumbnail(path, 100).size(), c.expected) << c.rotate;
    }
}

TEST(ThumbnailerTest, FitPdfPageRoundsHalvesToEven) {
    EXPECT_EQ(FitPdfPage({612, 792}, 100), QSize(77, 100));
    EXPECT_EQ(FitPdfPage({50, 100}, 101), QSize(50, 101));   // 50.5 goes to 50
    // Scaling 30 x 20 by 3 / 30 = 0.1 gives exactly 3 x 2.
    EXPECT_EQ(FitPdfPage({30, 20}, 3), QSize(3, 2));
    EXPECT_EQ(FitPdfPage({1, 1000}, 100), QSize());          // 0.1 wide: nothing to draw
    // A zero-width media box gives an empty size.
    EXPECT_EQ(FitPdfPage({0, 792}, 100), QSize());
}

TEST(ThumbnailerTest, BrokenOrMissingFilesGiveNull) {
    TempDir dir;
    EXPECT_TRUE(RenderPdfThumbnail(dir("missing.pdf"), 100).isNull());
    // A file with a PDF header but no valid body gives null rather than a blank page.
    EXPECT_TRUE(RenderPdfThumbnail(dir.WriteFile("damaged.pdf", "%PDF-1.4\nthis is not a pdf"), 100).isNull());
    EXPECT_TRUE(LoadImageThumbnail(dir.WriteFile("text.png", "just text"), 100).isNull());
    // A folder named like a picture gives null.
    EXPECT_TRUE(LoadImageThumbnail(dir.MakeDir("folder.png"), 100).isNull());
    EXPECT_TRUE(LoadImageThumbnail(dir("missing.png"), 100).isNull());
}

TEST(ThumbnailerTest, FifoNamedLikeAnImageDoesNotBlock) {
    TempDir dir;
    const QString fifo = dir("x.jpg");
    ASSERT_EQ(::mkfifo(EncodePath(fifo)->c_str(), 0644), 0);
    // Opening a FIFO for reading blocks until a writer comes; run it away from the test
    // thread so a fault shows as a failure rather than a hang.
    std::atomic<bool> done{false};
    QImage a, b;
    std::thread t([&] {
        a = LoadImageThumbnail(fifo, 100);
        b = RenderPdfThumbnail(fifo, 100);
        done = true;
    });
    // Twenty seconds are allowed before the calls count as blocked.
    const bool finished = testsupport::WaitFor([&] { return done.load(); }, 20000);
    if (!finished) {
        // Unblock the reader so the thread can be joined.
        const int fd = ::open(EncodePath(fifo)->c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    t.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
}

TEST(ThumbnailerTest, FreshCacheEntryWinsAndStaleOneIsIgnored) {
    TempDir dir;
    const QString photo = SaveImage(dir, "photo (1).png", {400, 400}, Qt::red, "PNG");
    // The cache entry's Thumb::MTime must equal this whole-second time for the entry to count as
    // fresh.
    testsupport::SetMTime(photo, 1700000000);
    const QString normal = JoinPath(ThumbnailCacheFolder(), "normal");
    ASSERT_TRUE(QDir().mkpath(normal));

    // The cached picture is blue and the file red, so the centre pixel shows which one was used.
    QImage cached(128, 128, QImage::Format_RGB32);
    cached.fill(Qt::blue);
    cached.setText("Thumb::URI", QString::fromLatin1(FileUrlBytesFromPath(photo)));
    cached.setText("Thumb::MTime", "1700000000");
    // Written under every spelling of the URI a thumbnailer may have used.
    const QStringList names = ThumbnailCacheNames(photo);
    ASSERT_EQ(names.size(), 2);  // "(" and ")" are spelt differently by GLib
    for (const QString& n : names) ASSERT_TRUE(cached.save(JoinPath(normal, n), "PNG"));

    QImage img = LoadImageThumbnail(photo, 100);
    // The 128 x 128 cache entry is scaled down to the requested 100.
    ASSERT_EQ(img.size(), QSize(100, 100));
    EXPECT_EQ(QColor(img.pixel(50, 50)), QColor(Qt::blue));
    // Asking for more than the largest fresh cache size decodes the file.
    EXPECT_TRUE(CachedThumbnail(photo, 200).isNull());

    // One second later the recorded time no longer matches, so the file itself is decoded and
    // shows red.
    testsupport::SetMTime(photo, 1700000001);
    img = LoadImageThumbnail(photo, 100);
    ASSERT_EQ(img.size(), QSize(100, 100));
    EXPECT_EQ(QColor(img.pixel(50, 50)), QColor(Qt::red));
}

// Thumb::MTime is st_mtime, whole seconds rounded down, for any date the disk keeps.
TEST(ThumbnailerTest, CacheEntriesOfFarDatesAreFresh) {
    TempDir dir;
    const QString normal = JoinPath(ThumbnailCacheFolder(), "normal");
    ASSERT_TRUE(QDir().mkpath(normal));
    const struct { const char* name; qint64 seconds; long nanoseconds; } cases[] = {
        {"1960.png", -315619200, 500000000},   // before 1970, with a fraction
        {"2300.png", 10428091200, 0},          // past 2262, beyond 64-bit nanoseconds
    };
    for (const auto& c : cases) {
        const QString photo = SaveImage(dir, QString::fromLatin1(c.name), {400, 400}, Qt::red, "PNG");
        testsupport::SetMTime(photo, c.seconds, c.nanoseconds);
        struct statx st {};
        ASSERT_EQ(::statx(AT_FDCWD, EncodePath(photo)->c_str(), 0, STATX_MTIME, &st), 0);
        // A file system that cannot keep the date stores another, and that case is skipped rather
        // than failed.
        if (st.stx_mtime.tv_sec != c.seconds) {
            std::cerr << "skipped " << c.name << ": this file system does not keep that date\n";
            continue;
        }
        QImage cached(128, 128, QImage::Format_RGB32);
        cached.fill(Qt::blue);
        cached.setText("Thumb::URI", QString::fromLatin1(FileUrlBytesFromPath(photo)));
        cached.setText("Thumb::MTime", QString::number(c.seconds));
        for (const QString& n : ThumbnailCacheNames(photo)) ASSERT_TRUE(cached.save(JoinPath(normal, n), "PNG"));
        const QImage img = LoadImageThumbnail(photo, 100);
        ASSERT_EQ(img.size(), QSize(100, 100)) << c.name;
        EXPECT_EQ(QColor(img.pixel(50, 50)), QColor(Qt::blue)) << c.name;
    }
}

TEST(ThumbnailerTest, HeifPhotosAreDecoded) {
    TempDir dir;
    QImage picture(320, 160, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 30));
    QString path = dir("photo.heic");
    // HEIC is tried first; if that write fails, an AVIF is written with the extra flag, and the
    // test is skipped when both fail.
    if (!testsupport::WriteHeif(path, picture)) {
        path = dir("photo.avif");
        if (!testsupport::WriteHeif(path, picture, true)) GTEST_SKIP() << "libheif has no AV1 or HEVC encoder here";
    }

    const QImage img = LoadImageThumbnail(path, 100);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(100, 50));
    // Lossy coding may shift the colour, so only a strong red channel is required.
    EXPECT_GT(QColor(img.pixel(50, 25)).red(), 150);
}
