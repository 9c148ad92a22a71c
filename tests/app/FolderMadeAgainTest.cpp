// A pane keeps following the folder it shows when that folder, or a folder above it, is
// deleted or moved away and another is made under its name: changes in the new folder appear
// without navigating, and nothing of the old folder stays listed under the path.
#include "LaunchedApp.h"
#include "platform/Path.h"

#include <QTimer>
#include <cstdlib>
#include <vector>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

int Shell(const QString& folder, const QString& line) {
    return std::system(("cd '" + folder.toStdString() + "' && " + line.toStdString()).c_str());
}

} // namespace

TEST(FolderMadeAgain, ThePaneFollowsTheNewFolder) {
    // The pane shows t/sub/deep. Each step of gone takes it away; with seenMissing the pane
    // lists nothing after each step, else the folder is made again at once after the last.
    struct Case { const char* name; std::vector<const char*> gone; bool seenMissing; bool right; };
    const Case cases[] = {
        {"deleted and made again", {"rm -rf t/sub/deep"}, false, false},
        {"moved away and made again", {"mv t/sub/deep t/sub/old"}, false, false},
        {"deleted and made again, right pane", {"rm -rf t/sub/deep"}, false, true},
        {"deleted, seen missing, made again", {"rm -rf t/sub/deep"}, true, false},
        {"moved away, seen missing, made again", {"mv t/sub/deep t/sub/old"}, true, false},
        {"parent moved away and made again", {"mv t/sub t/old"}, false, false},
        {"grandparent moved away and made again, right pane", {"mv t old"}, false, true},
        {"parent moved away, seen missing, made again", {"mv t/sub t/old"}, true, false},
        {"parent deleted, seen missing, made again", {"rm -rf t/sub"}, true, false},
        {"grandparent deleted, seen missing, made again", {"rm -rf t"}, true, false},
        {"parent then grandparent deleted, each seen missing", {"rm -rf t/sub", "rm -rf t"}, true, false},
    };
    // Each case on its own: a case that fails leaves the others to run.
    const auto run = [](const Case& c) {
        TempDir dir;
        const QString shown = dir.MakeDir("t/sub/deep");
        Launched l(shown);
        if (c.right) {
            l.View().ToggleDualPane();
            l.View().SetRightFolder(shown, true);
        }
        ASSERT_TRUE(WaitFor([&] { return l.View().PaneFor(c.right).Watcher != nullptr; }));
        const auto names = [&] { return l.Rows(c.right).filter(".txt"); };
        const QString back = "mkdir -p t/sub/deep; touch t/sub/deep/first.txt";

        // A file of the old folder, which must not stay listed under the path.
        ASSERT_EQ(Shell(dir.Path(), "touch t/sub/deep/seed.txt"), 0);
        ASSERT_TRUE(WaitFor([&] { return names() == QStringList{"seed.txt"}; }));
        if (c.seenMissing) {
            FileFinderView::Pane& pane = l.View().PaneFor(c.right);
            for (const char* step : c.gone) {
                // Every rescan the last step started has run, so the next one is this step's.
                ASSERT_TRUE(WaitFor([&] { return !pane.WatchDebounceTimer->isActive(); }));
                testsupport::Settle();
                const void* before = pane.LastScan.get();
                ASSERT_EQ(Shell(dir.Path(), step), 0);
                ASSERT_TRUE(WaitFor([&] { return pane.LastScan.get() != before; })) << step << ": the pane heard nothing";
                testsupport::Settle();
                // A missing folder lists nothing, not even the parent row.
                ASSERT_TRUE(WaitFor([&] { return l.Rows(c.right).isEmpty(); })) << step << ": " << l.Rows(c.right).join(", ").toStdString();
            }
            ASSERT_EQ(Shell(dir.Path(), back), 0);
        } else {
            ASSERT_EQ(Shell(dir.Path(), QString(c.gone.back()) + " && " + back), 0);
        }
        ASSERT_TRUE(WaitFor([&] { return names() == QStringList{"first.txt"}; })) << names().join(", ").toStdString();
        ASSERT_EQ(Shell(dir.Path(), "touch t/sub/deep/second.txt"), 0);
        EXPECT_TRUE(WaitFor([&] { return names() == QStringList({"first.txt", "second.txt"}); }))
            << names().join(", ").toStdString();
        ASSERT_EQ(Shell(dir.Path(), "rm t/sub/deep/first.txt"), 0);
        EXPECT_TRUE(WaitFor([&] { return names() == QStringList{"second.txt"}; })) << names().join(", ").toStdString();
        EXPECT_EQ(l.View().PaneFor(c.right).Folder, shown);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}
