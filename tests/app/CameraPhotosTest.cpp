// Photos as cameras, phones and editors write them, in the launched window: Quick Look, the
// hover preview and Icon Preview each paint them upright and in their colours, progressive
// JPEGs and interlaced PNGs of camera size included.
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

// A picture painted in `painted` within `area` has `top` near its top and `bottom` near its
// bottom, down its middle: a part (a quarter, a twentieth) of its height in from each edge.
testing::AssertionResult TopAndBottom(const QImage& painted, const QRect& area, QColor top, QColor bottom, int tolerance, int part) {
    const QPoint up(area.center().x(), area.top() + area.height() / part);
    const QPoint down(area.center().x(), area.bottom() - area.height() / part);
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

// Camera-sized pictures, made once for the whole run: a 24-megapixel progressive JPEG at full
// colour resolution (whose coefficients alone take 144 MB) and an interlaced PNG of just over
// 2^25 pixels (128 MB decoded whole).
const QColor kTop(220, 30, 30), kBottom(30, 30, 220);

struct CameraFiles {
    TempDir dir;
    QString folder = dir.MakeDir("camera");
    QString jpeg = dir("camera/progressive.jpg");
    QString png = dir("camera/interlaced.png");
    bool made = testsupport::WriteBandedJpeg(jpeg, {6000, 4000}, {true, testsupport::Chroma::Full}, kTop, kBottom) &&
                testsupport::WriteInterlacedPng(png, {7000, 4800}, kTop, kBottom);
};

const CameraFiles& Camera() {
    static const CameraFiles files;
    return files;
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
        EXPECT_TRUE(TopAndBottom(painted, Centred(painted.rect(), QSize(200, 400)), Qt::red, Qt::blue, 40, 4));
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
        EXPECT_TRUE(TopAndBottom(painted, painted.rect(), Qt::red, Qt::blue, 40, 4));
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
        EXPECT_TRUE(TopAndBottom(painted, Centred(cell, thumb.size()), Qt::red, Qt::blue, 40, 4));
    }
}

// The camera-sized pictures show in all three places, in their colours from top to bottom.
TEST(CameraPhotos, ProgressiveAndInterlacedCameraSizesShow) {
    const CameraFiles& f = Camera();
    ASSERT_TRUE(f.made);
    ASSERT_GT(qint64(7000) * 4800, qint64(1) << 25);
    Launched l(f.folder);
    FileFinderView& v = l.View();
    Outline* o = v.LeftOutline();
    ASSERT_EQ(l.Rows(), QStringList({"..", "interlaced.png", "progressive.jpg"}));
    const QString names[] = {"interlaced.png", "progressive.jpg"};
    const QSize natural[] = {{7000, 4800}, {6000, 4000}};

    launched::ClickRow(o, names[0]);
    l.Press(Qt::Key_Space);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        if (i) l.Press(Qt::Key_Down);
        ASSERT_TRUE(WaitFor([&] { return Panel(l) && Panel(l)->CurrentPath() == f.dir("camera/" + names[i]) &&
                                          Panel(l)->Kind() != Kind::None; }, 60000));
        EXPECT_EQ(Panel(l)->Kind(), Kind::Image);
        const QSize shown = natural[i].scaled(QuickLookPanel::kPreviewSize, QuickLookPanel::kPreviewSize, Qt::KeepAspectRatio);
        EXPECT_EQ(Panel(l)->ImageShown().size(), shown);
        const QImage painted = Panel(l)->grab().toImage();
        EXPECT_TRUE(TopAndBottom(painted, Centred(painted.rect(), shown), kTop, kBottom, 12, 20));
    }
    l.Press(Qt::Key_Space);

    QTest::mouseClick(v.HoverPreviewButton, Qt::LeftButton);
    launched::ActivateWindow(l.app.MainWindow);
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const QPointer<QLabel> last = v.HoverImageView;
        MovePointer(o->viewport(), launched::NamePoint(o, launched::RowNamed(o, name)));
        // Shown, or given up on (the preview hides itself when there is no picture).
        WaitFor([&] { return (v.HoverPath == f.dir("camera/" + name) && !last && v.HoverImageView) || !v.HoverPath; }, 60000);
        if (!v.HoverImageView) {
            ADD_FAILURE() << "no picture";
            continue;
        }
        const QImage painted = v.HoverImageView->grab().toImage();
        EXPECT_GT(painted.width(), painted.height());
        EXPECT_TRUE(TopAndBottom(painted, painted.rect(), kTop, kBottom, 12, 20));
    }
    QTest::mouseClick(v.HoverPreviewButton, Qt::LeftButton);

    QTest::mouseClick(v.IconPreviewButton, Qt::LeftButton);
    const auto& cache = v.PaneFor(false).ThumbnailCache;
    ASSERT_TRUE(WaitFor([&] { return cache.size() == 2; }, 60000));
    QCoreApplication::processEvents();
    const QImage painted = o->viewport()->grab().toImage();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(names[i].toStdString());
        const QImage thumb = cache.value(f.dir("camera/" + names[i]));
        EXPECT_EQ(thumb.size(), natural[i].scaled(100, 100, Qt::KeepAspectRatio));
        const QRect cell = o->visualRect(o->model()->index(launched::RowNamed(o, names[i]), FileFinderView::FileDataSource::IconColumn));
        EXPECT_TRUE(TopAndBottom(painted, Centred(cell, thumb.size()), kTop, kBottom, 12, 20));
    }
}
