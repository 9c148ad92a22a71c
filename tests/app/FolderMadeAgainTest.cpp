// A pane keeps following the folder it shows when that folder is deleted or moved away and
// another is made under its name: changes in the new folder appear without navigating.
#include "LaunchedApp.h"
#include "platform/Path.h"

#include <cstdlib>

using launched::Launched;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

int Shell(const QString& folder, const QString& line) {
    return std::system(("cd '" + folder.toStdString() + "' && " + line.toStdString()).c_str());
}

} // namespace

TEST(FolderMadeAgain, ThePaneFollowsTheNewFolder) {
    // gone takes the folder away; the pane may rescan before it comes back (rescanned).
    struct Case { const char* name; const char* gone; bool rescanned; bool right; };
    const Case cases[] = {
        {"deleted and made again", "rm -rf empty", false, false},
        {"moved away and made again", "mv empty old", false, false},
        {"deleted and made again, right pane", "rm -rf empty", false, true},
        {"deleted, seen missing, made again", "rm -rf empty", true, false},
        {"moved away, seen missing, made again", "mv empty old", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString work = dir.MakeDir("work");
        const QString empty = dir.MakeDir("work/empty");
        Launched l(empty);
        if (c.right) {
            l.View().ToggleDualPane();
            l.View().SetRightFolder(empty, true);
        }
        ASSERT_TRUE(WaitFor([&] { return l.View().PaneFor(c.right).Watcher != nullptr; }));
        const auto names = [&] { return l.Rows(c.right).filter(".txt"); };
        const QString back = "mkdir empty; touch empty/first.txt";

        if (c.rescanned) {
            ASSERT_EQ(Shell(work, "touch empty/seed.txt"), 0);
            ASSERT_TRUE(WaitFor([&] { return names() == QStringList{"seed.txt"}; }));
            ASSERT_EQ(Shell(work, c.gone), 0);
            // A missing folder lists nothing, not even the parent row.
            ASSERT_TRUE(WaitFor([&] { return l.Rows(c.right).isEmpty(); })) << l.Rows(c.right).join(", ").toStdString();
            ASSERT_EQ(Shell(work, back), 0);
        } else {
            ASSERT_EQ(Shell(work, QString(c.gone) + "; " + back), 0);
        }
        ASSERT_TRUE(WaitFor([&] { return names() == QStringList{"first.txt"}; })) << names().join(", ").toStdString();
        ASSERT_EQ(Shell(work, "touch empty/second.txt"), 0);
        EXPECT_TRUE(WaitFor([&] { return names() == QStringList({"first.txt", "second.txt"}); }))
            << names().join(", ").toStdString();
        ASSERT_EQ(Shell(work, "rm empty/first.txt"), 0);
        EXPECT_TRUE(WaitFor([&] { return names() == QStringList{"second.txt"}; })) << names().join(", ").toStdString();
        EXPECT_EQ(l.View().PaneFor(c.right).Folder, empty);
    }
}
