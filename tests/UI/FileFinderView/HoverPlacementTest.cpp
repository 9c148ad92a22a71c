// Where the hover preview panel goes across the screen: beside the window where there is
// room, else inside the screen and never under the pointer; and it moves with the window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/HoverPreview.h"
#include "WindowHost.h"

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

const testsupport::RequestOffscreenScreen kScreen(1000, 700);

// QRegion::contains(QRect) only asks for an overlap.
bool Covers(const QRegion& region, const QRect& rect) { return (QRegion(rect) - region).isEmpty(); }

QRect Visible() { return QGuiApplication::primaryScreen()->availableGeometry(); }

} // namespace

TEST(HoverPlacement, Table) {
    const QRect screen(0, 0, 1000, 700);
    struct Case {
        const char* what;
        QRect window;
        int panelWidth, pointerX;
        int x;
        bool onRight;
        QRect visible = QRect(0, 0, 1000, 700);
    } cases[] = {
        {"room right", QRect(100, 50, 400, 500), 402, 300, 500, true},
        {"room left", QRect(500, 50, 400, 500), 402, 700, 98, false},
        {"room left only: a dock narrows the roomier right", QRect(420, 50, 140, 500), 402, 500, 18, false, QRect(0, 0, 900, 700)},
        {"neither, pointer near the left edge", QRect(50, 50, 900, 500), 402, 80, 594, true},
        {"neither, pointer near the right edge: left of it", QRect(50, 50, 900, 500), 402, 900, 490, false},
        {"neither, window at the right: clamped left", QRect(80, 50, 900, 500), 402, 900, 4, false},
        {"neither, window at the right, pointer near the left edge: right of it", QRect(80, 50, 900, 500), 402, 100, 108, true},
        {"neither, and no room either side of the pointer: the roomier one", QRect(0, 0, 1000, 700), 900, 400, 408, true},
    };
    for (const Case& c : cases) {
        const hoverpreview::PanelPlace p = hoverpreview::PlacePanel(screen, c.visible, c.window, c.panelWidth, c.pointerX, true);
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.onRight, c.onRight) << c.what;
    }
    // Without global window positions the panel keeps to the roomier side of the window.
    const hoverpreview::PanelPlace wayland = hoverpreview::PlacePanel(screen, screen, QRect(50, 50, 900, 500), 402, 900, false);
    EXPECT_EQ(wayland.x, 950);
    EXPECT_TRUE(wayland.onRight);
}

// A window nearly as wide as the screen: the panel stays on screen and off the pointer,
// hovered from either pane, and moves with the window.
TEST(HoverPlacement, WideWindowKeepsThePanelOnScreenAndOffThePointer) {
    TempDir t;
    const QString png = t.WriteFileBytes("pic.png", testsupport::PngBytes(200, 100, Qt::darkCyan));
    t.WriteFile("notes.txt", "text");
    WindowHost h;
    FileFinderView& v = *h.view;
    h.window.setGeometry(100, 50, 800, 560);
    v.setGeometry(0, 0, 800, 560);
    ASSERT_TRUE(h.Load(t.Path(), 3));
    v.HoverPreview = true;
    v.ImagePopoverWidth = 488;  // a 500-wide panel: no room beside the window on either side
    v.DualPaneButton->click();
    v.LoadFolder(true, t.Path(), true);
    ASSERT_TRUE(WaitFor([&] { return v.RightOutline()->NumberOfRows() == 3; }));

    for (FileFinderView::FileOutlineView* outline : {v.LeftOutline(), v.RightOutline()}) {
        v.HideHoverPreview();
        h.Activate();
        const QPoint icon = IconOf(outline, RowOf(outline, png));
        QTest::mouseMove(outline->viewport(), icon);
        ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
        const QRect panel = v.HoverPanel->geometry();
        const int pointerX = outline->viewport()->mapToGlobal(icon).x();
        const char* pane = outline == v.LeftOutline() ? "left" : "right";
        EXPECT_EQ(panel.width(), 500) << pane;
        EXPECT_GE(panel.left(), Visible().left()) << pane;
        EXPECT_LE(panel.right(), Visible().right()) << pane;
        EXPECT_TRUE(pointerX < panel.left() || pointerX > panel.right()) << pane << " pointer " << pointerX << " panel " << panel.left();
        // The arrow points back at the pointer.
        EXPECT_EQ(v.HoverArrow->PointsLeft, panel.left() > pointerX) << pane;
        EXPECT_EQ(v.HoverPanelOnRight, panel.left() > pointerX) << pane;
    }
    // The right pane's icon lies under the screen-clamped spot: the panel went left of it.
    EXPECT_FALSE(v.HoverPanelOnRight);

    // Attached to the window: it moves with it.
    const QPoint before = v.HoverPanel->pos();
    h.window.move(h.window.pos() + QPoint(-30, 20));
    EXPECT_TRUE(WaitFor([&] { return v.HoverPanel && v.HoverPanel->pos() == before + QPoint(-30, 20); }));
}

// Without a compositor a translucent window's clear parts show black: the panel is shaped
// to its body and its arrow, on either side.
TEST(HoverPlacement, PanelIsShapedToBodyAndArrow) {
    TempDir t;
    const QString png = t.WriteFileBytes("pic.png", testsupport::PngBytes(200, 100, Qt::darkCyan));
    WindowHost h;
    FileFinderView& v = *h.view;
    ASSERT_TRUE(h.Load(t.Path(), 2));
    v.HoverPreview = true;
    for (const QPoint at : {QPoint(20, 50), QPoint(Visible().right() - 400, 50)}) {  // panel right, then left
        v.HideHoverPreview();
        h.window.setGeometry(QRect(at, QSize(380, 400)));
        v.setGeometry(0, 0, 380, 400);
        h.Activate();
        auto* outline = v.LeftOutline();
        QTest::mouseMove(outline->viewport(), IconOf(outline, RowOf(outline, png)));
        ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
        const QRegion shape = v.HoverPanel->mask();
        const QRect arrow = v.HoverArrow->geometry();
        const QRect body = v.HoverPanel->findChild<QWidget*>(QStringLiteral("HoverPreviewBody"))->geometry();
        EXPECT_EQ(v.HoverPanelOnRight, at.x() < 100);
        EXPECT_TRUE(Covers(shape, body)) << at.x();
        const QPoint apex = v.HoverArrow->PointsLeft ? QPoint(arrow.left() + 1, arrow.center().y()) : QPoint(arrow.right() - 1, arrow.center().y());
        EXPECT_TRUE(shape.contains(apex)) << at.x();
        const QPoint clearCorner = v.HoverArrow->PointsLeft ? arrow.topLeft() : arrow.topRight();
        EXPECT_FALSE(shape.contains(clearCorner)) << at.x();
        EXPECT_FALSE(shape.contains(QPoint(clearCorner.x(), 0))) << at.x();
        // Widened by its grip, the shape follows.
        auto* grip = v.HoverPanel->findChild<FileFinderView::PopoverResizeHandle*>();
        const int step = v.HoverPanelOnRight ? 40 : -40;
        QTest::mousePress(grip, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(grip, QPoint(10 + step, 10));
        QTest::mouseRelease(grip, Qt::LeftButton, {}, QPoint(10 + step, 10));
        const QRect wider = v.HoverPanel->findChild<QWidget*>(QStringLiteral("HoverPreviewBody"))->geometry();
        EXPECT_EQ(wider.width(), body.width() + 40) << at.x();
        EXPECT_TRUE(Covers(v.HoverPanel->mask(), wider)) << at.x();
    }
}
