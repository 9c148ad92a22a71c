// Pictures shown at a reduced size keep their colours whatever the file's colour model, and
// are decoded within a fixed budget: a header that claims a giant picture costs no more
// than the shown size needs, or is refused.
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
