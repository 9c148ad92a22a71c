// The entry points the menus reach on the active pane: select all, refresh, switch pane.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "PaneFixture.h"
#include "UI/BatchRenameSheet.h"
#include "UI/SearchField.h"
#include "platform/Modal.h"
#include "platform/Path.h"

using panetest::ShownView;
using testsupport::TempDir;

// Select All replaces the current selection with every row except "..". An expanded child (row 4)
// counts as a row like any other.
TEST(MenuCommands, SelectAllTakesEveryRowButTheParentLink) {
    TempDir dir;
    dir.WriteFile("f/a.txt");
    dir.WriteFile("f/sub/inner.txt");
    dir.WriteFile("f/b.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    ASSERT_EQ(v.Names(), QStringList({"..", "a.txt", "b.txt", "sub"}));
    // Row 3 is "sub"; expanding it inserts inner.txt as row 4, giving 5 rows.
    v.Outline()->ExpandItem(v.Outline()->ItemAtRow(3).get());
    ASSERT_EQ(v.Outline()->NumberOfRows(), 5);
    v.Outline()->SelectRows({0});
    v.view.MenuSelectAll();
    EXPECT_EQ(v.Selected(), std::vector<int>({1, 2, 3, 4})) << "expanded children count, \"..\" never";

    // The right pane's rows are selected only while it is the active one.
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir("f/sub"), true));
    v.view.RightPaneActive = true;
    v.view.MenuSelectAll();
    // "sub" lists only ".." and inner.txt, so only row 1 can be taken.
    EXPECT_EQ(v.Selected(true), std::vector<int>({1}));

    // An empty folder: the selection ends up empty rather than on "..".
    dir.MakeDir("empty");
    // The empty folder lists only "..", so the row 0 selected beforehand is dropped and nothing
    // replaces it.
    ASSERT_TRUE(v.Load(dir("empty"), true));
    v.Outline(true)->SelectRows({0});
    v.view.MenuSelectAll();
    EXPECT_TRUE(v.Selected(true).empty());
}

// While a text field holds focus, Select All selects that field's text and leaves the rows
// unselected.
TEST(MenuCommands, SelectAllInAFieldBeingEditedSelectsItsText) {
    TempDir dir;
    dir.WriteFile("f/a.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    // The window is made active so that setFocus takes effect; focus then arrives through events,
    // which is why the test polls FocusedTextEditor.
    QApplication::setActiveWindow(&v.view);
    v.view.SearchBox->setText(QStringLiteral("abc"));
    v.view.SearchBox->setFocus();
    v.view.SearchBox->deselect();
    ASSERT_TRUE(testsupport::WaitFor([&] { return v.view.FocusedTextEditor() == v.view.SearchBox; }));
    v.view.MenuSelectAll();
    EXPECT_EQ(v.view.SearchBox->selectedText(), QStringLiteral("abc"));
    EXPECT_TRUE(v.Selected().empty());
}

// Refresh rescans only the active pane. The reload counters are per pane, with index 0 for left
// and 1 for right, and WaitForReload waits until a pane's counter passes the given value.
TEST(MenuCommands, RefreshRescansTheActivePane) {
    TempDir dir;
    dir.WriteFile("l/a.txt");
    dir.WriteFile("r/b.txt");
    ShownView v;
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir("l")));
    ASSERT_TRUE(v.Load(dir("r"), true));
    dir.WriteFile("l/new-left.txt");
    dir.WriteFile("r/new-right.txt");
    const int leftBefore = v.reloads[0];
    v.view.RightPaneActive = true;
    const int before = v.reloads[1];
    v.view.MenuRefresh();
    ASSERT_TRUE(v.WaitForReload(true, before));
    EXPECT_EQ(v.Names(true), QStringList({"..", "b.txt", "new-right.txt"}));
    // The left counter is unchanged, and the left listing still lacks new-left.txt, which proves
    // the left pane was not rescanned.
    EXPECT_EQ(v.reloads[0], leftBefore);
    EXPECT_EQ(v.Names(), QStringList({"..", "a.txt"}));

    // With dual mode off the left pane is the active one, whatever was last used.
    v.view.DualPane = false;
    const int leftNow = v.reloads[0];
    v.view.MenuRefresh();
    ASSERT_TRUE(v.WaitForReload(false, leftNow));
    EXPECT_EQ(v.Names(), QStringList({"..", "a.txt", "new-left.txt"}));
}

// Switching panes in dual mode moves focus, loads the target pane's search into the shared field,
// and selects the first row of a pane that has no selection.
TEST(MenuCommands, SwitchPaneMovesFocusFiltersAndSelection) {
    TempDir dir;
    dir.WriteFile("l/a.txt");
    dir.WriteFile("r/b.txt");
    ShownView v;
    QApplication::setActiveWindow(&v.view);
    ASSERT_TRUE(v.Load(dir("l")));
    ASSERT_TRUE(v.Load(dir("r"), true));
    v.view.PaneFor(true).FilterSearch = QStringLiteral("b");
    v.Outline()->setFocus();

    v.view.MenuSwitchPane();  // single mode: nothing
    EXPECT_FALSE(v.view.RightPaneActive);
    EXPECT_TRUE(v.Outline()->hasFocus());

    v.view.DualPane = true;
    // Qt does not give focus to a hidden widget, so the right outline is shown by hand.
    v.Outline(true)->setVisible(true);
    v.Outline()->SelectRows({1});
    v.view.MenuSwitchPane();
    EXPECT_TRUE(v.view.RightPaneActive);
    EXPECT_TRUE(testsupport::WaitFor([&] { return v.Outline(true)->hasFocus(); }));
    EXPECT_EQ(v.Selected(true), std::vector<int>({0})) << "an unselected pane gets its first row";
    EXPECT_EQ(v.view.SearchBox->text(), QStringLiteral("b")) << "the shared field shows the right pane's search";

    // On the way back the left pane keeps its row 1, the right pane keeps the row it had, and the
    // search field shows the left pane's empty search.
    v.Outline(true)->SelectRows({1});
    v.view.MenuSwitchPane();
    EXPECT_FALSE(v.view.RightPaneActive);
    EXPECT_TRUE(testsupport::WaitFor([&] { return v.Outline()->hasFocus(); }));
    EXPECT_EQ(v.Selected(), std::vector<int>({1})) << "an existing selection stays";
    EXPECT_EQ(v.Selected(true), std::vector<int>({1}));
    EXPECT_TRUE(v.view.SearchBox->text().isEmpty());
}

// Rename picks its dialog from the selection: two or more files open the batch sheet, and a single
// item gets the one-name prompt. Folders do not count as files, so a mix holding fewer than two
// files opens nothing.
TEST(MenuCommands, RenameTakesOneItemOrTwoAndMoreFiles) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "A");
    dir.WriteFile("f/b.txt", "B");
    dir.MakeDir("f/d1");
    dir.MakeDir("f/d2");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    ASSERT_EQ(v.Names(), QStringList({"..", "a.txt", "b.txt", "d1", "d2"}));
    QStringList prompts;
    QStringList batch;
    // The responder cancels the batch sheet with Escape in its find field after recording the
    // title and the original names. Any other dialog is treated as an alert: "renamed" is typed
    // into its field and the alert is accepted.
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        if (auto* sheet = qobject_cast<BatchRenameSheet*>(&d)) {
            prompts << sheet->windowTitle();
            batch = sheet->Source->Originals;
            QTest::keyClick(sheet->FindField, Qt::Key_Escape);
            return d.result();
        }
        auto& alert = static_cast<platform::ModalAlert&>(d);
        prompts << alert.MessageText();
        if (auto* field = qobject_cast<QLineEdit*>(alert.AccessoryView())) field->setText(QStringLiteral("renamed"));
        return platform::kFirstButtonReturn;
    });
    // Two files: the batch sheet, cancelled, so nothing changes.
    v.Outline()->SelectRows({1, 2});
    v.view.MenuRename();
    EXPECT_EQ(prompts, QStringList({"Rename 2 Items"}));
    EXPECT_EQ(batch, QStringList({"a.txt", "b.txt"}));
    // Two folders and a file: fewer than two files remain, so nothing at all.
    v.Outline()->SelectRows({1, 3, 4});
    v.view.MenuRename();
    // The count is still one, so no dialog of either kind appeared.
    EXPECT_EQ(prompts.size(), 1);
    // One folder alone is renamed by the single prompt.
    v.Outline()->SelectRows({3});
    v.view.MenuRename();
    EXPECT_EQ(prompts.last(), "Rename");
    EXPECT_FALSE(platform::Exists(dir("f/d1")));
    EXPECT_TRUE(platform::IsDirectory(dir("f/renamed")));
    // The files keep their contents because the batch sheet was cancelled.
    EXPECT_EQ(testsupport::ReadAll(dir("f/a.txt")), QByteArray("A"));
    EXPECT_EQ(testsupport::ReadAll(dir("f/b.txt")), QByteArray("B"));
}
