// Drags out of a pane and drops onto a pane on the launched window, as a person makes them:
// a press and a move on a selected row start the drag, and the platform then hands the
// drag's enter, moves and drop to the window under the pointer. Inside one pane the drag
// enters over its own row, a spot that refuses it; across panes it may enter over one too.
#include "../UI/FileFinderView/WindowHost.h"
#include "DragDelivery.h"
#include "FileRequests.h"
#include "LaunchedApp.h"
#include "UI/FileFinderView/DraggedItems.h"
#include "platform/Path.h"

#include <QDrag>
#include <QMimeData>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <optional>

using testsupport::DragDelivery;
using testsupport::ReadAll;
using testsupport::ScopedDragResponder;
using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using Outline = FileFinderView::FileOutlineView;

namespace {

// What the drag saw at each step.
struct Seen {
    std::vector<bool> taken;  // per move: the spot took the drop
    std::vector<int> highlight;  // per move: the highlighted row of the target outline
    Qt::DropAction dropped = Qt::IgnoreAction;
    bool ran = false;
};

struct Step {
    Outline* outline;
    QString row;  // the row under the pointer
};

// Presses the row and moves the pointer as a drag starts; the responder then runs the drag.
void PressAndDrag(Outline* from, const QString& row) {
    QWidget* vp = from->viewport();
    const QPoint p = NamePoint(from, RowNamed(from, row));
    QTest::mousePress(vp, Qt::LeftButton, {}, p);
    QTest::mouseMove(vp, p + QPoint(0, 6));
    QTest::mouseRelease(vp, Qt::LeftButton, {}, p + QPoint(0, 6));
}

// Clicks the row, then presses it again and moves the pointer as a drag starts; the drag
// passes over every step, and the button comes up over the last with dropMods held.
Seen DragRow(Outline* from, const QString& name, const std::vector<Step>& steps, Qt::KeyboardModifiers moveMods = {},
             Qt::KeyboardModifiers dropMods = {}) {
    Seen seen;
    ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
        seen.ran = true;
        DragDelivery d(drag.mimeData(), offered);
        for (const Step& s : steps) {
            seen.taken.push_back(d.MoveTo(s.outline->viewport(), NamePoint(s.outline, RowNamed(s.outline, s.row)), moveMods));
            seen.highlight.push_back(s.outline->DropHighlightRow());
        }
        seen.dropped = d.Release(dropMods);
        return seen.dropped;
    });
    QTest::mouseClick(from->viewport(), Qt::LeftButton, {}, NamePoint(from, RowNamed(from, name)));
    PressAndDrag(from, name);
    return seen;
}

} // namespace

// Photos dragged within its own pane onto another folder row, onto a folder whose name
// differs only in case, and onto "..": the row lights up and the folder moves there.
TEST(PaneDrops, InsideOnePaneOntoAFolderRowOrTheParentRow) {
    struct Case {
        const char* target;
        const char* arrives;  // relative to the test folder
    } cases[] = {{"Zeta", "f/Zeta/Photos/p.txt"}, {"photos", "f/photos/Photos/p.txt"}, {"..", "Photos/p.txt"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        dir.WriteFile("f/Photos/p.txt", "p");
        dir.MakeDir("f/photos");
        dir.MakeDir("f/Zeta");
        Launched l(dir("f"));
        Outline* o = l.View().LeftOutline();
        const Seen seen = DragRow(o, "Photos", {{o, "Photos"}, {o, c.target}});
        ASSERT_TRUE(seen.ran);
        // Over its own row the drag is refused; over the target it is taken, that row lit.
        EXPECT_EQ(seen.taken, (std::vector<bool>{false, true}));
        EXPECT_EQ(seen.highlight.back(), RowNamed(o, c.target));
        EXPECT_NE(seen.dropped, Qt::IgnoreAction);
        EXPECT_EQ(o->DropHighlightRow(), -1);
        EXPECT_TRUE(WaitFor([&] { return platform::Exists(dir(c.arrives)); }));
        testsupport::Settle();
        EXPECT_EQ(ReadAll(dir(c.arrives)), "p");
        EXPECT_FALSE(platform::Exists(dir("f/Photos")));
    }
}

// The same folder in both panes: notes.md dragged from the left enters the right pane over
// its own row there (refused: it already lies in that folder), then goes on to "Work". Ctrl
// held when the button comes up copies; without it the file moves.
TEST(PaneDrops, AcrossPanesEnteringOverARefusedSpotAndCtrlAtTheDrop) {
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl at the drop" : "no key");
        TempDir dir;
        dir.WriteFile("Documents/notes.md", "n");
        dir.MakeDir("Documents/Work");
        Launched l(dir("Documents"));
        FileFinderView& v = l.View();
        // The first run's dual mode is stored and comes back with the second.
        if (!v.DualPane) v.ToggleDualPaneInternal();
        v.LoadFolder(true, dir("Documents"), true);
        Outline* left = v.LeftOutline();
        Outline* right = v.RightOutline();
        ASSERT_TRUE(WaitFor([&] { return RowNames(right).contains("notes.md"); }));

        const Seen seen = DragRow(left, "notes.md", {{left, "notes.md"}, {right, "notes.md"}, {right, "Work"}}, {},
                                  ctrl ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_TRUE(seen.ran);
        EXPECT_EQ(seen.taken, (std::vector<bool>{false, false, true}));
        EXPECT_EQ(seen.highlight.back(), RowNamed(right, "Work"));
        EXPECT_TRUE(WaitFor([&] { return platform::Exists(dir("Documents/Work/notes.md")); }));
        testsupport::Settle();
        EXPECT_EQ(ReadAll(dir("Documents/Work/notes.md")), "n");
        EXPECT_EQ(platform::Exists(dir("Documents/notes.md")), ctrl);
    }
}

// Items of two folders, shown by expanding both, dropped onto a link to the second folder:
// one of them already lies there, so the link's row refuses the drag and nothing moves.
TEST(PaneDrops, TwoFoldersItemsOntoALinkToTheSecondAreRefused) {
    TempDir dir;
    dir.WriteFile("p/A/x.txt", "x");
    dir.WriteFile("p/B/y.txt", "y");
    dir.Symlink(dir("p/B"), "p/L");
    Launched l(dir("p"));
    Outline* o = l.View().LeftOutline();
    o->setFocus();
    for (const QString& folder : {QStringLiteral("A"), QStringLiteral("B")}) {
        QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, folder)));
        l.Press(Qt::Key_Right);
    }
    ASSERT_EQ(RowNames(o), (QStringList{"..", "A", "x.txt", "B", "y.txt", "L"}));
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, "x.txt")));
    QTest::mouseClick(o->viewport(), Qt::LeftButton, Qt::ControlModifier, NamePoint(o, RowNamed(o, "y.txt")));
    ASSERT_EQ(o->SelectedRows(), (std::vector<int>{2, 4}));

    Seen seen;
    ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
        seen.ran = true;
        DragDelivery d(drag.mimeData(), offered);
        seen.taken.push_back(d.MoveTo(o->viewport(), NamePoint(o, RowNamed(o, "x.txt"))));
        seen.taken.push_back(d.MoveTo(o->viewport(), NamePoint(o, RowNamed(o, "L"))));
        seen.highlight.push_back(o->DropHighlightRow());
        seen.dropped = d.Release();
        return seen.dropped;
    });
    PressAndDrag(o, "y.txt");
    ASSERT_TRUE(seen.ran);
    // The pane's own folder would take both; the link's row takes neither.
    EXPECT_EQ(seen.taken, (std::vector<bool>{true, false}));
    EXPECT_NE(seen.highlight.back(), RowNamed(o, "L"));
    EXPECT_EQ(seen.dropped, Qt::IgnoreAction);
    testsupport::Settle();
    EXPECT_EQ(ReadAll(dir("p/A/x.txt")), "x");
    EXPECT_EQ(ReadAll(dir("p/B/y.txt")), "y");
    EXPECT_EQ(testsupport::SortedEntryNames(dir("p/B")), QStringList{"y.txt"});
}

// More folders than fit: the drag held near the pane's bottom edge scrolls the list, the row
// under the still pointer lights as rows pass under it, and the last folder, out of sight
// when the drag began, takes the drop.
TEST(PaneDrops, HeldNearTheBottomEdgeScrollsToAFolderOutOfSight) {
    TempDir dir;
    for (int i = 1; i <= 40; ++i) dir.MakeDir(QStringLiteral("f/d%1").arg(i, 2, 10, QLatin1Char('0')));
    dir.WriteFile("f/d01/p.txt", "p");
    Launched l(dir("f"));
    Outline* o = l.View().LeftOutline();
    QScrollBar* bar = o->verticalScrollBar();
    const int last = RowNamed(o, "d40");
    ASSERT_GT(o->RowRect(last).top(), o->viewport()->height());
    ASSERT_EQ(bar->value(), 0);

    Seen seen;
    ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
        seen.ran = true;
        DragDelivery d(drag.mimeData(), offered);
        seen.taken.push_back(d.MoveTo(o->viewport(), NamePoint(o, RowNamed(o, "d01"))));
        const QPoint edge(NamePoint(o, 0).x(), o->viewport()->height() - 4);
        d.MoveTo(o->viewport(), edge);
        EXPECT_TRUE(WaitFor([&] { return bar->value() == bar->maximum(); }));
        // No move since: the highlight follows the rows that scrolled under the pointer.
        seen.highlight.push_back(o->DropHighlightRow());
        seen.taken.push_back(d.MoveTo(o->viewport(), NamePoint(o, last)));
        seen.highlight.push_back(o->DropHighlightRow());
        seen.dropped = d.Release();
        return seen.dropped;
    });
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, "d01")));
    PressAndDrag(o, "d01");
    ASSERT_TRUE(seen.ran);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(seen.taken, (std::vector<bool>{false, true}));
    EXPECT_EQ(seen.highlight, (std::vector<int>{last, last}));
    EXPECT_NE(seen.dropped, Qt::IgnoreAction);
    EXPECT_TRUE(WaitFor([&] { return platform::Exists(dir("f/d40/d01/p.txt")); }));
    testsupport::Settle();
    EXPECT_FALSE(platform::Exists(dir("f/d01")));
}

// A drag too big to read at once: a folder and 1200 files, read off the main thread. The row
// under the still pointer lights once the drag is read; then the folder's own row, a link to
// it and the folder they lie in refuse it, and another folder takes it all.
TEST(PaneDrops, BigDragReadOnceStillRefusesWhatItMust) {
    TempDir dir;
    dir.WriteFile("p/b-folder/a.txt", "a");
    dir.MakeDir("p/dest");
    dir.Symlink(dir("p/b-folder"), "p/link");
    QStringList files;
    for (int i = 1; i <= 1200; ++i) files << QStringLiteral("a-file-with-a-rather-long-name-%1.txt").arg(i, 4, 10, QLatin1Char('0'));
    for (const QString& f : files) dir.WriteFile("p/" + f, "f");
    Launched l(dir("p"));
    Outline* o = l.View().LeftOutline();
    o->setFocus();
    // The files and b-folder: the first file, then Shift to the end and back over link and dest.
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, files.first())));
    for (const Qt::Key key : {Qt::Key_End, Qt::Key_Up, Qt::Key_Up}) l.Press(key, Qt::ShiftModifier);
    ASSERT_EQ(o->SelectedRows().size(), size_t(files.size() + 1));
    ASSERT_EQ(o->SelectedRows().back(), RowNamed(o, "b-folder"));

    Seen seen;
    ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
        seen.ran = true;
        EXPECT_GT(drag.mimeData()->urls().size(), DraggedItems::kReadAtOnce);
        DragDelivery d(drag.mimeData(), offered);
        auto to = [&](const QString& row) { return d.MoveTo(o->viewport(), NamePoint(o, RowNamed(o, row))); };
        to("dest");
        EXPECT_TRUE(WaitFor([&] { return o->DropHighlightRow() == RowNamed(o, "dest"); }));
        for (const QString& row : {QStringLiteral("b-folder"), QStringLiteral("link"), files.last(), QStringLiteral("dest")}) {
            seen.taken.push_back(to(row));
            seen.highlight.push_back(o->DropHighlightRow());
        }
        seen.dropped = d.Release();
        return seen.dropped;
    });
    PressAndDrag(o, "b-folder");
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.taken, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(seen.highlight, (std::vector<int>{-1, -1, -1, RowNamed(o, "dest")}));
    EXPECT_NE(seen.dropped, Qt::IgnoreAction);
    EXPECT_TRUE(WaitFor([&] { return platform::Exists(dir("p/dest/" + files.last())) && !platform::Exists(dir("p/" + files.last())); }, 30000));
    testsupport::Settle();
    EXPECT_EQ(ReadAll(dir("p/dest/b-folder/a.txt")), "a");
    EXPECT_EQ(testsupport::SortedEntryNames(dir("p")), (QStringList{"dest", "link"}));
    EXPECT_EQ(testsupport::SortedEntryNames(dir("p/dest")).size(), files.size() + 1);
}

// The last folder compressed, then a file at the top dragged onto the folder beside it; the
// archive arrives while the drag is held there, and its row, at the far end of the list, is
// selected. The list does not move under the still pointer: the folder stays lit, takes the
// drop and gets the file.
TEST(PaneDrops, ASelectionLandingWhileTheDragIsHeldDoesNotMoveTheList) {
    TempDir dir;
    auto FileName = [](int i) { return QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0')); };
    dir.MakeDir("p/a-dest");
    for (int i = 1; i <= 60; ++i) dir.WriteFile("p/" + FileName(i), "f");
    dir.WriteFile("p/zz/z.txt", "z");
    Launched l(dir("p"));
    Outline* o = l.View().LeftOutline();
    QScrollBar* bar = o->verticalScrollBar();
    o->setFocus();
    std::optional<BusyPool> held;
    // Typed, as a person picks the folder out of sight.
    l.Press(Qt::Key_Z);
    ASSERT_EQ(SelectedNames(o), QStringList{"zz"});
    ASSERT_GT(bar->value(), 0);
    // The pool is held so the archive cannot arrive before the drag is under way.
    held.emplace(platform::WorkPool());
    l.Press(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(ClickOpenMenuItem(QStringLiteral("Compress Item")));
    l.Press(Qt::Key_Home);
    ASSERT_EQ(bar->value(), 0);
    QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, FileName(1))));

    int litBefore = -2, litAfter = -2, destAfter = -2, scrolledAfter = -1;
    bool archived = false;
    Qt::DropAction dropped = Qt::IgnoreAction;
    ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
        DragDelivery d(drag.mimeData(), offered);
        d.MoveTo(o->viewport(), NamePoint(o, RowNamed(o, "a-dest")));
        litBefore = o->DropHighlightRow();
        held.reset();
        archived = WaitFor([&] { return SelectedNames(o) == QStringList{"zz.zip"}; });
        Settle();
        litAfter = o->DropHighlightRow();
        destAfter = RowNamed(o, "a-dest");
        scrolledAfter = bar->value();
        dropped = d.Release();
        return dropped;
    });
    PressAndDrag(o, FileName(1));

    EXPECT_TRUE(archived) << RowNames(o).join(u',').toStdString();
    EXPECT_EQ(litBefore, RowNamed(o, "a-dest"));
    EXPECT_EQ(litAfter, destAfter);
    EXPECT_EQ(scrolledAfter, 0);
    EXPECT_NE(dropped, Qt::IgnoreAction);
    EXPECT_TRUE(WaitFor([&] { return platform::Exists(dir("p/a-dest/" + FileName(1))); }));
    Settle();
    EXPECT_EQ(ReadAll(dir("p/a-dest/" + FileName(1))), "f");
    EXPECT_FALSE(platform::Exists(dir("p/" + FileName(1))));
    EXPECT_EQ(ReadAll(dir("p/zz/z.txt")), "z");
    EXPECT_TRUE(platform::Exists(dir("p/zz.zip")));
}

// Text dragged in from another program passes over the list: no spot takes it, and once it
// is gone the list moves again for what the person asks: a name typed brings its row, out
// of sight, into view.
TEST(PaneDrops, ADragNoSpotTakesLeavesTheListFreeToMove) {
    TempDir dir;
    for (int i = 1; i <= 60; ++i) dir.WriteFile(QStringLiteral("p/f%1.txt").arg(i, 2, 10, QLatin1Char('0')), "f");
    dir.WriteFile("p/zz.txt", "z");
    Launched l(dir("p"));
    Outline* o = l.View().LeftOutline();
    o->setFocus();
    QMimeData text;
    text.setText(QStringLiteral("some words"));
    {
        DragDelivery d(&text, Qt::CopyAction);
        EXPECT_FALSE(d.MoveTo(o->viewport(), NamePoint(o, 3)));
        EXPECT_FALSE(d.MoveTo(o->viewport(), NamePoint(o, 5)));
        EXPECT_EQ(d.Release(), Qt::IgnoreAction);
    }
    l.Press(Qt::Key_Z);
    EXPECT_EQ(SelectedNames(o), QStringList{"zz.txt"});
    EXPECT_GT(o->verticalScrollBar()->value(), 0);
    const QRect zz = o->RowRect(RowNamed(o, "zz.txt"));
    EXPECT_TRUE(zz.top() >= 0 && zz.top() < o->viewport()->height()) << zz.top();
}

// A file is dragged within its pane and held still; meanwhile something else adds a file or a
// folder above the spot, and the rescan shifts the rows down under the pointer. The light
// follows without waiting for the pointer to move: a file row (which here refuses the drag)
// never stays lit, a folder that arrives under a spot that took the drag lights and takes the
// drop, and where the spot refused the drag nothing lights, as the release drops nothing there.
TEST(PaneDrops, RowsShiftingUnderAHeldDragLightWhereTheDropGoes) {
    struct Case {
        const char* added;     // made from outside while the drag is held; "-dest" names a folder
        const char* pointer;   // the row the drag is held over
        const char* nowUnder;  // the row under the still pointer once the rows have shifted
        const char* lit;       // the row lit then, "" for none; a1.txt ends in it, or stays
    } cases[] = {
        {"b.txt", "e-dest", "d.txt", ""},
        {"b-dest", "c-dest", "b-dest", "b-dest"},
        {"b-dest", "d.txt", "c-dest", ""},
    };
    auto isFolder = [](const QString& name) { return name.endsWith(u"-dest"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.added) + " over " + c.pointer);
        TempDir dir;
        dir.WriteFile("p/a1.txt", "a");
        dir.MakeDir("p/c-dest");
        dir.WriteFile("p/d.txt", "d");
        dir.MakeDir("p/e-dest");
        Launched l(dir("p"));
        Outline* o = l.View().LeftOutline();
        ASSERT_TRUE(WaitFor([&] { return l.View().PaneFor(false).Watcher != nullptr; }));
        const QString added = QString::fromUtf8(c.added), lit = QString::fromUtf8(c.lit);

        int litBefore = -2, litBeforeWanted = -2, litAfter = -2, litAfterWanted = -2;
        QString under;
        Qt::DropAction dropped = Qt::IgnoreAction;
        ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
            DragDelivery d(drag.mimeData(), offered);
            const QPoint at = NamePoint(o, RowNamed(o, c.pointer));
            d.MoveTo(o->viewport(), at);
            litBefore = o->DropHighlightRow();
            litBeforeWanted = isFolder(c.pointer) ? RowNamed(o, c.pointer) : -1;
            if (isFolder(added)) dir.MakeDir("p/" + added);
            else dir.WriteFile("p/" + added, "b");
            if (!WaitFor([&] { return RowNamed(o, added) >= 0; })) return d.Release();
            Settle();
            litAfter = o->DropHighlightRow();
            const int row = o->indexAt(at).row();
            under = row >= 0 ? RowNames(o).value(row) : QString();
            litAfterWanted = lit.isEmpty() ? -1 : RowNamed(o, lit);
            dropped = d.Release();
            return dropped;
        });
        QTest::mouseClick(o->viewport(), Qt::LeftButton, {}, NamePoint(o, RowNamed(o, "a1.txt")));
        PressAndDrag(o, "a1.txt");

        ASSERT_EQ(under, QString::fromUtf8(c.nowUnder));
        EXPECT_EQ(litBefore, litBeforeWanted);
        EXPECT_EQ(litAfter, litAfterWanted);
        Settle();
        const QString landed = lit.isEmpty() ? dir("p/a1.txt") : dir("p/" + lit + "/a1.txt");
        EXPECT_TRUE(WaitFor([&] { return platform::Exists(landed); }));
        Settle();
        EXPECT_EQ(ReadAll(landed), "a");
        EXPECT_EQ(testsupport::SortedEntryNames(dir("p")).size(), lit.isEmpty() ? 5 : 4);
        EXPECT_EQ(ReadAll(dir("p/d.txt")), "d");
        EXPECT_EQ(dropped != Qt::IgnoreAction, !lit.isEmpty());
    }
}

// Every row of one pane dragged onto the other, and one of the files removed by another
// program while the drag is held: the rest arrive, the one that is gone is left out without
// a word, and the prompt asks only about names the arriving items take. Copy (Ctrl at the
// drop) and move; into an empty folder, into one holding the gone file's name (its own file
// stays as it was), and into one holding another item's name too (replaced, as answered).
TEST(PaneDrops, AnItemGoneBeforeTheDropIsLeftOut) {
    const struct {
        const char* name;
        QStringList had;     // the destination's files before the drop, as name=content
        QStringList asked;   // the prompt's titles
    } cases[] = {
        {"into an empty folder", {}, {}},
        {"the gone name taken", {"b.txt=old b"}, {}},
        {"another name taken too", {"b.txt=old b", "c.txt=old c"}, {u"An item named \"c.txt\" already exists in \"dst\""_qs}},
    };
    for (const auto& c : cases) {
        for (const bool copy : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (copy ? ", copy" : ", move"));
            TempDir dir;
            for (const char* name : {"a.txt", "b.txt", "c.txt"}) dir.WriteFile(QStringLiteral("src/") + name, name);
            dir.MakeDir("dst");
            QStringList had;
            for (const QString& entry : c.had) {
                dir.WriteFile("dst/" + entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
                had << entry;
            }
            Launched l(dir("src"));
            if (!l.View().DualPane) l.View().ToggleDualPaneInternal();
            filerequests::ShowPanes(l, dir("src"), dir("dst"));
            filerequests::Person person;
            Outline* left = l.View().LeftOutline();
            Outline* right = l.View().RightOutline();
            l.Press(Qt::Key_A, Qt::ControlModifier);
            ASSERT_EQ(left->SelectedRows().size(), 3u);

            Qt::DropAction dropped = Qt::IgnoreAction;
            ScopedDragResponder responder([&](QDrag& drag, Qt::DropActions offered) {
                DragDelivery d(drag.mimeData(), offered);
                // The spot is decided once the drag is read, which a move then hears.
                EXPECT_TRUE(WaitFor([&] { return d.MoveTo(right->viewport(), right->viewport()->rect().center()); }));
                EXPECT_EQ(::unlink(platform::EncodePath(dir("src/b.txt"))->c_str()), 0);
                dropped = d.Release(copy ? Qt::ControlModifier : Qt::NoModifier);
                return dropped;
            });
            PressAndDrag(left, "a.txt");
            ASSERT_NE(dropped, Qt::IgnoreAction);

            QStringList arrived = {"a.txt=a.txt", "c.txt=c.txt"};
            if (c.had.contains("b.txt=old b")) arrived << "b.txt=old b";
            arrived.sort();
            EXPECT_TRUE(WaitFor([&] { return filerequests::Tree(dir("dst")) == arrived; })) << filerequests::Tree(dir("dst")).join(u' ').toStdString();
            Settle();
            EXPECT_EQ(filerequests::Tree(dir("dst")), arrived);
            EXPECT_EQ(filerequests::Tree(dir("src")), copy ? QStringList({"a.txt=a.txt", "c.txt=c.txt"}) : QStringList());
            EXPECT_EQ(person.asked, c.asked);
            EXPECT_EQ(person.failures, QStringList());
        }
    }
}
