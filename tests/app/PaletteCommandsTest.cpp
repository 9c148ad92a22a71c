// The palette's command table on a launched application: its order, the other-pane entries,
// check marks, titles that follow the settings at each opening, commands that wait for the
// palette to close, and commands that do nothing without a browser view.
#include "app/AppDelegate.h"
#include "UI/PreferencesWindowController.h"
#include "Services/Settings.h"
#include "UI/CommandPalette.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <gtest/gtest.h>

using testsupport::ScopedLaunchRecorder;
using testsupport::ScopedModalResponder;
using testsupport::TempDir;
using testsupport::WaitFor;
using Command = CommandPalette::Command;

namespace {

// Checked entries carry this mark in their Shortcut field, the same field that holds key hints, so
// a command shows either a hint or a check, never both; Checked below tests for exactly this
// string.
const QString kCheck = QStringLiteral("✓");

// Keeps the list's order, so comparing the result with an expected list checks both which commands
// exist and where each one sits.
QStringList Titles(const std::vector<Command>& list) {
    QStringList out;
    for (const Command& c : list) out << c.Title;
    return out;
}

// Returns a pointer into the given vector, or nullptr when no title matches exactly, so the
// pointer is only usable while that list is alive.
const Command* Find(const std::vector<Command>& list, const QString& title) {
    for (const Command& c : list)
        if (c.Title == title) return &c;
    return nullptr;
}

// Collects, in list order, the titles whose Shortcut is the check mark, so the comparisons with it
// assert both the marked set and its order.
QStringList Checked(const std::vector<Command>& list) {
    QStringList out;
    for (const Command& c : list)
        if (c.Shortcut == kCheck) out << c.Title;
    return out;
}

// Builds a fresh list on every call, so the title looked up reflects the state left by the
// previous command; a failed lookup only returns from this helper, and the calling test carries
// on.
void RunTitled(AppDelegate& app, const QString& title) {
    const auto list = app.BuildPaletteCommands();
    const Command* c = Find(list, title);
    ASSERT_TRUE(c) << title.toStdString();
    c->Run();
}

// A launched application whose left pane shows `folder` with `files` entries below "..".
struct Launched {
    // Declared before the constructor body uses it, so it exists when launching starts; it is not
    // launched until the constructor runs.
    AppDelegate app;
    // The last folder is stored before DidFinishLaunching so the launch opens it; the wait expects
    // one extra row for "..", e.g. files 1 gives two rows. EXPECT rather than ASSERT, since a
    // constructor cannot return early on failure.
    explicit Launched(const QString& folder, int files) {
        Settings::SetLastFolder(folder);
        app.DidFinishLaunching();
        EXPECT_TRUE(WaitFor([&] { return View().LeftOutline()->NumberOfRows() == files + 1; }));
    }
    // Dereferences BrowserView without a check, so it is only valid on a launched application.
    FileFinderView& View() { return *app.BrowserView; }
};

// The palette run by the application with a responder that types and presses a key.
// Returns the titles the palette listed when it opened.
QStringList ChooseInPalette(AppDelegate& app, const QString& query, Qt::Key key) {
    // Filled inside the responder while the modal palette runs, so it holds the titles before any
    // typing filtered them.
    QStringList shown;
    // The responder stands in for the modal loop: it reads every row, shows the dialog, types the
    // query, presses the key and returns whatever result that key left on the dialog.
    ScopedModalResponder responder([&](QDialog& dialog) {
        auto* table = dialog.findChild<QTableWidget*>();
        auto* field = dialog.findChild<QLineEdit*>();
        for (int row = 0; row < table->rowCount(); ++row) shown << table->item(row, 0)->text();
        dialog.show();
        QTest::keyClicks(field, query);
        QTest::keyClick(field, key);
        return dialog.result();
    });
    // Returns only after the responder has finished with the dialog, so shown is complete by the
    // time it is returned.
    app.ShowCommandPalette();
    return shown;
}

// A single-pane, empty folder: no "Copy Selection to"/"Move Selection to" entries appear, and
// every filter is at its default.
TEST(PaletteCommands, OrderAndHintsInSinglePane) {
    TempDir dir;
    Launched l(dir.Path(), 0);
    const auto list = l.app.BuildPaletteCommands();
    QStringList expected = {"Open Selection", "Get Info", "Rename", "Quick Look", "Duplicate", "Convert Image(s) to JPG", "Convert Image(s) to PNG",
                            "Copy", "Copy Full Path", "Paste", "Select All", "Move to Trash", "Undo Move/Trash", "Show Context Menu", "Back",
                            "Forward", "Enclosing Folder", "Go to Folder…", "Go to File…", "Switch Pane", "Toggle Dual Pane", "Reset Split Pane Size",
                            "Add/Remove Bookmark", "Refresh", "Create New Folder", "Create New File", "Reset Filters", "Filter Type: All Types"};
    for (const char* type : {"Folders", "Images", "PDFs", "Videos", "Audio", "Archives", "Apps", "Documents", "Other"})
        expected << QStringLiteral("Filter Type: ") + QString::fromUtf8(type);
    // Date and size entries follow the option tables in their own order, so the expected length
    // depends on the counts pinned just after.
    for (const auto& o : AppDelegate::DateOptions()) expected << QStringLiteral("Date Filter: ") + o.Label;
    for (const auto& o : AppDelegate::SizeOptions()) expected << QStringLiteral("Size Filter: ") + o.Label;
    expected << "Expand All Folders" << "Expand All Folders Recursively" << "Collapse All Folders"
             << "Show Total Folder Size" << "Calculate All Folder Sizes" << "Always Calculate Folder Sizes"
             << "Show Hidden Files" << "Turn On Folders First" << "Hide Sidebar" << "Toggle Icon Preview" << "Toggle Hover Preview" << "Open in Terminal"
             << "Reveal Current Folder in File Manager" << "Preferences…";
    // A single comparison covers presence, absence and order of every title.
    EXPECT_EQ(Titles(list), expected);
    // Fourteen options whose last is the custom range, so its index is 13, which the custom-range
    // test relies on.
    EXPECT_EQ(AppDelegate::DateOptions().size(), 14u);
    EXPECT_EQ(AppDelegate::DateOptions().back().Label, QStringLiteral("Custom Range…"));
    EXPECT_EQ(AppDelegate::SizeOptions().size(), 8u);
    EXPECT_EQ(AppDelegate::SizeOptions()[2].Label, QStringLiteral("Medium (10–100 MB)"));

    // Only a sample of entries is checked for its key hint; the rest are left unasserted.
    const struct {
        const char* title;
        const char* hint;
    } hints[] = {{"Move to Trash", "Ctrl+Backspace"}, {"Enclosing Folder", "Ctrl+Up"}, {"Back", "Ctrl+["},
                 {"Show Hidden Files", "Ctrl+Shift+."}, {"Switch Pane", "Tab"}, {"Quick Look", "Space"}, {"Preferences…", "Ctrl+,"}, {"Go to Folder…", "Ctrl+Shift+G"}, {"Hide Sidebar", "Ctrl+Alt+S"}, {"Refresh", "F5"}};
    for (const auto& h : hints) {
        const Command* c = Find(list, QString::fromUtf8(h.title));
        ASSERT_TRUE(c) << h.title;
        EXPECT_EQ(c->Shortcut, QString::fromUtf8(h.hint)) << h.title;
    }
    // At defaults exactly three entries are marked, one per filter group, and no toggle uses the
    // mark.
    EXPECT_EQ(Checked(list), (QStringList{"Filter Type: All Types", "Date Filter: Any Date", "Size Filter: Any Size"}));
}

TEST(PaletteCommands, OtherPaneEntriesInDualMode) {
    TempDir dir;
    const QString left = dir.MakeDir(QStringLiteral("left"));
    // The folder name holds double quotes; the titles below embed it between quotes without
    // escaping them.
    const QString right = dir.MakeDir(QStringLiteral("my \"right\" pane"));
    dir.WriteFile(QStringLiteral("left/a.txt"), "alpha");
    Launched l(left, 1);
    FileFinderView& v = l.View();
    // The other-pane entries appear only once dual mode is on, which is asserted before going
    // further.
    v.ToggleDualPaneInternal();
    ASSERT_TRUE(v.DualPane);
    v.SetRightFolder(right, true);
    // The folder change is awaited rather than assumed, as it may complete later than the call
    // returns.
    ASSERT_TRUE(WaitFor([&] { return v.RightFolder() == right; }));

    auto list = l.app.BuildPaletteCommands();
    const QString copyTitle = QStringLiteral("Copy Selection to \"my \"right\" pane\"");
    ASSERT_TRUE(Find(list, copyTitle));
    EXPECT_TRUE(Find(list, QStringLiteral("Move Selection to \"my \"right\" pane\"")));
    // They follow "Reset Split Pane Size" and come before "Add/Remove Bookmark".
    const QStringList titles = Titles(list);
    // The copy entry immediately follows "Reset Split Pane Size"; the move entry's place is not
    // pinned here.
    EXPECT_EQ(titles.indexOf(copyTitle), titles.indexOf(QStringLiteral("Reset Split Pane Size")) + 1);

    // The command copies the left pane's selection into the right pane's folder.
    v.LeftOutline()->SelectRows({1});
    // Uses the list built before the selection was made; the command reads the selection when it
    // runs, not when it was built.
    Find(list, copyTitle)->Run();
    EXPECT_TRUE(WaitFor([&] { return platform::Exists(platform::JoinPath(right, QStringLiteral("a.txt"))); }));

    // For the root folder the title shows "/" itself.
    v.SetRightFolder(QStringLiteral("/"), true);
    ASSERT_TRUE(WaitFor([&] { return v.RightFolder() == QStringLiteral("/"); }));
    list = l.app.BuildPaletteCommands();
    EXPECT_TRUE(Find(list, QStringLiteral("Copy Selection to \"/\"")));
    EXPECT_TRUE(Find(list, QStringLiteral("Move Selection to \"/\"")));
}

// The browser commands act on the active pane through the view's own entry points.
TEST(PaletteCommands, BrowserCommandsReachTheActivePane) {
    // A single subfolder, so Select All's only selectable row is row 1.
    TempDir dir;
    const QString sub = dir.MakeDir(QStringLiteral("sub"));
    Launched l(dir.Path(), 1);
    FileFinderView& v = l.View();
    // Every row but "..".
    RunTitled(l.app, QStringLiteral("Select All"));
    EXPECT_EQ(v.LeftOutline()->SelectedRows(), std::vector<int>{1});
    RunTitled(l.app, QStringLiteral("Open Selection"));
    EXPECT_TRUE(WaitFor([&] { return v.LeftFolder() == sub; }));
    RunTitled(l.app, QStringLiteral("Enclosing Folder"));
    EXPECT_TRUE(WaitFor([&] { return v.LeftFolder() == dir.Path(); }));
    // History is dir, sub, dir, so Back returns to sub, not to the folder before it.
    RunTitled(l.app, QStringLiteral("Back"));
    EXPECT_TRUE(WaitFor([&] { return v.LeftFolder() == sub; }));

    RunTitled(l.app, QStringLiteral("Toggle Hover Preview"));
    EXPECT_TRUE(v.HoverPreview);
    RunTitled(l.app, QStringLiteral("Toggle Hover Preview"));
    EXPECT_FALSE(v.HoverPreview);
    RunTitled(l.app, QStringLiteral("Toggle Icon Preview"));
    EXPECT_TRUE(v.PreviewImages);
    RunTitled(l.app, QStringLiteral("Toggle Icon Preview"));
    EXPECT_FALSE(v.PreviewImages);

    // Both go-to commands open a modal prompt; returning 0 dismisses each one, so the count proves
    // a prompt appeared without navigating anywhere.
    int prompts = 0;
    ScopedModalResponder responder([&](QDialog&) {
        ++prompts;
        return 0;
    });
    RunTitled(l.app, QStringLiteral("Go to Folder…"));
    RunTitled(l.app, QStringLiteral("Go to File…"));
    EXPECT_EQ(prompts, 2);
}

TEST(PaletteCommands, TypeEntriesAndCheckMarks) {
    TempDir dir;
    // Hidden type filters are stored before launch, which drops their entries from the palette;
    // the next two lines check Videos is gone and Audio is kept.
    Settings::SetHiddenTypeFilters({FileTypeFilter::Videos});
    Launched l(dir.Path(), 0);
    FileFinderView& v = l.View();
    auto list = l.app.BuildPaletteCommands();
    EXPECT_FALSE(Find(list, QStringLiteral("Filter Type: Videos")));
    EXPECT_TRUE(Find(list, QStringLiteral("Filter Type: Audio")));

    // "All Types" alone carries the mark, even with other kinds in the set.
    v.PaneFor(false).FilterTypes = {FileTypeFilter::All, FileTypeFilter::Images};
    // With All in the set, only "All Types" is marked, not Images.
    EXPECT_EQ(Checked(l.app.BuildPaletteCommands()),
              (QStringList{"Filter Type: All Types", "Date Filter: Any Date", "Size Filter: Any Size"}));
    // Restored to All alone, so choosing Images below starts from the default.
    v.PaneFor(false).FilterTypes = {FileTypeFilter::All};

    // Choosing a kind while All is selected replaces the set with just that kind.
    RunTitled(l.app, QStringLiteral("Filter Type: Images"));
    EXPECT_EQ(v.ActiveSelectedTypes(), std::set<FileTypeFilter>{FileTypeFilter::Images});
    RunTitled(l.app, QStringLiteral("Date Filter: Last Hour"));
    RunTitled(l.app, QStringLiteral("Size Filter: Small (<10 MB)"));
    // The date filter is stored as an index into DateOptions; "Last Hour" gives 1.
    EXPECT_EQ(v.ActiveDateFilter(), 1);
    EXPECT_EQ(Checked(l.app.BuildPaletteCommands()),
              (QStringList{"Filter Type: Images", "Date Filter: Last Hour", "Size Filter: Small (<10 MB)"}));

    // A custom kind added in the preferences is listed after the presets at the next opening.
    Settings::SetCustomTypeFilters({CustomTypeFilter{QStringLiteral("Raw"), {QStringLiteral(".cr2")}}});
    // The new custom kind only reaches the palette after the filter bar is reloaded.
    v.ReloadTypeFilterBar();
    list = l.app.BuildPaletteCommands();
    const QStringList titles = Titles(list);
    // Custom kinds come straight after the last preset, "Other".
    EXPECT_EQ(titles.indexOf(QStringLiteral("Filter Type: Raw")), titles.indexOf(QStringLiteral("Filter Type: Other")) + 1);
    RunTitled(l.app, QStringLiteral("Filter Type: Raw"));
    EXPECT_TRUE(Checked(l.app.BuildPaletteCommands()).contains(QStringLiteral("Filter Type: Raw")));

    // One command returns all three groups to their default marks.
    RunTitled(l.app, QStringLiteral("Reset Filters"));
    EXPECT_EQ(Checked(l.app.BuildPaletteCommands()),
              (QStringList{"Filter Type: All Types", "Date Filter: Any Date", "Size Filter: Any Size"}));
}

TEST(PaletteCommands, CustomRangeEntriesOpenTheirSheets) {
    TempDir dir;
    Launched l(dir.Path(), 0);
    QStringList sheets;
    ScopedModalResponder responder([&](QDialog& d) {
        // Records each sheet's class name; returning 0 closes it, so neither range is applied.
        sheets << d.metaObject()->className();
        return 0;
    });
    RunTitled(l.app, QStringLiteral("Date Filter: Custom Range…"));
    RunTitled(l.app, QStringLiteral("Size Filter: Custom Range…"));
    EXPECT_EQ(sheets.size(), 2);
    // 13 is the last of the fourteen date options, the custom range, and setting it directly is
    // enough to move the mark.
    l.View().PaneFor(false).FilterDate = 13;
    EXPECT_TRUE(Checked(l.app.BuildPaletteCommands()).contains(QStringLiteral("Date Filter: Custom Range…")));
}

// Each opening builds the list afresh: after the hidden-files toggle ran from the palette,
// the next opening offers the opposite.
TEST(PaletteCommands, TogglesThroughThePaletteAndTitlesFollow) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("shown.txt"));
    dir.WriteFile(QStringLiteral(".hidden"));
    Launched l(dir.Path(), 1);
    FileFinderView& v = l.View();

    // The query narrows the list and Return runs the chosen entry; afterwards the folder shows
    // "..", ".hidden" and "shown.txt", three rows.
    QStringList shown = ChooseInPalette(l.app, QStringLiteral("show hidden"), Qt::Key_Return);
    EXPECT_TRUE(shown.contains(QStringLiteral("Show Hidden Files")));
    EXPECT_TRUE(Settings::ShowHiddenFiles());
    EXPECT_TRUE(v.ShowHiddenFiles);
    EXPECT_TRUE(WaitFor([&] { return v.LeftOutline()->NumberOfRows() == 3; }));

    // The next opening offers the opposite title, and hiding brings the rows back to two.
    shown = ChooseInPalette(l.app, QStringLiteral("hide hidden"), Qt::Key_Return);
    EXPECT_TRUE(shown.contains(QStringLiteral("Hide Hidden Files")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Show Hidden Files")));
    EXPECT_FALSE(Settings::ShowHiddenFiles());
    EXPECT_TRUE(WaitFor([&] { return v.LeftOutline()->NumberOfRows() == 2; }));

    RunTitled(l.app, QStringLiteral("Turn On Folders First"));
    EXPECT_TRUE(v.FoldersFirst);
    EXPECT_TRUE(Find(l.app.BuildPaletteCommands(), QStringLiteral("Turn Off Folders First")));

    RunTitled(l.app, QStringLiteral("Hide Sidebar"));
    EXPECT_FALSE(v.ShowSidebar);
    EXPECT_FALSE(Settings::ShowSidebar());
    EXPECT_TRUE(Find(l.app.BuildPaletteCommands(), QStringLiteral("Show Sidebar")));

    RunTitled(l.app, QStringLiteral("Always Calculate Folder Sizes"));
    EXPECT_TRUE(Settings::AlwaysCalculateFolderSizes());
    EXPECT_TRUE(Find(l.app.BuildPaletteCommands(), QStringLiteral("Stop Always Calculating Folder Sizes")));

    // Escape runs nothing.
    ChooseInPalette(l.app, QStringLiteral("turn off folders"), Qt::Key_Escape);
    // Escape left the folders-first setting where the earlier toggle put it.
    EXPECT_TRUE(Settings::FoldersFirst());
}

// The chosen command runs once the palette is gone: the reveal sees no palette window.
TEST(PaletteCommands, ChosenCommandRunsAfterThePaletteClosed) {
    TempDir dir;
    Launched l(dir.Path(), 0);
    bool paletteGone = false;
    // Runs when the reveal is requested, and marks the palette gone only if no modal widget is
    // active and no top-level widget named CommandPalette remains; it reports the launch as
    // successful.
    ScopedLaunchRecorder launches([&](const platform::LaunchRequest&) {
        paletteGone = QApplication::activeModalWidget() == nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("CommandPalette")) paletteGone = false;
        return platform::LaunchResult{true, {}};
    });
    ChooseInPalette(l.app, QStringLiteral("reveal"), Qt::Key_Return);
    ASSERT_EQ(launches.requests.size(), 1u);
    EXPECT_EQ(launches.requests[0].kind, platform::LaunchRequest::Kind::RevealInFileManager);
    // The reveal targets the current folder of the active pane.
    EXPECT_EQ(launches.requests[0].target, dir.Path());
    EXPECT_TRUE(paletteGone);
}

TEST(PaletteCommands, ShortcutOpensThePalette) {
    TempDir dir;
    Launched l(dir.Path(), 0);
    // The window must be active so the key press goes to its shortcut.
    ASSERT_TRUE(QTest::qWaitForWindowActive(l.app.MainWindow.data()));
    int opened = 0;
    ScopedModalResponder responder([&](QDialog& d) {
        if (d.objectName() == QStringLiteral("CommandPalette")) ++opened;
        return 0;
    });
    // Ctrl+Shift+A opens the palette once; the responder counts only dialogs named CommandPalette.
    QTest::keyClick(l.app.MainWindow.data(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(opened, 1);
}

TEST(PaletteCommands, BookmarkAndSplitReset) {
    TempDir dir;
    Launched l(dir.Path(), 0);
    // The current folder is listed twice; one toggle leaves a single copy, at the later place,
    // with the other entries kept in order.
    Settings::SetBookmarks({QStringLiteral("/tmp"), dir.Path(), QStringLiteral("/var"), dir.Path()});
    l.app.ToggleBookmark();
    EXPECT_EQ(Settings::Bookmarks(), (QStringList{"/tmp", "/var", dir.Path()}));
    Settings::SetBookmarks({});
    // From an empty list the same command adds the current folder.
    RunTitled(l.app, QStringLiteral("Add/Remove Bookmark"));
    EXPECT_EQ(Settings::Bookmarks(), QStringList{dir.Path()});

    // The view and the stored setting are both moved off 0.5, so the reset is seen to restore each
    // one.
    l.View().PaneSplitRatio = 0.3f;
    Settings::SetPaneSplitRatio(0.3f);
    RunTitled(l.app, QStringLiteral("Reset Split Pane Size"));
    EXPECT_EQ(l.View().PaneSplitRatio, 0.5f);
    EXPECT_EQ(Settings::PaneSplitRatio(), 0.5f);
}

// Without a browser view the browser commands do nothing (strict mode fails any prompt),
// no kind is marked, and the date and size entries mark "Any".
TEST(PaletteCommands, NothingWithoutABrowserView) {
    // Never launched, so BrowserView is unset.
    AppDelegate app;
    ScopedLaunchRecorder launches;
    const auto list = app.BuildPaletteCommands();
    // The entry still exists without a view; only its mark is missing.
    EXPECT_FALSE(Find(list, QStringLiteral("Filter Type: All Types"))->Shortcut == kCheck);
    EXPECT_EQ(Checked(list), (QStringList{"Date Filter: Any Date", "Size Filter: Any Size"}));
    // Every command except Preferences… is run here; Preferences… is run last, on its own.
    for (const Command& c : list)
        if (c.Title != QStringLiteral("Preferences…")) c.Run();
    EXPECT_TRUE(launches.requests.empty());
    EXPECT_TRUE(Settings::Bookmarks().isEmpty());
    EXPECT_FALSE(Settings::AlwaysCalculateFolderSizes());
    EXPECT_TRUE(Settings::ShowSidebar());
    // The delegate's own toggles still store their setting.
    EXPECT_TRUE(Settings::ShowHiddenFiles());
    // The folders-first toggle also stores its setting without a view.
    EXPECT_TRUE(Settings::FoldersFirst());
    // The preferences window needs no browser view.
    Find(list, QStringLiteral("Preferences…"))->Run();
    // Preferences is set even though no view exists.
    EXPECT_TRUE(app.Preferences);
}

} // namespace
