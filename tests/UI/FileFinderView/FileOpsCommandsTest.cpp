// The menu and palette entry points of the file operations, and a text field being edited
// keeping its own editing commands.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "FileOpsFixture.h"
#include "platform/Pasteboard.h"

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

TEST(FileOpsCommands, OtherPaneCommandsNeedDualPaneAndASelection) {
    TempDir dir;
    // Names sort so that row 0 is the .. link, row 1 is a.txt and row 2 is b.txt.
    dir.WriteFile("left/a.txt", "a");
    dir.WriteFile("left/b.txt", "b");
    dir.MakeDir("right");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("left")));
    // The right pane's folder is set directly, without a load, as the target of the other-pane
    // commands.
    v.view.PaneFor(true).Folder = dir("right");
    v.Outline()->SelectRows({1});
    v.view.MenuCopyToOtherPane();   // dual mode off: nothing
    Settle();
    EXPECT_TRUE(Names(dir("right")).isEmpty());

    // Setting the flag alone is enough for the other-pane commands below to act.
    v.view.DualPane = true;
    v.Outline()->SelectRows({0});   // only "..": nothing
    v.view.MenuCopyToOtherPane();
    v.view.MenuDuplicate();
    v.view.MenuMoveToTrash();
    Settle();
    EXPECT_EQ(Names(dir("left")), QStringList({"a.txt", "b.txt"}));
    EXPECT_TRUE(Names(dir("right")).isEmpty());

    v.Outline()->SelectRows({1});
    v.view.MenuCopyToOtherPane();
    Settle();
    EXPECT_EQ(ReadAll(dir("right/a.txt")), "a");
    v.Outline()->SelectRows({2});
    v.view.MenuMoveToOtherPane();
    Settle();
    EXPECT_EQ(ReadAll(dir("right/b.txt")), "b");
    EXPECT_EQ(Names(dir("left")), QStringList({"a.txt"}));
    // The completed move is recorded as the last file operation.
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
}

TEST(FileOpsCommands, CopyThenPasteIntoTheActivePane) {
    TempDir dir;
    dir.WriteFile("left/a.txt", "a");
    dir.MakeDir("right");
    ShownView v;
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir("left")));
    // Both panes are loaded, so the right one has rows in which to show the pasted file.
    ASSERT_TRUE(v.Load(dir("right"), true));
    v.Outline()->SelectRows({1});
    v.view.MenuCopy();
    EXPECT_EQ(platform::Pasteboard::General().ReadFileUrls().paths, QStringList({dir("left/a.txt")}));
    v.view.RightPaneActive = true;
    // The paste goes to the active pane, which is the right one, not the pane the copy came from.
    v.view.MenuPaste();
    Settle();
    EXPECT_EQ(ReadAll(dir("right/a.txt")), "a");
    EXPECT_EQ(v.Names(true), QStringList({"..", "a.txt"}));
}

TEST(FileOpsCommands, ATextFieldBeingEditedKeepsItsEditingCommands) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("src/m.txt", "m");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    // A recorded move gives undo something to act on, so a LastFileOperation that is still present
    // shows the undo went elsewhere.
    v.view.MoveNodesTo(FileFinderView::NodesForPaths({dir("src/m.txt")}), dir("f"));
    Settle();
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
    auto* field = new QLineEdit(&v.view);
    field->setText("typed text");
    field->show();
    v.view.activateWindow();
    QApplication::setActiveWindow(&v.view);
    field->setFocus();
    field->selectAll();
    // The view must report the field as its focused text editor before the commands are sent.
    ASSERT_TRUE(testsupport::WaitFor([&] { return v.view.FocusedTextEditor() == field; }));

    v.Outline()->SelectRows({1});
    // With the field focused, trash, undo and copy act on its text: a.txt stays, the move stays
    // recorded and the selected text reaches the pasteboard.
    v.view.MenuMoveToTrash();
    v.view.UndoLastFileOp();
    v.view.MenuCopy();
    Settle();
    EXPECT_EQ(ReadAll(dir("f/a.txt")), "a");
    EXPECT_TRUE(v.view.LastFileOperation.has_value()) << "the undo went to the field";
    EXPECT_EQ(platform::Pasteboard::General().Text(), "typed text");
}
