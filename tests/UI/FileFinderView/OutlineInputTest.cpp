// Clicks, drags and keys in a pane's outline on a real shown window: the active pane,
// click/range/rubber-band selection, the command keys acting on real files, type-to-select
// and dragging files out.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QTest>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <thread>

#include "Services/Settings.h"
#include "UI/FileFinderView/FsNode.h"
#include "WindowFixture.h"
#include "platform/Dispatch.h"
#include "platform/Launch.h"
#include "platform/Pasteboard.h"
#include "platform/Path.h"
#include "platform/Timing.h"
#include "platform/Trash.h"

using Outline = FileFinderView::FileOutlineView;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

struct InputView : windowtest::WindowedView {
    Outline* O(bool right = false) const { return view->PaneFor(right).Outline; }
    bool Load(const QString& folder, int rows, bool right = false) {
        view->LoadFolder(right, folder, true);
        return WaitFor([&] { return view->PaneFor(right).Folder == folder && O(right)->NumberOfRows() == rows; });
    }
    QString Name(int row, bool right = false) const {
        const auto item = O(right)->ItemAtRow(row);
        return item->IsParentLink ? QStringLiteral("..") : item->Info.Name().toString();
    }
    int RowNamed(const QString& name, bool right = false) const {
        for (int r = 0; r < O(right)->NumberOfRows(); ++r)
            if (Name(r, right) == name) return r;
        return -1;
    }
    QStringList Selected(bool right = false) const {
        QStringList names;
        for (int r : O(right)->SelectedRows()) names << Name(r, right);
        return names;
    }
    // A point in the viewport on a row's name, or below the rows for row -1 and beyond.
    QPoint RowPoint(int row, bool right = false) const {
        const int h = O(right)->RowHeight();
        return QPoint(80, row * h + h / 2 - O(right)->verticalScrollBar()->value());
    }
    void Mouse(QEvent::Type type, const QPoint& p, Qt::KeyboardModifiers mods = {}, bool right = false) {
        QWidget* vp = O(right)->viewport();
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, p, vp->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, mods);
        QApplication::sendEvent(vp, &e);
    }
    void Press(const QPoint& p, Qt::KeyboardModifiers mods = {}, bool right = false) { Mouse(QEvent::MouseButtonPress, p, mods, right); }
    void Drag(const QPoint& p, bool right = false) { Mouse(QEvent::MouseMove, p, {}, right); }
    void Release(const QPoint& p, bool right = false) { Mouse(QEvent::MouseButtonRelease, p, {}, right); }
    void Click(int row, Qt::KeyboardModifiers mods = {}, bool right = false) {
        Press(RowPoint(row, right), mods, right);
        Release(RowPoint(row, right), right);
    }
    void Key(int key, Qt::KeyboardModifiers mods = {}, bool right = false) {
        O(right)->setFocus();
        QTest::keyClick(O(right), Qt::Key(key), mods);
    }
    void Select(const QStringList& names, bool right = false) {
        std::vector<int> rows;
        for (const QString& n : names) rows.push_back(RowNamed(n, right));
        O(right)->SelectRows(rows);
    }
    // Lets file operations and the rescans they start finish.
    void Settle() {
        for (int i = 0; i < 4; ++i) {
            platform::WorkPool().WaitForDone(std::chrono::seconds(20));
            platform::ScanPool().WaitForDone(std::chrono::seconds(20));
            QTest::qWait(10);
        }
    }
};

// ".." plus a.txt, b.txt, c.txt, d.txt and the folder "sub" (folders sort with the files by name).
struct Files {
    TempDir dir;
    Files() {
        for (const char* n : {"a.txt", "b.txt", "c.txt", "d.txt"}) dir.WriteFile(n, "x");
        dir.WriteFile("sub/inner.txt", "y");
    }
};

} // namespace

TEST(OutlineInput, ClicksAndKeysMakeTheirPaneActiveInDualMode) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.view->DualPaneButton->click();
    ASSERT_TRUE(w.WaitForScan(true));
    ASSERT_TRUE(WaitFor([&] { return w.O(true)->NumberOfRows() == 6; }));
    EXPECT_FALSE(w.view->IsRightActive());

    w.Click(2, {}, true);
    EXPECT_TRUE(w.view->IsRightActive());
    EXPECT_TRUE(w.view->RightAccentBar->isVisible());
    EXPECT_FALSE(w.view->LeftAccentBar->isVisible());
    EXPECT_EQ(w.Selected(true), QStringList{"b.txt"});
    EXPECT_EQ(QApplication::focusWidget(), w.O(true));

    w.Key(Qt::Key_Down, {}, false);
    EXPECT_FALSE(w.view->IsRightActive());
    EXPECT_TRUE(w.view->LeftAccentBar->isVisible());

    // Tab switches panes in dual mode, selecting the first row of a pane without a selection.
    w.O(false)->DeselectAll();
    w.Key(Qt::Key_Tab, {}, false);
    EXPECT_TRUE(w.view->IsRightActive());
    EXPECT_EQ(QApplication::focusWidget(), w.O(true));
    w.Key(Qt::Key_Backtab, Qt::ShiftModifier, true);
    EXPECT_FALSE(w.view->IsRightActive());
    EXPECT_EQ(QApplication::focusWidget(), w.O(false));
    EXPECT_EQ(w.O(false)->SelectedRows(), std::vector<int>{0});
}

TEST(OutlineInput, SinglePaneClickWritesOnlyTheFlagAndTabDoesNotSwitch) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.view->RightPaneActive = true;
    w.Click(1);
    EXPECT_FALSE(w.view->RightPaneActive);
    // Tab takes its normal course: the focus goes on to the next widget that takes it.
    QWidget* next = w.O(false)->nextInFocusChain();
    while (next != w.O(false) && !(next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
        next = next->nextInFocusChain();
    ASSERT_NE(next, w.O(false));
    w.Key(Qt::Key_Tab);
    EXPECT_FALSE(w.view->RightPaneActive);
    EXPECT_EQ(QApplication::focusWidget(), next);
}

TEST(OutlineInput, PlainClickOnASelectionKeepsItUntilRelease) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Select({"a.txt", "b.txt", "c.txt"});
    w.Press(w.RowPoint(2));
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    w.Release(w.RowPoint(2));
    EXPECT_EQ(w.Selected(), QStringList{"b.txt"});
    // A click below the rows clears the selection.
    w.Click(20);
    EXPECT_TRUE(w.Selected().isEmpty());
}

TEST(OutlineInput, DragFromAnUnselectedRowSelectsARangeThatFollowsThePointer) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Press(w.RowPoint(2));
    EXPECT_EQ(w.Selected(), QStringList{"b.txt"});
    w.Drag(w.RowPoint(4));
    EXPECT_EQ(w.Selected(), (QStringList{"b.txt", "c.txt", "d.txt"}));
    w.Drag(w.RowPoint(1));
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "b.txt"}));
    w.Drag(QPoint(80, -5));  // above the first row: up to row 0
    EXPECT_EQ(w.Selected(), (QStringList{"..", "a.txt", "b.txt"}));
    w.Drag(w.RowPoint(30));  // below the last row: down to the last
    EXPECT_EQ(w.Selected(), (QStringList{"b.txt", "c.txt", "d.txt", "sub"}));
    w.Release(w.RowPoint(30));
    EXPECT_EQ(w.Selected().size(), 4);
}

TEST(OutlineInput, DragFromASelectedParentRowAloneBecomesARangeSelection) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Select({".."});
    w.Press(w.RowPoint(0));
    w.Drag(w.RowPoint(2));
    EXPECT_EQ(w.Selected(), (QStringList{"..", "a.txt", "b.txt"}));
    w.Release(w.RowPoint(2));
}

TEST(OutlineInput, RubberBandBelowTheRows) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Select({"a.txt"});
    const QPoint below = w.RowPoint(9);
    w.Press(below);
    EXPECT_TRUE(w.Selected().isEmpty());
    w.Drag(w.RowPoint(8));  // entirely below the last row
    EXPECT_TRUE(w.Selected().isEmpty());
    w.Drag(w.RowPoint(3));
    EXPECT_EQ(w.Selected(), (QStringList{"c.txt", "d.txt", "sub"}));
    w.Release(w.RowPoint(3));
    EXPECT_EQ(w.Selected(), (QStringList{"c.txt", "d.txt", "sub"}));
}

TEST(OutlineInput, WheelDuringADragKeepsSelectingUnderThePointer) {
    TempDir dir;
    for (int i = 0; i < 60; ++i) dir.WriteFile(QStringLiteral("f%1.txt").arg(i, 2, 10, QChar(u'0')));
    InputView w;
    ASSERT_TRUE(w.Load(dir.Path(), 61));
    const QPoint p = w.RowPoint(3);
    w.Press(w.RowPoint(1));
    w.Drag(p);
    ASSERT_EQ(w.O()->SelectedRows().size(), 3u);
    QWheelEvent wheel(p, w.O()->viewport()->mapToGlobal(p), QPoint(), QPoint(0, -360), Qt::LeftButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w.O()->viewport(), &wheel);
    const int offset = w.O()->verticalScrollBar()->value();
    ASSERT_GT(offset, 0);
    const int under = (p.y() + offset) / w.O()->RowHeight();
    const std::vector<int> rows = w.O()->SelectedRows();
    EXPECT_EQ(rows.front(), 1);
    EXPECT_EQ(rows.back(), under);
    w.Release(p);
    EXPECT_EQ(w.O()->SelectedRows().size(), rows.size());
}

TEST(OutlineInput, ModifierClicksToggleAndExtendAndDoubleClickOpens) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Click(1);
    w.Click(3, Qt::ShiftModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "b.txt", "c.txt"}));
    w.Click(2, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "c.txt"}));
    w.Click(5, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "c.txt", "sub"}));

    QTest::mouseDClick(w.O()->viewport(), Qt::LeftButton, {}, w.RowPoint(5));
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir("sub"); }));
}

// Shift+click and Shift+arrows extend from the row that was last selected alone (by a plain
// click, the start of a drag range, a key, type-to-select or Left to the parent row), never
// from a row that an earlier key or Ctrl+click left behind.
TEST(OutlineInput, ShiftExtendsFromTheRowLastSelectedAlone) {
    TempDir dir;
    for (const char* n : {"A.txt", "B.txt", "C.txt", "D.txt", "doc.pdf", "notes.md"}) dir.WriteFile(n, "x");
    dir.WriteFile("sub/inner.txt", "y");
    InputView w;
    ASSERT_TRUE(w.Load(dir.Path(), 8));
    auto click = [&](const char* name, Qt::KeyboardModifiers mods = {}) { w.Click(w.RowNamed(name), mods); };
    // Leaves the base outline's range start on "sub", below everything the cases select.
    auto clickAndDown = [&] { click("notes.md"); w.Key(Qt::Key_Down); };
    auto ctrlClick = [&] { click("notes.md"); click("sub", Qt::ControlModifier); click("notes.md", Qt::ControlModifier); };
    struct Case {
        const char* what;
        std::function<void()> before, start, extend;
        QStringList selected;
    };
    const Case cases[] = {
        {"plain click after a key", clickAndDown, [&] { click("A.txt"); }, [&] { click("C.txt", Qt::ShiftModifier); },
         {"A.txt", "B.txt", "C.txt"}},
        {"plain click after Ctrl+clicks", ctrlClick, [&] { click("A.txt"); }, [&] { click("C.txt", Qt::ShiftModifier); },
         {"A.txt", "B.txt", "C.txt"}},
        {"Shift+Down after a plain click", clickAndDown, [&] { click("doc.pdf"); }, [&] { w.Key(Qt::Key_Down, Qt::ShiftModifier); },
         {"doc.pdf", "notes.md"}},
        {"drag range", clickAndDown,
         [&] {
             w.Press(w.RowPoint(w.RowNamed("B.txt")));
             w.Drag(w.RowPoint(w.RowNamed("C.txt")));
             w.Release(w.RowPoint(w.RowNamed("C.txt")));
         },
         [&] { click("A.txt", Qt::ShiftModifier); }, {"A.txt", "B.txt"}},
        {"drag range from the selected \"..\" row",
         [&] {
             click("notes.md");
             click("..", Qt::ControlModifier);
             click("notes.md", Qt::ControlModifier);
         },
         [&] {
             w.Press(w.RowPoint(0));
             w.Drag(w.RowPoint(w.RowNamed("A.txt")));
             w.Release(w.RowPoint(w.RowNamed("A.txt")));
         },
         [&] { click("B.txt", Qt::ShiftModifier); }, {"..", "A.txt", "B.txt"}},
        {"type-to-select", ctrlClick, [&] { w.Key(Qt::Key_C); }, [&] { w.Key(Qt::Key_Down, Qt::ShiftModifier); }, {"C.txt", "D.txt"}},
        {"Left to the parent row",
         [&] {
             click("sub");
             w.Key(Qt::Key_Right);
             w.Key(Qt::Key_Down);
         },
         [&] { w.Key(Qt::Key_Left); }, [&] { w.Key(Qt::Key_Up, Qt::ShiftModifier); }, {"notes.md", "sub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedTimingScale fresh(0.01);
        w.O()->TypeSelectTime = {};
        c.before();
        c.start();
        c.extend();
        EXPECT_EQ(w.Selected(), c.selected);
        // Fold "sub" again for the next case.
        if (const auto sub = w.O()->ItemAtRow(w.RowNamed("sub")); w.O()->IsItemExpanded(sub.get())) w.O()->CollapseItem(sub.get());
    }
}

TEST(OutlineInput, CommandKeysActOnTheSelectedEntries) {
    Files f;
    f.dir.MakeDir("other");
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 7));

    w.Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "b.txt", "c.txt", "d.txt", "other", "sub"}));

    // Copy with only ".." selected leaves the clipboard alone.
    platform::Pasteboard::General().WriteText(QStringLiteral("keep"));
    w.Select({".."});
    w.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(platform::Pasteboard::General().Text(), QStringLiteral("keep"));
    w.Key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(platform::Pasteboard::General().Text(), QStringLiteral("keep"));
    w.Select({"a.txt", "sub"});
    w.Key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(platform::Pasteboard::General().ReadFileUrls().paths, (QStringList{f.dir("a.txt"), f.dir("sub")}));

    // Paste them into another folder's pane.
    ASSERT_TRUE(w.Load(f.dir("other"), 1));
    w.Key(Qt::Key_V, Qt::ControlModifier);
    w.Settle();
    EXPECT_TRUE(platform::Exists(f.dir("other/a.txt")));
    EXPECT_TRUE(platform::Exists(f.dir("other/sub/inner.txt")));

    // Duplicate; trash and undo.
    ASSERT_TRUE(w.Load(f.dir.Path(), 7));
    w.Select({"b.txt"});
    w.Key(Qt::Key_D, Qt::ControlModifier);
    w.Settle();
    EXPECT_TRUE(platform::Exists(f.dir("b copy.txt")));
    w.Select({"b.txt"});
    w.Key(Qt::Key_Delete);
    w.Settle();
    ASSERT_FALSE(platform::Exists(f.dir("b.txt")));
    w.Key(Qt::Key_Z, Qt::ControlModifier);
    w.Settle();
    EXPECT_TRUE(platform::Exists(f.dir("b.txt")));
}

TEST(OutlineInput, CtrlBackspaceAndDeleteTrashWhileBackspaceGoesUp) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    const QString trashFiles = platform::HomeTrashPath() + "/files/";

    struct Case { int key; Qt::KeyboardModifiers mods; const char* name; };
    for (const Case& c : {Case{Qt::Key_Backspace, Qt::ControlModifier, "a.txt"}, Case{Qt::Key_Delete, {}, "b.txt"}}) {
        SCOPED_TRACE(c.name);
        w.Select({QString::fromLatin1(c.name)});
        w.Key(c.key, c.mods);
        w.Settle();
        EXPECT_FALSE(platform::Exists(f.dir(QString::fromLatin1(c.name))));
        EXPECT_TRUE(platform::Exists(trashFiles + QString::fromLatin1(c.name)));
    }
    // Nothing but ".." selected: nothing is trashed.
    ASSERT_TRUE(WaitFor([&] { return w.O()->NumberOfRows() == 4; }));
    w.Select({".."});
    w.Key(Qt::Key_Backspace, Qt::ControlModifier);
    w.Settle();
    EXPECT_TRUE(platform::Exists(f.dir("c.txt")));

    ASSERT_TRUE(w.Load(f.dir("sub"), 2));
    w.Key(Qt::Key_Backspace);
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir.Path(); }));
    ASSERT_TRUE(w.Load(f.dir("sub"), 2));
    w.Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir.Path(); }));
}

TEST(OutlineInput, OpenKeysLoadFoldersAndOpenFiles) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    testsupport::ScopedLaunchRecorder launches([](const platform::LaunchRequest&) { return platform::LaunchResult{true, {}}; });

    for (const auto& [key, mods] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_Return, {}}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Down, Qt::ControlModifier}, {Qt::Key_O, Qt::ControlModifier},
             {Qt::Key_Return, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key);
        if (w.view->LeftFolder() != f.dir.Path()) { ASSERT_TRUE(w.Load(f.dir.Path(), 6)); }
        w.Select({"sub"});
        w.Key(key, mods);
        ASSERT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir("sub") && w.O()->NumberOfRows() == 2; }));
        EXPECT_TRUE(WaitFor([&] { return w.O()->SelectedRows() == std::vector<int>{0}; }));
    }
    // ".." alone goes up one level.
    w.Select({".."});
    w.Key(Qt::Key_Return);
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir.Path() && w.O()->NumberOfRows() == 6; }));
    EXPECT_TRUE(launches.requests.empty());

    // A folder and two files: only the files open, in row order.
    w.Select({"a.txt", "c.txt", "sub"});
    w.Key(Qt::Key_Return);
    ASSERT_EQ(launches.requests.size(), 2u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::OpenWithDefault);
    EXPECT_EQ(launches.requests[0].target, f.dir("a.txt"));
    EXPECT_EQ(launches.requests[1].target, f.dir("c.txt"));
    EXPECT_EQ(w.view->LeftFolder(), f.dir.Path());

    // Ctrl+Return asks for the context menu, never opens.
    w.Select({"a.txt"});
    w.Key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(launches.requests.size(), 2u);
}

// Keys that open a folder as the rows of the one before it come in, before those rows' own
// selection has been applied: the first row of the folder opened is the one selected.
TEST(OutlineInput, AFolderOpenedAsTheRowsBeforeItComeInSelectsItsFirstRow) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir("sub"), 2));
    bool sent = false;
    QObject::connect(w.O()->model(), &QAbstractItemModel::modelReset, w.O(), [&] {
        if (sent || w.view->LeftFolder() != f.dir.Path() || w.O()->NumberOfRows() != 6) return;
        sent = true;
        // Queued right behind the rows, as a key typed while they are installed would be.
        QTimer::singleShot(0, w.O(), [&] {
            w.Click(w.RowNamed("sub"));
            w.Key(Qt::Key_Return);
        });
    });
    w.Key(Qt::Key_Backspace);
    ASSERT_TRUE(WaitFor([&] { return sent && w.view->LeftFolder() == f.dir("sub") && w.O()->NumberOfRows() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return w.O()->SelectedRows() == std::vector<int>{0}; }));
    EXPECT_EQ(w.Selected(), QStringList{".."});
}

TEST(OutlineInput, HistoryKeysGoBackAndForward) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    ASSERT_TRUE(w.Load(f.dir("sub"), 2));
    w.Key(Qt::Key_BracketLeft, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir.Path(); }));
    w.Key(Qt::Key_BracketRight, Qt::ControlModifier);
    EXPECT_TRUE(WaitFor([&] { return w.view->LeftFolder() == f.dir("sub"); }));
}

TEST(OutlineInput, TypeToSelectByPrefixWithTheResetDelay) {
    TempDir dir;
    for (const char* n : {"alpha", "Readme.md", "red.txt", "Delta", "dz"}) dir.WriteFile(n);
    dir.MakeDir("sub");
    dir.WriteFile("sub/rest.txt");
    InputView w;
    ASSERT_TRUE(w.Load(dir.Path(), 7));
    {
        // A long reset window: quick typing extends the prefix.
        testsupport::ScopedTimingScale slow(50);
        w.Key(Qt::Key_R);
        EXPECT_EQ(w.Selected(), QStringList{"Readme.md"});
        w.Key(Qt::Key_E, Qt::ShiftModifier);
        w.Key(Qt::Key_D);
        EXPECT_EQ(w.Selected(), QStringList{"red.txt"});
        EXPECT_EQ(w.O()->TypeSelectBuffer.toLower(), "red");
        // No match: the selection stays and the buffer keeps growing.
        w.Key(Qt::Key_Q);
        EXPECT_EQ(w.Selected(), QStringList{"red.txt"});
        EXPECT_EQ(w.O()->TypeSelectBuffer.toLower(), "redq");
    }
    {
        // A pause longer than the (scaled) reset starts over.
        testsupport::ScopedTimingScale fast(0.01);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        w.Key(Qt::Key_D);
        EXPECT_EQ(w.O()->TypeSelectBuffer, "d");
        EXPECT_EQ(w.Selected(), QStringList{"Delta"});
    }
    // Children of expanded folders are searched too; ".." never matches ".".
    testsupport::ScopedTimingScale slow(50);
    w.O()->ExpandItem(w.O()->ItemAtRow(w.RowNamed("sub")).get());
    ASSERT_EQ(w.O()->NumberOfRows(), 8);
    w.O()->TypeSelectTime = {};
    w.Key(Qt::Key_R);
    w.Key(Qt::Key_E);
    w.Key(Qt::Key_S);
    EXPECT_EQ(w.Selected(), QStringList{"rest.txt"});
    w.O()->TypeSelectTime = {};
    w.Key(Qt::Key_Period);
    EXPECT_EQ(w.Selected(), QStringList{"rest.txt"});
}

// Ctrl is the key that makes a drag copy: Ctrl pressed on a selected row drags the whole
// selection, and only a Ctrl+click that did not drag toggles the row off, on release.
TEST(OutlineInput, CtrlPressOnTheSelectionDragsItAndTogglesOnlyWithoutADrag) {
    Files f;
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 6));
    w.Select({"a.txt", "c.txt"});
    w.Press(w.RowPoint(3), Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "c.txt"}));
    w.Mouse(QEvent::MouseMove, w.RowPoint(4), Qt::ControlModifier);
    auto* drag = w.O()->findChild<QDrag*>();
    ASSERT_NE(drag, nullptr);
    QStringList paths;
    for (const QUrl& url : drag->mimeData()->urls()) paths << *platform::PathFromFileUrl(url);
    EXPECT_EQ(paths, (QStringList{f.dir("a.txt"), f.dir("c.txt")}));
    w.Release(w.RowPoint(4));
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "c.txt"}));
    delete drag;

    w.Press(w.RowPoint(3), Qt::ControlModifier);
    EXPECT_EQ(w.Selected(), (QStringList{"a.txt", "c.txt"}));
    w.Release(w.RowPoint(3));
    EXPECT_EQ(w.Selected(), QStringList{"a.txt"});
    EXPECT_EQ(w.O()->findChild<QDrag*>(), nullptr);
}

TEST(OutlineInput, DraggingSelectedRowsOutCarriesTheirFileUrls) {
    Files f;
    const QString odd = f.dir.WriteFileBytes("\xff odd.txt", "z");
    InputView w;
    ASSERT_TRUE(w.Load(f.dir.Path(), 7));
    w.Select({"..", "a.txt", "sub"});
    w.O()->SelectRows({w.RowNamed(platform::FileName(odd))}, true);

    // The offscreen platform ends a drag at once; the drag object stays until the event loop runs.
    w.Press(w.RowPoint(1));
    w.Drag(w.RowPoint(2));
    auto* drag = w.O()->findChild<QDrag*>();
    ASSERT_NE(drag, nullptr);
    const QByteArray uriList = drag->mimeData()->data(QStringLiteral("text/uri-list"));
    const QByteArray gnome = drag->mimeData()->data(QStringLiteral("x-special/gnome-copied-files"));
    // Nothing changed the selection: the drag took the click.
    EXPECT_EQ(w.O()->SelectedRows().size(), 4u);
    // Copy only: another application must not move the files away.
    EXPECT_EQ(drag->supportedActions(), Qt::CopyAction);
    EXPECT_EQ(drag->source(), w.O());

    QStringList paths;
    for (const QByteArray& line : uriList.split('\n'))
        if (auto p = platform::PathFromFileUrl(line.trimmed()); p && !p->isEmpty()) paths << *p;
    EXPECT_EQ(paths, (QStringList{f.dir("a.txt"), f.dir("sub"), odd}));
    EXPECT_FALSE(uriList.contains("sub/"));
    EXPECT_TRUE(gnome.startsWith("copy\n"));
    // A later release is an ordinary one: no selection change.
    w.Release(w.RowPoint(2));
    EXPECT_EQ(w.O()->SelectedRows().size(), 4u);
}
