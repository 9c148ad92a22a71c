// How the items of one request are derived from what the person picked or what the
// clipboard lists: a listed link is acted on as the link, so an entry seen through it is
// acted on itself; the same item listed twice is acted on once; and Replace of a folder
// onto a file of its name is refused and said, with nothing changed.
#include "FileRequests.h"
#include "platform/Pasteboard.h"

#include <cstdlib>
#include <iostream>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;
using filerequests::Person;
using filerequests::Tree;

// A volume without a Trash, for the permanent delete.
static testsupport::RequestPrivateMountNamespace kNs;

namespace {

using Outline = FileFinderView::FileOutlineView;
using filerequests::ClickPath;
using filerequests::RowOf;
using filerequests::SelectedPaths;
using filerequests::ShowPanes;

QStringList Sorted(QStringList list) {
    list.sort();
    return list;
}

QString TrashFiles() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Trash/files"); }

const QStringList kLinkTree = {"dst/", "link -> real", "real/", "real/b.txt=b"};

struct LinkCase {
    const char* what;
    std::function<void(Launched&)> act;
    QStringList t;              // the tree afterwards
    QStringList trash = {};
    QStringList asked = {};
    bool undo = false;          // Ctrl+Z then puts everything back
    bool onVolumeWithoutTrash = false;
    QStringList zipped = {};
};

} // namespace

// t/link is a link to t/real; "link" and "b.txt" under it are picked with the mouse. The
// link is acted on as a link, so b.txt is not inside it: every operation takes both.
TEST(ListedItems, AnEntrySeenThroughAListedLinkIsActedOnItself) {
    TempDir dir;
    const testsupport::Tmpfs vol(dir, QStringLiteral("vol"), 8 << 20);
    if (!vol.path.isEmpty()) dir.WriteFile(QStringLiteral("vol/.Trash-") + QString::number(::getuid()), "");   // no Trash can be had there
    filerequests::RecordingZip zip(dir);
    const LinkCase cases[] = {
        {"move to the Trash", [](Launched& l) { l.Press(Qt::Key_Delete); }, {"dst/", "real/"}, {"b.txt=b", "link -> real"}, {}, true},
        {"duplicate", [](Launched& l) { l.Press(Qt::Key_D, Qt::ControlModifier); },
         {"dst/", "link -> real", "link copy -> real", "real/", "real/b copy.txt=b", "real/b.txt=b"}},
        {"cut and paste",
         [](Launched& l) {
             l.Press(Qt::Key_X, Qt::ControlModifier);
             filerequests::PressInOtherPane(l, Qt::Key_V);
         },
         {"dst/", "dst/b.txt=b", "dst/link -> real", "real/"}, {}, {}, true},
        {"copy and paste",
         [](Launched& l) {
             l.Press(Qt::Key_C, Qt::ControlModifier);
             filerequests::PressInOtherPane(l, Qt::Key_V);
         },
         kLinkTree + QStringList{"dst/b.txt=b", "dst/link -> real"}},
        {"compress", [](Launched& l) { filerequests::ContextMenuItem(l, QStringLiteral("Compress ")); },
         kLinkTree + QStringList{"Archive.zip"}, {}, {"Name the Compressed File"}, false, false, {"link", "real/b.txt"}},
        {"permanent delete where the volume has no Trash", [](Launched& l) { l.Press(Qt::Key_Delete); },
         {"dst/", "real/"}, {}, {"2 items can't be moved to the Trash."}, false, true},
    };

    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    auto* left = l.View().LeftOutline();
    int n = 0;
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.onVolumeWithoutTrash && !vol.ok) {
            std::cout << "skipped (" << c.what << "): " << vol.why.toStdString() << '\n';
            continue;
        }
        const QString root = c.onVolumeWithoutTrash ? vol.path : dir.MakeDir(QString::number(++n));
        const QString rel = root.mid(dir.Path().size() + 1);
        const QString t = root + QStringLiteral("/t");
        dir.WriteFile(rel + "/t/real/b.txt", "b");
        dir.Symlink(QStringLiteral("real"), rel + "/t/link");
        dir.MakeDir(rel + "/t/dst");
        testsupport::RemoveTree(TrashFiles());
        ShowPanes(l, t, t + QStringLiteral("/dst"));

        // Expand "link" as the person does, then pick it and b.txt under it.
        ClickPath(left, t + QStringLiteral("/link"));
        l.Press(Qt::Key_Right);
        ASSERT_TRUE(WaitFor([&] { return RowOf(left, t + QStringLiteral("/link/b.txt")) > 0; }));
        ClickPath(left, t + QStringLiteral("/link/b.txt"), Qt::ControlModifier);
        ASSERT_EQ(SelectedPaths(left), QStringList({t + QStringLiteral("/link"), t + QStringLiteral("/link/b.txt")}));

        Person person;
        c.act(l);
        Settle();
        EXPECT_EQ(Tree(t), Sorted(c.t));
        if (!c.onVolumeWithoutTrash) {
            EXPECT_EQ(Tree(TrashFiles()), c.trash);
        }
        EXPECT_EQ(person.asked, c.asked);
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        if (!c.zipped.isEmpty()) {
            EXPECT_EQ(zip.Items(), c.zipped);
        }
        if (c.undo) {
            l.Press(Qt::Key_Z, Qt::ControlModifier);
            Settle();
            EXPECT_EQ(Tree(t), kLinkTree) << "undo";
            EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        }
    }
}

// A list from another application naming one folder three ways: it arrives once, whole.
TEST(ListedItems, TheSameItemListedTwiceIsPastedOnce) {
    TempDir dir;
    dir.WriteFile("t/real/b.txt", "b");
    dir.MakeDir("dst");
    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    ShowPanes(l, dir("t"), dir("dst"));
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut" : "copy");
        platform::Pasteboard::General().WriteFileUrls({dir("t/real"), dir("t/real/"), dir("t/real/../real/b.txt")}, cut);
        Person person;
        filerequests::PressInOtherPane(l, Qt::Key_V);
        Settle();
        EXPECT_EQ(Tree(dir("dst")), QStringList({"real/", "real/b.txt=b"}));
        EXPECT_EQ(Tree(dir("t")), cut ? QStringList() : QStringList({"real/", "real/b.txt=b"}));
        EXPECT_TRUE(person.failures.isEmpty()) << person.failures.join(u'\n').toStdString();
        EXPECT_TRUE(person.asked.isEmpty()) << person.asked.join(u'\n').toStdString();
        testsupport::RemoveTree(dir("dst/real"));
        l.Press(Qt::Key_Tab);
    }
}

// A folder onto a file of its name with Replace answered: refused as a file onto a folder
// is, listed in the failure alert; the file and the source stay as they were.
TEST(ListedItems, ReplaceOfAFileByAFolderIsRefused) {
    const struct {
        const char* what;
        std::function<void(Launched&)> act;
        bool moves;
    } cases[] = {
        {"copy to the other pane", [](Launched& l) { filerequests::ContextMenuItem(l, QStringLiteral("Copy 2 Items to ")); }, false},
        {"move to the other pane", [](Launched& l) { filerequests::ContextMenuItem(l, QStringLiteral("Move 2 Items to ")); }, true},
        {"cut and paste",
         [](Launched& l) {
             l.Press(Qt::Key_X, Qt::ControlModifier);
             filerequests::PressInOtherPane(l, Qt::Key_V);
         },
         true},
    };
    TempDir dir;
    Launched l(dir.Path());
    l.View().ToggleDualPaneInternal();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString rel = QString::number(++n);
        dir.WriteFile(rel + "/src/x/in.txt", "in");
        dir.WriteFile(rel + "/src/y.txt", "y");
        dir.WriteFile(rel + "/dst/x", "the file");
        ShowPanes(l, dir(rel + "/src"), dir(rel + "/dst"));
        ClickPath(l.View().LeftOutline(), dir(rel + "/src/x"));
        ClickPath(l.View().LeftOutline(), dir(rel + "/src/y.txt"), Qt::ControlModifier);

        Person person;
        c.act(l);
        Settle();
        EXPECT_EQ(person.asked, QStringList({"An item named \"x\" already exists in \"dst\""}));
        EXPECT_EQ(Tree(dir(rel + "/dst")), QStringList({"x=the file", "y.txt=y"}));
        EXPECT_EQ(Tree(dir(rel + "/src")), c.moves ? QStringList({"x/", "x/in.txt=in"}) : QStringList({"x/", "x/in.txt=in", "y.txt=y"}));
        EXPECT_EQ(person.failures.size(), 1);
        EXPECT_TRUE(person.failures.value(0).endsWith(QStringLiteral("\nx: Not a directory"))) << person.failures.value(0).toStdString();
    }
}

// The rule on a real tree with links: a listed link holds nothing, an entry is known by where
// it really is, whichever way it was reached.
TEST(ListedItems, ALinkHoldsNothingAndAnEntryIsWhereItReallyIs) {
    TempDir dir;
    dir.WriteFile("t/real/b.txt", "b");
    dir.WriteFile("t/real/sub/c.txt", "c");
    dir.Symlink(QStringLiteral("real"), "t/link");
    dir.Symlink(QStringLiteral("../real"), "t/F/in");
    // Where the temporary folder really is, so the expected paths hold below a linked TMPDIR too.
    char* real = ::realpath(platform::EncodePath(dir("t"))->c_str(), nullptr);
    ASSERT_TRUE(real);
    const QString t = platform::DecodePath(std::string_view(real));
    std::free(real);
    const struct {
        QStringList paths, kept;
    } cases[] = {
        {{"/link", "/link/b.txt"}, {"/link", "/real/b.txt"}},
        {{"/link/b.txt", "/link"}, {"/real/b.txt", "/link"}},
        {{"/link", "/link/sub", "/link/sub/c.txt"}, {"/link", "/real/sub"}},
        {{"/real", "/link/b.txt"}, {"/real"}},
        {{"/link/b.txt", "/real"}, {"/real"}},
        {{"/real/b.txt", "/link/b.txt", "/link/./b.txt"}, {"/real/b.txt"}},
        {{"/link", "/link/"}, {"/link"}},
        {{"/F", "/F/in/b.txt"}, {"/F", "/real/b.txt"}},
        {{"/F", "/F/in"}, {"/F"}},
        {{"/link/b.txt", "/link/sub/c.txt"}, {"/link/b.txt", "/link/sub/c.txt"}},
    };
    for (const auto& c : cases) {
        QStringList paths, kept;
        for (const QString& p : c.paths) paths << t + p;
        for (const QString& p : c.kept) kept << t + p;
        EXPECT_EQ(FileFinderView::OutermostItems(paths), kept) << c.paths.join(u' ').toStdString();
    }
}

// A long dropped or cut list is looked at in slices side by side: the items keep their order,
// those gone are left out wherever they fall, and each target is known taken or free.
TEST(ListedItems, ALongListKeepsItsOrderAndLeavesOutWhatIsGone) {
    TempDir dir;
    dir.MakeDir(QStringLiteral("src"));
    dir.MakeDir(QStringLiteral("dst"));
    dir.Symlink(QStringLiteral("gone"), QStringLiteral("src/broken"));
    QStringList paths, there;
    std::vector<bool> taken;
    // Names out of their folder's order, gaps near the slices' edges and at both ends.
    for (int i = 9000; i-- > 0;) {
        const QString name = QStringLiteral("f%1").arg(i);
        const QString path = dir(QStringLiteral("src/") + name);
        paths << path;
        if (i % 1000 == 0 || i == 8999 || i == 4501 || i == 2250) continue;   // listed but gone
        dir.WriteFile(QStringLiteral("src/") + name, "x");
        there << path;
        if (i % 7 == 0) dir.WriteFile(QStringLiteral("dst/") + name, "old");
        taken.push_back(i % 7 == 0);
    }
    paths.insert(4500, dir(QStringLiteral("src/broken")));
    there.insert(there.indexOf(paths[4501]), dir(QStringLiteral("src/broken")));
    taken.insert(taken.begin() + there.indexOf(dir(QStringLiteral("src/broken"))), false);

    const FileFinderView::NodeList nodes = FileFinderView::NodesForPaths(paths);
    QStringList found;
    for (const auto& node : nodes) found << node->Path();
    EXPECT_EQ(found, there);
    const auto plan = FileFinderView::PlanTargets(nodes, dir(QStringLiteral("dst")));
    ASSERT_EQ(plan.Pairs.size(), nodes.size());
    EXPECT_EQ(plan.Taken, taken);
    for (size_t i = 0; i < plan.Pairs.size(); ++i) {
        EXPECT_EQ(plan.Pairs[i].Source, nodes[i]->Path());
        EXPECT_EQ(plan.Pairs[i].Target, dir(QStringLiteral("dst/")) + nodes[i]->Info.Name().toString());
    }
}

// The disk work of a long request runs in its operation's task and ends there when the
// operation is cancelled or the program quits: a stopped request gives nothing to act on.
TEST(ListedItems, AStoppedRequestGivesNothing) {
    TempDir dir;
    QStringList paths;
    for (int i = 0; i < 3; ++i) paths << dir.WriteFile(QStringLiteral("f%1.txt").arg(i), "x");
    const auto nodes = FileFinderView::NodesForPaths(paths);
    ASSERT_EQ(nodes.size(), 3u);
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_TRUE(FileFinderView::OutermostItems(paths, stopped.get_token()).isEmpty());
    EXPECT_TRUE(FileFinderView::OutermostItems(nodes, stopped.get_token()).empty());
    EXPECT_TRUE(FileFinderView::NodesForPaths(paths, stopped.get_token()).empty());
    EXPECT_TRUE(FileFinderView::PlanTargets(nodes, dir.Path(), stopped.get_token()).Pairs.empty());
    EXPECT_EQ(FileFinderView::OutermostItems(paths).size(), 3);
    EXPECT_EQ(FileFinderView::PlanTargets(nodes, dir.Path()).Taken, std::vector<bool>({true, true, true}));
}
