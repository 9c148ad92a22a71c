// Pictures shown at a reduced size keep their colours whatever the file's colour model, and
// are decoded within a fixed budget: a header that claims a giant picture costs no more
// than the shown size needs, or is refused.
#include "platform/Dispatch.h"
#include "platform/ImageDecode.h"
#include "platform/Path.h"
#include "platform/Thumbnailer.h"
#include "Pictures.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <sys/resource.h>

using testsupport::TempDir;

namespace {

// Each channel within tolerance: smooth scaling and JPEG may move a colour by a step or two.
testing::AssertionResult Near(QColor got, QColor want, int tolerance = 3) {
    const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue()), std::abs(got.alpha() - want.alpha())});
    if (d <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << got.name(QColor::HexArgb).toStdString() << ", want "
                                       << want.name(QColor::HexArgb).toStdString();
}

const QColor kSteelBlue(70, 130, 180);

QByteArray Written(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage Filled(QSize size, QImage::Format format, QColor colour) {
    QImage image(size, format);
    image.fill(colour);
    return image;
}

} // namespace

// Every colour model a picture file may use comes out in its colours at the fitted size.
TEST(PictureBudget, ColourModelsKeepTheirColours) {
    TempDir dir;
    const QByteArray twoColourPng = testsupport::TwoColourMapPicture("PNG", {800, 600}, kSteelBlue);
    ASSERT_EQ(testsupport::PngDepthAndColourType(twoColourPng), std::make_pair(1, 3)) << "a one-bit colour map";
    QImage indexed = Filled({300, 200}, QImage::Format_RGB32, kSteelBlue).convertToFormat(QImage::Format_Indexed8);
    struct Case { const char* name; QByteArray bytes; QSize shown; QColor colour; };
    const Case cases[] = {
        {"two-colour.png", twoColourPng, {100, 75}, kSteelBlue},
        {"two-colour.bmp", testsupport::TwoColourMapPicture("BMP", {300, 200}, kSteelBlue), {100, 66}, kSteelBlue},
        {"indexed.png", Written(indexed, "PNG"), {100, 66}, kSteelBlue},
        {"grey.png", Written(Filled({200, 400}, QImage::Format_Grayscale8, QColor(90, 90, 90)), "PNG"), {50, 100}, QColor(90, 90, 90)},
        {"deep.png", Written(Filled({400, 100}, QImage::Format_RGBA64, QColor(200, 40, 10)), "PNG"), {100, 25}, QColor(200, 40, 10)},
        {"half-clear.png", Written(Filled({400, 400}, QImage::Format_ARGB32, QColor(255, 0, 0, 128)), "PNG"), {100, 100},
         QColor(255, 0, 0, 128)},
        {"photo.jpg", Written(Filled({640, 480}, QImage::Format_RGB32, kSteelBlue), "JPEG"), {100, 75}, kSteelBlue},
        {"small.png", Written(Filled({40, 30}, QImage::Format_RGB32, kSteelBlue), "PNG"), {40, 30}, kSteelBlue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = platform::LoadImageThumbnail(dir.WriteFile(c.name, c.bytes), 100);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.shown);
        for (const QPoint at : {QPoint(0, 0), QPoint(c.shown.width() / 2, c.shown.height() / 2),
                                QPoint(c.shown.width() - 1, c.shown.height() - 1)})
            EXPECT_TRUE(Near(image.pixelColor(at), c.colour)) << at.x() << "," << at.y();
    }
}

// An orientation tag turns the picture upright: a picture whose left half is red, tagged
// "rotate 90 clockwise", shows red on top.
TEST(PictureBudget, OrientationTagsAreApplied) {
    TempDir dir;
    struct Case { int orientation; QSize shown; QPoint red, blue; };
    const Case cases[] = {
        {1, {100, 50}, {10, 25}, {90, 25}},
        {3, {100, 50}, {90, 25}, {10, 25}},
        {6, {50, 100}, {25, 10}, {25, 90}},
        {8, {50, 100}, {25, 90}, {25, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        const QString path = dir.WriteFile(QStringLiteral("o%1.jpg").arg(c.orientation),
                                           testsupport::JpegWithOrientation({400, 200}, Qt::red, Qt::blue, c.orientation));
        const QImage image = platform::LoadImageThumbnail(path, 100);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), c.shown);
        EXPECT_TRUE(Near(image.pixelColor(c.red), Qt::red, 12));
        EXPECT_TRUE(Near(image.pixelColor(c.blue), Qt::blue, 12));
    }
}

// A JPEG of a few hundred bytes that claims 65 000 x 65 000 pixels shows at the shown size;
// headers claiming more than a decoder may go through give no picture (the caller shows
// the file's icon), and none of them is decoded at its claimed size.
TEST(PictureBudget, GiantClaimsShowScaledOrNotAtAll) {
    TempDir dir;
    const QByteArray giant = testsupport::JpegDeclaring({65000, 65000});
    ASSERT_LT(giant.size(), 1000);
    const QString jpeg = dir.WriteFile("giant.jpg", giant);
    for (const int size : {100, 640}) {
        const QImage image = platform::LoadImageThumbnail(jpeg, size);
        EXPECT_EQ(image.size(), QSize(size, size)) << size;
    }
    EXPECT_EQ(platform::LoadImageThumbnail(dir.WriteFile("wide.jpg", testsupport::JpegDeclaring({65000, 1000})), 640).size(),
              QSize(65000, 1000).scaled(640, 640, Qt::KeepAspectRatio));
    EXPECT_TRUE(platform::LoadImageThumbnail(dir.WriteFile("giant.png", testsupport::PngDeclaring({65000, 65000})), 640).isNull());
    // Whole and valid PNGs, read row by row: 8192 x 8192 is within what a decode may go
    // through, 8200 x 8200 is not.
    const QString within = dir.WriteFile("within.png", testsupport::TwoColourMapPicture("PNG", {8192, 8192}, kSteelBlue));
    const QImage shown = platform::LoadImageThumbnail(within, 100);
    EXPECT_EQ(shown.size(), QSize(100, 100));
    EXPECT_TRUE(Near(shown.pixelColor(50, 50), kSteelBlue));
    EXPECT_TRUE(platform::LoadImageThumbnail(dir.WriteFile("past.png", testsupport::TwoColourMapPicture("PNG", {8200, 8200}, kSteelBlue)), 100)
                    .isNull());
    EXPECT_TRUE(platform::LoadImageThumbnail(dir.WriteFile("giant.bmp", testsupport::BmpDeclaring({30000, 30000})), 640).isNull());
}

// The giant JPEG shown in Quick Look's size where memory is short: the process may grow by
// 128 MB at most, which decoding at the claimed size (even at the decoder's 1/8) passes.
TEST(PictureBudget, TheGiantJpegFitsInLittleMemory) {
    TempDir dir;
    const QString jpeg = dir.WriteFile("giant.jpg", testsupport::JpegDeclaring({65000, 65000}));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CORVALUME_CHILD_PICTURE", jpeg);
    for (const QString& key : env.keys())
        if (key.startsWith("GTEST_")) env.remove(key);
    child.setProcessEnvironment(env);
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments({"--gtest_filter=PictureBudget.DISABLED_ShowUnderALimit", "--gtest_also_run_disabled_tests"});
    child.start();
    ASSERT_TRUE(child.waitForFinished(120000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("shown 640x640")) << out.toStdString();
}

TEST(PictureBudget, DISABLED_ShowUnderALimit) {
    const QString path = platform::DecodePath(qgetenv("CORVALUME_CHILD_PICTURE"));
    ASSERT_FALSE(path.isEmpty());
    const auto status = platform::ReadFileHead(QStringLiteral("/proc/self/status"), 8192);
    ASSERT_TRUE(status);
    qint64 sizeKb = -1;
    for (const QByteArray& line : status->split('\n'))
        if (line.startsWith("VmSize:")) sizeKb = line.mid(7).trimmed().split(' ').value(0).toLongLong();
    ASSERT_GT(sizeKb, 0);
    const rlimit limit{rlim_t(sizeKb * 1024 + (128LL << 20)), rlim_t(sizeKb * 1024 + (128LL << 20))};
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limit), 0);
    const QImage image = platform::LoadImageThumbnail(path, 640);
    std::printf("shown %dx%d\n", image.width(), image.height());
    std::fflush(stdout);
}

// An interlaced PNG comes out pixel for pixel as Qt's own reader gives it, whatever passes
// its size leaves empty (a picture narrower than 5 pixels has no second pass, one of a
// single row no third).
TEST(PictureBudget, InterlacedPngsKeepEveryPixel) {
    TempDir dir;
    for (const QSize size : {QSize(1, 1), QSize(3, 2), QSize(4, 9), QSize(9, 1), QSize(37, 23)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        QImage picture(size, QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) picture.setPixel(x, y, qRgba(x * 7, y * 11, (x * y) % 256, x % 2 ? 255 : 255 - y * 9));
        const QString path = dir(QStringLiteral("i%1x%2.png").arg(size.width()).arg(size.height()));
        ASSERT_TRUE(testsupport::WriteInterlacedPng(path, picture));
        const QImage shown = platform::LoadImageThumbnail(path, 100).convertToFormat(QImage::Format_ARGB32);
        const QImage qt = QImage(path).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(shown.size(), size);
        ASSERT_EQ(qt.size(), size);
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_TRUE(Near(shown.pixelColor(x, y), qt.pixelColor(x, y), 2)) << x << "," << y;
    }
}

// A big decode runs only on the thumbnail gate's thread, where big ones take their turn: the
// same photo asked for elsewhere gives no picture, so no two big decodes run side by side.
TEST(PictureBudget, BigDecodesRunOnlyOnTheGate) {
    TempDir dir;
    // 6000 x 4000 at 4:2:0: 72 MB of coefficients.
    const QString path = dir.WriteFile("big.jpg", testsupport::JpegDeclaring({6000, 4000}, Qt::red, true));
    const QString small = dir.WriteFile("small.jpg", testsupport::JpegDeclaring({2000, 1000}, Qt::red, true));
    EXPECT_GT(platform::DecodeThumbnailMemory(path, 640), platform::kSmallDecodeMemory);
    EXPECT_LE(platform::DecodeThumbnailMemory(small, 640), platform::kSmallDecodeMemory);
    EXPECT_TRUE(platform::LoadImageThumbnail(path, 640).isNull());
    EXPECT_EQ(platform::LoadImageThumbnail(small, 640).size(), QSize(640, 320));
    QImage onGate;
    platform::ThumbnailGate().Run([&] { onGate = platform::LoadImageThumbnail(path, 640); });
    ASSERT_TRUE(platform::ThumbnailGate().WaitForDone(std::chrono::seconds(60)));
    EXPECT_EQ(onGate.size(), QSize(640, 426));
}
