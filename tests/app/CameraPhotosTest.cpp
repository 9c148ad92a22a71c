// Photos as cameras, phones and editors write them, in the launched window: Quick Look, the
// hover preview and Icon Preview each paint them upright and in their colours.
#include "LaunchedApp.h"
#include "Pictures.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/QuickLookPanel.h"

#include <QLabel>
#include <QToolButton>
#include <QWindow>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;
using Outline = FileFinderView::FileOutlineView;
using Kind = QuickLookPanel::ContentKind;

static const testsupport::RequestOffscreenScreen kScreen(1920, 1400);

namespace {

testing::AssertionResult Near(QColor got, QColor want, int tolerance) {
    const int d = std::max({std::abs(got.red() - want.red()), std::abs(got.green() - want.green()),
                            std::abs(got.blue() - want.blue())});
    if (d <= tolerance) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << got.name().toStdString() << ", want " << want.name().toStdString();
}

// A picture painted in `painted` within `area` has `top` in its upper quarter and `bottom`
// in its lower quarter, down its middle.
testing::AssertionResult TopAndBottom(const QImage& painted, const QRect& area, QColor top, QColor bottom, int tolerance = 40) {
    const QPoint up(area.center().x(), area.top() + area.height() / 4);
    const QPoint down(area.center().x(), area.bottom() - area.height() / 4);
    if (auto r = Near(painted.pixelColor(up), top, tolerance); !r) return r << " at the top";
    if (auto r = Near(painted.pixelColor(down), bottom, tolerance); !r) return r << " at the bottom";
    return testing::AssertionSuccess();
}

QuickLookPanel* Panel(Launched& l) { return static_cast<QuickLookPanel*>(l.View().QuickLookPanelWindow.data()); }

// The pointer moved over a widget as the window system moves it: through its window.
void MovePointer(QWidget* w, QPoint p) { QTest::mouseMove(w->window()->windowHandle(), w->mapTo(w->window(), p)); }

// The rectangle a picture of `picture` pixels is drawn in when centred in `box`, fitted
// into it and never enlarged.
QRect Centred(const QRect& box, QSize picture) {
    const QSize drawn = picture.width() <= box.width() && picture.height() <= box.height()
                            ? picture
                            : picture.scaled(box.size(), Qt::KeepAspectRatio);
    return QRect(box.center() - QPoint(drawn.width() / 2, drawn.height() / 2), drawn);
}

} // namespace

// Orientation 6 (turn a quarter clockwise) on a picture whose left half is red: upright, red is
// on top. An XMP block beside the Exif one, before it or after it, changes nothing.
TEST(CameraPhotos, ExifOrientationHoldsBesideAnXmpBlock) {
    using testsupport::Xmp;
    TempDir dir;
    const QString folder = dir.MakeDir("photos");
    struct Case { const char* name; Xmp xmp; };
    const Case cases[] = {{"a-exif-only.jpg", Xmp::None}, {"b-xmp-first.jpg", Xmp::BeforeExif}, {"c-xmp-after.jpg", Xmp::AfterExif}};
    for (const Case& c : cases)
        dir.WriteFile(QStringLiteral("photos/") + c.name, testsupport::JpegWithOrientation({400, 200}, Qt::red, Qt::blue, 6, c.xmp));
    Launched l(folder);
    FileFinderView& v = l.View();
    Outline* o = v.LeftOutline();
    ASSERT_EQ(l.Rows(), QStringList({"..", "a-exif-only.jpg", "b-xmp-first.jpg", "c-xmp-after.jpg"}));

    // Quick Look, stepping down the files.
    launched::ClickRow(o, cases[0].name);
    l.Press(Qt::Key_Space);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) l.Press(Qt::Key_Down);
        ASSERT_TRUE(WaitFor([&] { return Panel(l) && Panel(l)->CurrentPath() == dir(QStringLiteral("photos/") + c.name) &&
                                          Panel(l)->Kind() == Kind::Image; }));
        EXPECT_EQ(Panel(l)->ImageShown().size(), QSize(200, 400));
        const QImage painted = Panel(l)->grab().toImage();
        EXPECT_TRUE(TopAndBottom(painted, Centred(painted.rect(), QSize(200, 400)), Qt::red, Qt::blue));
    }
    l.Press(Qt::Key_Space);
    ASSERT_TRUE(WaitFor([&] { return !Panel(l)->isVisible(); }));

    // The hover preview, the pointer over each row's name.
    QTest::mouseClick(v.HoverPreviewButton, Qt::LeftButton);
    ASSERT_TRUE(v.HoverPreview);
    launched::ActivateWindow(l.app.MainWindow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last file's picture stays until this one's replaces it.
        const QPointer<QLabel> last = v.HoverImageView;
        MovePointer(o->viewport(), launched::NamePoint(o, launched::RowNamed(o, c.name)));
        ASSERT_TRUE(WaitFor([&] { return v.HoverPath == dir(QStringLiteral("photos/") + c.name) && !last && v.HoverImageView; }));
        const QImage painted = v.HoverImageView->grab().toImage();
        EXPECT_LT(painted.width(), painted.height());
        EXPECT_TRUE(TopAndBottom(painted, painted.rect(), Qt::red, Qt::blue));
    }
    QTest::mouseClick(v.HoverPreviewButton, Qt::LeftButton);

    // Icon Preview: each row's thumbnail, as the list paints it.
    QTest::mouseClick(v.IconPreviewButton, Qt::LeftButton);
    ASSERT_TRUE(v.PreviewImages);
    const auto& cache = v.PaneFor(false).ThumbnailCache;
    ASSERT_TRUE(WaitFor([&] { return cache.size() == 3; }));
    QCoreApplication::processEvents();
    const QImage painted = o->viewport()->grab().toImage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage thumb = cache.value(dir(QStringLiteral("photos/") + c.name));
        EXPECT_EQ(thumb.size(), QSize(50, 100));
        const QRect cell = o->visualRect(o->model()->index(launched::RowNamed(o, c.name), FileFinderView::FileDataSource::IconColumn));
        EXPECT_TRUE(TopAndBottom(painted, Centred(cell, thumb.size()), Qt::red, Qt::blue));
    }
}
