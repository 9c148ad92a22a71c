// The hover preview on the launched window, with the pointer moved as the window system
// moves it: through the window, which tells the widgets it enters and leaves. The preview
// stays while the pointer goes over to it (so its grip and its text can be reached), it
// opens only in the active window, and its row belongs to one pane.
#include "LaunchedApp.h"
#include "UI/FileFinderView/HoverPreview.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Volumes.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QWindow>
#include <fstream>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using Outline = FileFinderView::FileOutlineView;

static const testsupport::RequestOffscreenScreen kScreen(1920, 1400);

namespace {

// Where a row's 16-point icon is: one indentation step into the name column.
QPoint IconPoint(Outline* outline, int row) {
    const QRect name = outline->visualRect(outline->model()->index(row, 1));
    return QPoint(name.x() + 16 + 8, name.center().y());
}

// The pointer, as the window system drives it over the window that holds a widget.
struct Pointer {
    QWidget* main;
    QPoint At(QWidget* w, const QPoint& p) const { return w->mapTo(w->window(), p); }
    void Move(QWidget* w, const QPoint& p) const { QTest::mouseMove(w->window()->windowHandle(), At(w, p)); }
    void Click(QWidget* w, const QPoint& p) const { QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, At(w, p)); }
    void Press(QWidget* w, const QPoint& p) const { QTest::mousePress(w->window()->windowHandle(), Qt::LeftButton, {}, At(w, p)); }
    void Release(QWidget* w, const QPoint& p) const { QTest::mouseRelease(w->window()->windowHandle(), Qt::LeftButton, {}, At(w, p)); }
    // The same at a point on the screen, over a window.
    void MoveGlobal(QWidget* window, const QPoint& g) const { QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(g)); }
    void PressGlobal(QWidget* window, const QPoint& g) const {
        QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(g));
    }
    void ReleaseGlobal(QWidget* window, const QPoint& g) const {
        QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, window->mapFromGlobal(g));
    }
    // The pointer goes out of the main window (over to the preview beside it).
    void LeaveMain() const {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(main->windowHandle(), &leave);
    }
};

struct Folder {
    TempDir dir;
    Folder() {
        dir.WriteFileBytes("f/pic.png", testsupport::PngBytes(400, 200, Qt::darkCyan));
        QByteArray text;
        for (int i = 0; i < 40; ++i) text += "line " + QByteArray::number(i) + " of the notes\n";
        dir.WriteFile("f/notes.txt", text);
        dir.MakeDir("f/sub");
    }
};

} // namespace

// Click mode: the picture opened by its icon stays while the pointer leaves the list for
// it; dragging its grip 30 points away from the window widens the picture by 30 and stores
// the width. A text preview's text can then be selected with the pointer.
TEST(HoverPreviewPointer, ClickModePreviewStaysForItsGripAndText) {
    Folder f;
    Launched l(f.dir("f"));
    FileFinderView& v = l.View();
    ASSERT_FALSE(v.HoverPreview);
    Outline* o = v.LeftOutline();
    const Pointer ptr{l.app.MainWindow};

    ptr.Move(o->viewport(), IconPoint(o, RowNamed(o, "pic.png")));
    ptr.Click(o->viewport(), IconPoint(o, RowNamed(o, "pic.png")));
    ASSERT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
    const QPointer<QWidget> panel = v.HoverPanel;
    const int width = v.HoverImageView->width();
    ASSERT_EQ(width, 390);

    // Across the list towards the panel's side, then out of the window.
    ptr.Move(o->viewport(), QPoint(v.HoverPanelOnRight ? o->viewport()->width() - 2 : 2, IconPoint(o, 1).y()));
    ptr.LeaveMain();
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel && panel->isVisible());
    ASSERT_EQ(v.HoverPanel, panel);

    auto* grip = panel->findChild<FileFinderView::PopoverResizeHandle*>();
    ASSERT_TRUE(grip);
    // The hand moves on the screen; the grip moves away under it as the panel grows.
    const QPoint g = grip->mapToGlobal(grip->rect().center());
    const int away = v.HoverPanelOnRight ? 30 : -30;
    ptr.MoveGlobal(panel, g);
    ptr.PressGlobal(panel, g);
    ptr.MoveGlobal(panel, g + QPoint(away / 2, 0));
    ptr.MoveGlobal(panel, g + QPoint(away, 0));
    ptr.ReleaseGlobal(panel, g + QPoint(away, 0));
    EXPECT_EQ(v.HoverPanel, panel);
    EXPECT_EQ(v.HoverImageView->width(), width + 30);
    EXPECT_EQ(Settings::ImagePopoverWidth(), width + 30);

    // A text preview: its lines can be selected once the pointer is over them.
    ptr.Click(o->viewport(), IconPoint(o, RowNamed(o, "notes.txt")));
    auto* text = qobject_cast<QPlainTextEdit*>(v.HoverTextView.data());
    ASSERT_TRUE(text);
    ptr.Move(o->viewport(), QPoint(v.HoverPanelOnRight ? o->viewport()->width() - 2 : 2, IconPoint(o, 1).y()));
    ptr.LeaveMain();
    QCoreApplication::processEvents();
    ASSERT_EQ(v.HoverTextView, text);
    QWidget* lines = text->viewport();
    ptr.Move(lines, QPoint(4, 8));
    ptr.Press(lines, QPoint(4, 8));
    ptr.Move(lines, QPoint(120, 60));
    ptr.Release(lines, QPoint(120, 60));
    EXPECT_TRUE(text->textCursor().hasSelection());
    EXPECT_TRUE(text->textCursor().selectedText().startsWith("line 0"));
    EXPECT_TRUE(v.HoverPanel && v.HoverPanel->isVisible());
}

// Hover mode: the preview follows the pointer over the rows only while the window is the
// active one, and stays when the pointer leaves the window for it.
TEST(HoverPreviewPointer, HoverModeOnlyInTheActiveWindowAndNotClosedAtItsEdge) {
    Folder f;
    Launched l(f.dir("f"));
    FileFinderView& v = l.View();
    v.HoverPreviewButton->click();
    ASSERT_TRUE(v.HoverPreview);
    Outline* o = v.LeftOutline();
    const Pointer ptr{l.app.MainWindow};
    const QPoint text = IconPoint(o, RowNamed(o, "notes.txt")) + QPoint(60, 0);
    const QPoint folder = IconPoint(o, RowNamed(o, "sub")) + QPoint(60, 0);

    // Another window is active: the rows passing under the pointer show nothing.
    QWidget other;
    other.resize(200, 100);
    other.show();
    ActivateWindow(&other);
    ptr.Move(o->viewport(), folder);
    ptr.Move(o->viewport(), text);
    EXPECT_FALSE(v.HoverPanel);
    EXPECT_FALSE(v.HoverPath);

    ActivateWindow(l.app.MainWindow);
    ptr.Move(o->viewport(), text + QPoint(1, 0));
    ASSERT_TRUE(v.HoverTextView);
    const QPointer<QWidget> panel = v.HoverPanel;
    ptr.LeaveMain();
    QCoreApplication::processEvents();
    EXPECT_TRUE(panel && panel->isVisible());
    EXPECT_EQ(v.HoverPanel, panel);
    // Back over a row that shows nothing, it closes.
    ptr.Move(o->viewport(), folder);
    EXPECT_FALSE(v.HoverPanel);
}

// Row 1 of the left pane and row 1 of the right pane are different rows: a click on the
// right pane's icon shows the right pane's file while the left one's preview is open.
TEST(HoverPreviewPointer, TheHoverRowBelongsToOnePane) {
    TempDir dir;
    dir.WriteFile("left/a.txt", "left side");
    dir.WriteFileBytes("right/b.png", testsupport::PngBytes(300, 200, Qt::darkGreen));
    Launched l(dir("left"));
    FileFinderView& v = l.View();
    v.ToggleDualPaneInternal();
    v.LoadFolder(true, dir("right"), true);
    Outline* left = v.LeftOutline();
    Outline* right = v.RightOutline();
    ASSERT_TRUE(WaitFor([&] { return RowNames(right) == QStringList({"..", "b.png"}); }));
    ASSERT_EQ(RowNames(left), (QStringList{"..", "a.txt"}));
    const Pointer ptr{l.app.MainWindow};

    ptr.Click(left->viewport(), IconPoint(left, 1));
    ASSERT_TRUE(v.HoverTextView);
    ASSERT_EQ(v.HoverPath, dir("left/a.txt"));
    ptr.Click(right->viewport(), IconPoint(right, 1));
    EXPECT_EQ(v.HoverPath, dir("right/b.png"));
    EXPECT_TRUE(WaitFor([&] { return v.HoverImageView != nullptr; }));
    EXPECT_EQ(v.HoverPath, dir("right/b.png"));
    // The same icon again closes it.
    ptr.Click(right->viewport(), IconPoint(right, 1));
    EXPECT_FALSE(v.HoverPanel);
}

// With the pointer resting on a row, whatever changes the rows under it (another folder, an
// undo, a rename, the other pane going away, the window resized) closes the preview: it never
// shows a file that is not where it points. The next move of the pointer shows the row now
// under it.
TEST(HoverPreviewPointer, ClosesWhenTheRowsUnderThePointerChange) {
    struct Case {
        const char* name;
        bool dual;       // the pointer rests on a row of the right pane (showing g), in dual mode
        bool rowsMove;   // another file comes under the pointer
        std::function<void(Launched&)> before;  // done before the pointer comes to rest
        std::function<void(Launched&)> change;  // done with the pointer still, by keys
    };
    const auto palette = [](Launched& l, const QString& title) {
        testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
            auto* field = dialog.findChild<QLineEdit*>();
            dialog.show();
            QTest::keyClicks(field, title);
            QTest::keyClick(field, Qt::Key_Return);
            return dialog.result();
        });
        l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    };
    QPoint rest;  // where the pointer rests, in the list's viewport
    const Case cases[] = {
        {"Go Home", false, true, {}, [](Launched& l) { l.Press(Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier); }},
        {"Backspace", false, true, {}, [](Launched& l) { l.Press(Qt::Key_Backspace); }},
        {"Undo of a Trash", false, true,
         [](Launched& l) {
             launched::ClickRow(l.View().LeftOutline(), "a.txt");
             l.Press(Qt::Key_Backspace, Qt::ControlModifier);
             ASSERT_TRUE(WaitFor([&] { return RowNamed(l.View().LeftOutline(), "a.txt") < 0; }));
         },
         [](Launched& l) { l.Press(Qt::Key_Z, Qt::ControlModifier); }},
        {"Rename", false, true, {},
         [&](Launched& l) {
             const Pointer ptr{l.app.MainWindow};
             Outline* o = l.View().LeftOutline();
             // A click where the pointer rests picks the row it shows.
             ptr.Click(o->viewport(), rest);
             testsupport::ScopedModalResponder answer([](QDialog& d) {
                 static_cast<QLineEdit*>(static_cast<platform::ModalAlert&>(d).AccessoryView())->setText("zz.txt");
                 return platform::kFirstButtonReturn;
             });
             l.Press(Qt::Key_F2);
         }},
        {"Dual Pane off", true, true, {}, [&](Launched& l) { palette(l, "Toggle Dual Pane"); }},
        {"window resized", false, false, {},
         [](Launched& l) { l.app.MainWindow->resize(l.app.MainWindow->size() - QSize(120, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"}) {
            dir.WriteFile(QStringLiteral("f/") + name, name);
            dir.WriteFile(QStringLiteral("g/") + name, name);
        }
        for (const char* name : {"p1.txt", "p2.txt", "p3.txt", "p4.txt"}) dir.WriteFile(name, name);
        const QString home = platform::HomeFolder();
        for (const char* name : {"h1.txt", "h2.txt", "h3.txt", "h4.txt"}) std::ofstream(*platform::EncodePath(home + u'/' + name)) << name;
        Settings::SetHoverPreview(true);
        Launched l(dir("f"));
        FileFinderView& v = l.View();
        if (c.dual) {
            v.ToggleDualPaneInternal();
            v.LoadFolder(true, dir("g"), true);
            ASSERT_TRUE(WaitFor([&] { return RowNames(v.RightOutline()).contains("c.txt"); }));
            // The left pane stays the active one.
            ASSERT_FALSE(v.IsRightActive());
        }
        Outline* o = c.dual ? v.RightOutline() : v.LeftOutline();
        const Pointer ptr{l.app.MainWindow};
        if (c.before) c.before(l);
        Settle();
        const QString rested = dir(c.dual ? "g/c.txt" : "f/c.txt");

        // At rest on c.txt, its preview up.
        rest = launched::NamePoint(o, RowNamed(o, "c.txt"));
        ptr.Move(o->viewport(), rest);
        ASSERT_TRUE(v.HoverTextView);
        ASSERT_EQ(v.HoverPath, rested);
        const QPoint global = o->viewport()->mapToGlobal(rest);

        c.change(l);
        Settle();
        EXPECT_FALSE(v.HoverPanel) << "still showing " << v.HoverPath.value_or("nothing").toStdString();
        EXPECT_FALSE(v.HoverPath);

        // The pointer moves on the spot: the row now under it shows. (The offscreen platform
        // activates every window it shows, the panel too, and none once it is gone.)
        ActivateWindow(l.app.MainWindow);
        Outline* under = v.PaneFor(c.dual && v.DualPane).Outline;
        const QPoint at = under->viewport()->mapFromGlobal(global) + QPoint(1, 0);
        const auto item = under->ItemAtRow(under->RowAtContentY(at.y() + under->verticalScrollBar()->value()));
        ASSERT_TRUE(item && !item->Info.isDir) << "no file under the pointer";
        ptr.Move(under->viewport(), at);
        EXPECT_TRUE(v.HoverTextView);
        EXPECT_EQ(v.HoverPath, item->Path());
        if (c.rowsMove) {
            EXPECT_NE(item->Path(), rested);
        }
        v.HideHoverPreview();
        for (const char* name : {"h1.txt", "h2.txt", "h3.txt", "h4.txt"}) ::unlink(platform::EncodePath(home + u'/' + name)->c_str());
    }
}
