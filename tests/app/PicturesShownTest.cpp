// Pictures in the window: Quick Look and the icon-preview thumbnails show a picture made
// through a two-colour map in its colour, and a JPEG claiming 65 000 x 65 000 pixels at
// the panel's size.
#include "LaunchedApp.h"
#include "Pictures.h"
#include "UI/QuickLookPanel.h"

#include <QToolButton>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;
using Kind = QuickLookPanel::ContentKind;

namespace {

// The colour every test picture is drawn in; each check compares a pixel against it.
const QColor kSteelBlue(70, 130, 180);

// A colour is near when each of red, green and blue is within 3 of the wanted value: (72, 128,
// 180) passes for steel blue, while a red of 74 fails.
bool Near(QColor got, QColor want) {
    return std::abs(got.red() - want.red()) <= 3 && std::abs(got.green() - want.green()) <= 3 &&
           std::abs(got.blue() - want.blue()) <= 3;
}

QuickLookPanel* Panel(Launched& l) { return static_cast<QuickLookPanel*>(l.View().QuickLookPanelWindow.data()); }

} // namespace

TEST(PicturesShown, QuickLookShowsTheirColoursAndGiantsScaled) {
    TempDir dir;
    const QString folder = dir.MakeDir("pictures");
    dir.WriteFile("pictures/a.png", testsupport::TwoColourMapPicture("PNG", {800, 600}, kSteelBlue));
    dir.WriteFile("pictures/b.jpg", testsupport::JpegDeclaring({65000, 65000}));
    Launched l(folder);
    ASSERT_EQ(l.Rows(), QStringList({"..", "a.png", "b.jpg"}));
    l.View().LeftOutline()->setFocus();

    l.Press(Qt::Key_Space);  // nothing selected: the first file
    ASSERT_TRUE(WaitFor([&] { return Panel(l) && Panel(l)->Kind() == Kind::Image; }));
    // An 800 x 600 picture fits the 640 bound at a factor of 0.8, giving 640 x 480.
    EXPECT_EQ(Panel(l)->ImageShown().size(), QSize(640, 480));
    // What the panel paints, around its middle, where the picture is.
    const QImage painted = Panel(l)->grab().toImage();
    const QPoint middle(painted.width() / 2, painted.height() / 2);
    // The two other points lie 300 and 220 from the middle, inside the 320 x 240 half-size of the
    // 640 x 480 picture, so all three fall on the picture itself.
    for (const QPoint at : {middle, middle + QPoint(-300, -220), middle + QPoint(300, 220)})
        EXPECT_TRUE(Near(painted.pixelColor(at), kSteelBlue)) << painted.pixelColor(at).name().toStdString();

    l.Press(Qt::Key_Down);
    ASSERT_EQ(Panel(l)->CurrentPath(), dir("pictures/b.jpg"));
    // The claimed 65 000 x 65 000 decode is given up to 60 seconds to leave the empty state.
    ASSERT_TRUE(WaitFor([&] { return Panel(l)->Kind() != Kind::None; }, 60000));
    EXPECT_EQ(Panel(l)->Kind(), Kind::Image);
    // A square claim scales to the square 640 x 640.
    EXPECT_EQ(Panel(l)->ImageShown().size(), QSize(640, 640));
}

TEST(PicturesShown, IconPreviewThumbnailsKeepTheirColours) {
    TempDir dir;
    const QString folder = dir.MakeDir("pictures");
    const QString png = dir.WriteFile("pictures/a.png", testsupport::TwoColourMapPicture("PNG", {800, 600}, kSteelBlue));
    const QString bmp = dir.WriteFile("pictures/b.bmp", testsupport::TwoColourMapPicture("BMP", {300, 200}, kSteelBlue));
    Launched l(folder);
    QTest::mouseClick(l.View().IconPreviewButton, Qt::LeftButton);
    ASSERT_TRUE(l.View().PreviewImages);
    const auto& cache = l.View().PaneFor(false).ThumbnailCache;
    // Thumbnails arrive in the left pane's cache later; the test waits until both files have one.
    ASSERT_TRUE(WaitFor([&] { return cache.contains(png) && cache.contains(bmp); }));
    for (const QString& path : {png, bmp}) {
        const QImage thumb = cache.value(path);
        SCOPED_TRACE(path.toStdString());
        // Each thumbnail's longer side is 100, whatever the source size.
        EXPECT_EQ(std::max(thumb.width(), thumb.height()), 100);
        for (const QPoint at : {QPoint(0, 0), QPoint(thumb.width() / 2, thumb.height() / 2)})
            EXPECT_TRUE(Near(thumb.pixelColor(at), kSteelBlue)) << thumb.pixelColor(at).name().toStdString();
    }
}
