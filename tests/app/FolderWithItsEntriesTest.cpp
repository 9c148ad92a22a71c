// A folder and entries inside it in one request, as Select All gives them with the folder
// expanded, or as a list from the clipboard or a drop: the folder carries its entries, so
// each operation acts on the outermost items alone. Nothing is reported as failed, nothing
// arrives twice, and the prompts count only what is acted on.
#include "../UI/FileFinderView/WindowHost.h"
#include "FileRequests.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "platform/Pasteboard.h"

#include <QMimeData>
#include <iostream>
#include <memory>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

// Made at static initialization, before any test runs, in the same process that makes the Tmpfs
// volume below.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

using filerequests::Person;
using filerequests::RecordingZip;
using filerequests::Tree;

const QStringList kWhole = {"F/", "F/sub/", "F/sub/y.txt=y", "F/x.txt=x", "a.txt=a"};

// The list is taken by value, so the caller's copy is untouched, and it is sorted to match Tree's
// order. For example, Plus(kWhole, {"Archive.zip"}) puts "Archive.zip" first, because 'A' sorts
// before 'F'.
QStringList Plus(QStringList list, const QStringList& more) {
    list << more;
    list.sort();
    return list;
}

// Holds references to locals of the case loop, so a Ctx must not outlive the case it was built
// for.
struct Ctx {
    Launched& l;
    Person& person;
    QString src, dst;
};

void ContextMenuItem(Ctx& c, const QString& titleStart) { filerequests::ContextMenuItem(c.l, titleStart); }
void PressInOtherPane(Ctx& c, int key) { filerequests::PressInOtherPane(c.l, key); }

// The drop goes to the right pane as a copy. The from argument is the drag source: the left
// outline stands for a drop from the other pane, and nullptr for one from another application. The
// ASSERT only returns from Drop, not from the test.
void Drop(Ctx& c, const QStringList& paths, QObject* from) {
    std::unique_ptr<QMimeData> data(platform::Pasteboard::FileUrlMimeData(paths, false));
    ASSERT_TRUE(c.l.View().RightOutline()->DataSource()->AcceptDrop(data.get(), from, Qt::CopyAction, nullptr));
}

// Taken from the live selection, so the list holds the expanded folder's entries alongside the
// folder itself.
QStringList SelectedPaths(Ctx& c) {
    QStringList paths;
    for (const auto& node : c.l.View().ActiveSelectedNodes()) paths << node->Path();
    return paths;
}

// dstBefore entries are written into dst before the case runs, in the same "name/" or
// "name=content" form as the expected trees.
struct Case {
    const char* what;
    std::function<void(Ctx&)> act;
    QStringList src, dst;             // the trees afterwards
    QStringList asked;                // what the person was asked, in order
    bool undo = false;                // Ctrl+Z then puts the source back whole
    bool onVolumeWithoutTrash = false;
    QStringList dstBefore = {};
};

} // namespace

TEST(FolderWithItsEntries, EveryOperationActsOnTheFolderOnce) {
    TempDir dir;
    // The volume is 16 << 20 bytes, 16 MiB.
    const testsupport::Tmpfs vol(dir, QStringLiteral("vol"), 16 << 20);
    if (!vol.path.isEmpty()) dir.WriteFile(QStringLiteral("vol/.Trash-") + QString::number(::getuid()), "");   // no Trash can be had there
    // If XDG_DATA_HOME is unset, qgetenv gives an empty value and the path starts at
    // "/Trash/files".
    const QString trash = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files");
    // The compress case captures this by reference, so it must be made before the table and live
    // through every case.
    RecordingZip zip(dir);

    const Case cases[] = {
        {"copy to the other pane from the palette",
         [](Ctx& c) {
             c.person.paletteQuery = QStringLiteral("Copy Selection to");
             c.l.Press(Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
         },
         kWhole, kWhole, {}},
        {"move to the other pane from the context menu, replacing a folder of the same name",
         [](Ctx& c) { ContextMenuItem(c, QStringLiteral("Move ")); },
         {}, {"F/", "F/old.txt=old", "F/sub/", "F/sub/y.txt=y", "F/x.txt=x", "a.txt=a", "x.txt=old x"},
         {"An item named \"F\" already exists in \"dst\""}, false, false, {"F/", "F/old.txt=old", "x.txt=old x"}},
        {"cut and paste",
         [](Ctx& c) {
             c.l.Press(Qt::Key_X, Qt::ControlModifier);
             PressInOtherPane(c, Qt::Key_V);
         },
         {}, kWhole, {}, true},
        {"copy and paste",
         [](Ctx& c) {
             c.l.Press(Qt::Key_C, Qt::ControlModifier);
             PressInOtherPane(c, Qt::Key_V);
         },
         kWhole, kWhole, {}},
        {"duplicate", [](Ctx& c) { c.l.Press(Qt::Key_D, Qt::ControlModifier); },
         Plus(kWhole, {"F copy/", "F copy/sub/", "F copy/sub/y.txt=y", "F copy/x.txt=x", "a copy.txt=a"}), {}, {}},
        {"move to the Trash",
         [trash](Ctx& c) {
             c.l.Press(Qt::Key_Delete);
             Settle();
             // The Trash must hold a.txt and F once each, with F's entries inside F rather than
             // beside it.
             EXPECT_EQ(Tree(trash), kWhole);
         },
         {}, {}, {}, true},
        {"permanent delete where the volume has no Trash", [](Ctx& c) { c.l.Press(Qt::Key_Delete); },
         {}, {}, {"2 items can't be moved to the Trash."}, false, true},
        {"compress",
         [&zip](Ctx& c) {
             ContextMenuItem(c, QStringLiteral("Compress "));
             Settle();
             // Only the two outermost of the five selected items go into the archive.
             EXPECT_EQ(zip.Items(), QStringList({"a.txt", "F"}));
         },
         Plus(kWhole, {"Archive.zip"}), {}, {"Name the Compressed File"}},
        {"drop from the other pane", [](Ctx& c) { Drop(c, SelectedPaths(c), c.l.View().LeftOutline()); },
         {}, kWhole, {}, true},
        {"drop from another application, inner entries first",
         [](Ctx& c) { Drop(c, {c.src + "/F/sub/../x.txt", c.src + "/F/sub", c.src + "/F", c.src + "/a.txt"}, nullptr); },
         kWhole, kWhole, {}},
        {"paste of another application's copy, inner entry first",
         [](Ctx& c) {
             platform::Pasteboard::General().WriteFileUrls({c.src + "/F/x.txt", c.src + "/F"}, false);
             PressInOtherPane(c, Qt::Key_V);
         },
         kWhole, {"F/", "F/sub/", "F/sub/y.txt=y", "F/x.txt=x"}, {}},
        {"paste of another application's cut, inner entry first",
         [](Ctx& c) {
             // The outermost items here are sub and a.txt. F and F/x.txt must stay in the source.
             platform::Pasteboard::General().WriteFileUrls({c.src + "/F/sub/y.txt", c.src + "/F/sub", c.src + "/a.txt"}, true);
             PressInOtherPane(c, Qt::Key_V);
         },
         {"F/", "F/x.txt=x"}, {"a.txt=a", "sub/", "sub/y.txt=y"}, {}, true},
    };

    // One window serves every case. Each case loads its own folders into the two panes, and the
    // left pane is always the source.
    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    ASSERT_TRUE(l.View().DualPane);
    auto* left = l.View().LeftOutline();
    // Numbers each case's root folder so that no case sees another's files. Cases that need the
    // volume without Trash use the volume root instead.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the affected case is skipped, with a printed note, so the remaining cases still
        // run.
        if (c.onVolumeWithoutTrash && !vol.ok) {
            std::cout << "skipped (" << c.what << "): " << vol.why.toStdString() << '\n';
            continue;
        }
        const QString root = c.onVolumeWithoutTrash ? vol.path : dir.MakeDir(QString::number(++n));
        const QString src = root + QStringLiteral("/src"), dst = root + QStringLiteral("/dst");
        // WriteFile and MakeDir take paths relative to dir, and mid(size + 1) also drops the
        // slash. For example, with dir at /tmp/x and root at /tmp/x/3, rel is "3".
        const QString rel = root.mid(dir.Path().size() + 1);
        dir.WriteFile(rel + "/src/a.txt", "a");
        dir.WriteFile(rel + "/src/F/x.txt", "x");
        dir.WriteFile(rel + "/src/F/sub/y.txt", "y");
        dir.MakeDir(rel + "/dst");
        for (const QString& entry : c.dstBefore) {
            // chopped(1) removes the trailing slash. section splits at the first '=', so
            // "x.txt=old x" becomes the name "x.txt" and the content "old x".
            if (entry.endsWith(u'/')) dir.MakeDir(rel + "/dst/" + entry.chopped(1));
            else dir.WriteFile(rel + "/dst/" + entry.section(u'=', 0, 0), entry.section(u'=', 1).toUtf8());
        }

        l.View().LoadFolder(true, dst, true);
        l.View().LoadFolder(false, src, true);
        // The right pane is ready when its first row, the parent row, points at root and it lists
        // one row more than dst has entries.
        ASSERT_TRUE(WaitFor([&] { return l.View().RightOutline()->NumberOfRows() > 0 && l.View().RightOutline()->ItemAtRow(0)->Path() == root &&
                                   l.Rows(true).size() == 1 + testsupport::SortedEntryNames(dst).size(); }));
        ASSERT_TRUE(WaitFor([&] { return l.Rows() == QStringList({"..", "a.txt", "F"}) && RowOf(left, src + "/F") == 2; }));
        // The window must be active and the left pane focused, or the key presses that follow do
        // not reach the source pane.
        ActivateWindow(l.app.MainWindow);
        left->setFocus();
        ASSERT_TRUE(WaitFor([&] { return left->hasFocus(); }));
        // The folder and its subfolder expanded, as the person opens them.
        left->SelectRows({RowOf(left, src + "/F")});
        // Right expands the selected folder, first F and then sub, so their entries become rows of
        // their own.
        l.Press(Qt::Key_Right);
        left->SelectRows({RowOf(left, src + "/F/sub")});
        l.Press(Qt::Key_Right);
        ASSERT_EQ(l.Rows(), QStringList({"..", "a.txt", "F", "sub", "y.txt", "x.txt"}));
        l.Press(Qt::Key_A, Qt::ControlModifier);
        // Rows 1 to 5 are a.txt, F, sub, y.txt and x.txt: everything but "..". Of these only a.txt
        // and F are outermost, which is why the permanent delete alert counts 2 items.
        ASSERT_EQ(left->SelectedRows(), (std::vector<int>{1, 2, 3, 4, 5}));

        // A fresh Person for each case keeps asked and failures from carrying over between cases.
        Person person;
        Ctx ctx{l, person, src, dst};
        c.act(ctx);
        Settle();
        EXPECT_EQ(Tree(src), c.src);
        EXPECT_EQ(Tree(dst), c.dst);
        EXPECT_EQ(person.asked, c.asked);
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        // After undo the source must match kWhole again and the destination must be empty, even
        // for the cases that moved only part of the source.
        if (c.undo) {
            l.Press(Qt::Key_Z, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(Tree(src), kWhole) << "undo";
            EXPECT_EQ(Tree(dst), QStringList()) << "undo";
        }
    }
}

// The rule on lists as they come from outside: any order, paths not yet normal, names that
// differ only in case or only after a common beginning.
TEST(FolderWithItsEntries, OnlyAnItemsOwnFoldersHoldIt) {
    const struct {
        QStringList paths, kept;
    } cases[] = {
        {{"/t/a", "/t/F", "/t/F/sub", "/t/F/sub/y", "/t/F/x"}, {"/t/a", "/t/F"}},
        {{"/t/F/sub/y", "/t/F/x", "/t/F"}, {"/t/F"}},
        {{"/t/F", "/t/Fx", "/t/F.txt", "/t/Fx/F"}, {"/t/F", "/t/Fx", "/t/F.txt"}},
        {{"/t/F", "/t/f/x", "/t/f/F/x"}, {"/t/F", "/t/f/x", "/t/f/F/x"}},
        {{"/t/F/", "/t//F/./x", "/t/G/../F/y", "/t/F/z/."}, {"/t/F/"}},
        {{"/t/F/sub/..", "/t/F/x"}, {"/t/F/sub/.."}},
        {{"/", "/t", "/t/a"}, {"/"}},
        {{"/t/a", "/t/a", "/t/b"}, {"/t/a", "/t/b"}},
        {{"/t/F/x", "/t/F/", "/t/F"}, {"/t/F/"}},
        {{"/t/a/b/c/d", "/t/a"}, {"/t/a"}},
        {{"/t/only"}, {"/t/only"}},
        // Items of one folder, the usual request, with the lists that only look like one.
        {{"/t/b", "/t/a", "/t/b", "/t/c", "/t/a"}, {"/t/b", "/t/a", "/t/c"}},
        {{"/a", "/ab", "/a"}, {"/a", "/ab"}},
        {{"/t/a", "/t/ab", "/t/a/"}, {"/t/a", "/t/ab"}},
        {{"/t/a", "/t/b", "/t/a/b"}, {"/t/a", "/t/b"}},
        {{"/t/a/b", "/t/a", "/t/b"}, {"/t/a", "/t/b"}},
        {{"/t/a", "/t/b", "/t"}, {"/t"}},
        {{"/a", "/b", "/"}, {"/"}},
        {{"/t/x", "/tx/y", "/u/x"}, {"/t/x", "/tx/y", "/u/x"}},
        {{"/t/x", "/t/./x", "/t//y"}, {"/t/x", "/t//y"}},
        {{"/t/a", "/t/..", "/t/b"}, {"/t/.."}},
        {{"/t/a", "/t/.", "/t/b"}, {"/t/."}},
        {{"/t/a", "/txa"}, {"/t/a", "/txa"}},
    };
    // The table expects duplicates dropped and first-seen order kept. It also expects each path
    // compared in normal form while the first spelling is returned, so "/t/F/x", "/t/F/", "/t/F"
    // gives "/t/F/". Matching is case-sensitive and by whole path components, so "/t/Fx" is not
    // under "/t/F". Finally "/t/.." normalizes to "/" and so holds "/t/a" and "/t/b".
    for (const auto& c : cases) EXPECT_EQ(FileFinderView::OutermostItems(c.paths), c.kept) << c.paths.join(u' ').toStdString();
}
