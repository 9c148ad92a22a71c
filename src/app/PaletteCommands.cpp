// The command palette's list: fixed entries, the other-pane entries of dual mode, one entry
// per filter choice with a check mark on the active ones, and view toggles titled by what
// they will do. Shortcut hints are the keys that do the same outside the palette, written
// as this desktop writes them ("Ctrl+Shift+N").
#include <QKeySequence>
#include <QMenuBar>
#include <QShortcut>

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "app/AppDelegate.h"
#include "platform/Path.h"

namespace {

using Command = CommandPalette::Command;

// The mark placed in the keys column of an active filter choice; inactive choices get an empty
// string there instead.
const QString kCheck = QStringLiteral("✓");

// Only display text for the palette's hint column: the combination is rendered, not bound, so the
// real key must be set up elsewhere for the hint to be true.
QString Keys(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::NativeText); }

// Pairs each enum value's label with the value cast to int; skipFirst drops index 0. For example,
// an array of 5 values with skipFirst gives 4 options, starting at values[1].
template <typename Enum, size_t N>
std::vector<AppDelegate::FilterOption> OptionsOf(const std::array<Enum, N>& values, bool skipFirst) {
    std::vector<AppDelegate::FilterOption> options;
    for (size_t i = skipFirst ? 1 : 0; i < N; ++i) options.push_back({Label(values[i]), int(values[i])});
    return options;
}

} // namespace

// Built once on first call and kept for the process. The first type is left out because
// BuildPaletteCommands adds the All entry by hand before walking this list.
const std::vector<AppDelegate::FilterOption>& AppDelegate::TypeOptions() {
    static const auto options = OptionsOf(AllFileTypeFilters(), true);
    return options;
}

// Unlike the type options, every date range is kept, including the first.
const std::vector<AppDelegate::FilterOption>& AppDelegate::DateOptions() {
    static const auto options = OptionsOf(AllDateRangeFilters(), false);
    return options;
}

// Every size range is kept, including the first; like the others, this is built once and returned
// by reference.
const std::vector<AppDelegate::FilterOption>& AppDelegate::SizeOptions() {
    static const auto options = OptionsOf(AllSizeRangeFilters(), false);
    return options;
}

// Rebuilt each time the palette opens, so the toggle titles, the check marks and the other-pane
// entries describe the state at that moment. Entries appear in the order they are added.
std::vector<CommandPalette::Command> AppDelegate::BuildPaletteCommands() {
    std::vector<Command> list;
    // Read only while the list is built. When it is null, the other-pane entries are left out, no
    // type is marked, and the date and size filters count as 0.
    FileFinderView* const view = BrowserView.data();
    // The view is looked up again when the command runs: it may be gone by then.
    const auto onView = [this](std::function<void(FileFinderView&)> fn) {
        return [this, fn = std::move(fn)] {
            if (FileFinderView* v = BrowserView.data()) fn(*v);
        };
    };
    // The second argument is shown beside the title: a shortcut hint for most commands, the check
    // mark for filter choices.
    const auto add = [&list](const QString& title, const QString& keys, std::function<void()> run) {
        list.emplace_back(title, keys, std::move(run));
    };
    // Empty hint for commands that have no key of their own.
    const QString none;

    add(QStringLiteral("Open Selection"), Keys(Qt::CTRL | Qt::Key_O),
        onView([](FileFinderView& v) { v.ActiveOutline()->OpenSelection(); }));
    add(QStringLiteral("Get Info"), Keys(Qt::CTRL | Qt::Key_I), onView([](FileFinderView& v) { v.MenuGetInfo(); }));
    add(QStringLiteral("Rename"), Keys(Qt::CTRL | Qt::Key_R), onView([](FileFinderView& v) { v.MenuRename(); }));
    add(QStringLiteral("Quick Look"), Keys(Qt::Key_Space), onView([](FileFinderView& v) { v.MenuQuickLook(); }));
    add(QStringLiteral("Duplicate"), Keys(Qt::CTRL | Qt::Key_D), onView([](FileFinderView& v) { v.MenuDuplicate(); }));
    add(QStringLiteral("Convert Image(s) to JPG"), none, onView([](FileFinderView& v) { v.MenuConvertSelectionToJpg(); }));
    add(QStringLiteral("Convert Image(s) to PNG"), none, onView([](FileFinderView& v) { v.MenuConvertSelectionToPng(); }));
    add(QStringLiteral("Copy"), Keys(Qt::CTRL | Qt::Key_C), onView([](FileFinderView& v) { v.MenuCopy(); }));
    add(QStringLiteral("Copy Full Path"), none, onView([](FileFinderView& v) { v.MenuCopyFullPath(); }));
    add(QStringLiteral("Paste"), Keys(Qt::CTRL | Qt::Key_V), onView([](FileFinderView& v) { v.MenuPaste(); }));
    add(QStringLiteral("Select All"), Keys(Qt::CTRL | Qt::Key_A), onView([](FileFinderView& v) { v.MenuSelectAll(); }));
    add(QStringLiteral("Move to Trash"), Keys(Qt::CTRL | Qt::Key_Backspace),
        onView([](FileFinderView& v) { v.MenuMoveToTrash(); }));
    add(QStringLiteral("Undo Move/Trash"), Keys(Qt::CTRL | Qt::Key_Z), onView([](FileFinderView& v) { v.UndoLastFileOp(); }));
    add(QStringLiteral("Show Context Menu"), Keys(Qt::CTRL | Qt::Key_Return),
        onView([](FileFinderView& v) { v.ActiveOutline()->ShowContextMenuForSelection(); }));
    add(QStringLiteral("Back"), Keys(Qt::CTRL | Qt::Key_BracketLeft),
        onView([](FileFinderView& v) { v.NavBack(v.IsRightActive()); }));
    add(QStringLiteral("Forward"), Keys(Qt::CTRL | Qt::Key_BracketRight),
        onView([](FileFinderView& v) { v.NavForward(v.IsRightActive()); }));
    add(QStringLiteral("Enclosing Folder"), Keys(Qt::CTRL | Qt::Key_Up),
        onView([](FileFinderView& v) { v.GoToParent(v.IsRightActive()); }));
    add(QStringLiteral("Go to Folder…"), Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
        onView([](FileFinderView& v) { v.PromptGoTo(false); }));
    add(QStringLiteral("Go to File…"), Keys(Qt::CTRL | Qt::Key_P), onView([](FileFinderView& v) { v.PromptGoTo(true); }));
    add(QStringLiteral("Switch Pane"), Keys(Qt::Key_Tab), onView([](FileFinderView& v) { v.MenuSwitchPane(); }));
    add(QStringLiteral("Toggle Dual Pane"), none, onView([](FileFinderView& v) { v.ToggleDualPaneInternal(); }));
    add(QStringLiteral("Reset Split Pane Size"), none, [this] { ResetSplitPaneSize(); });

    // The copy and move entries exist only when the view reports a non-empty folder for the other
    // pane.
    const std::optional<QString> other = view ? view->OtherPaneFolder() : std::nullopt;
    if (other && !other->isEmpty()) {
        // When FileName gives an empty name, the title falls back to the whole path, so the quotes
        // are never empty.
        QString name = platform::FileName(*other);
        if (name.isEmpty()) name = *other;
        // With a name of Docs, the titles become Copy Selection to "Docs" and Move Selection to
        // "Docs".
        const QString quoted = u'"' + name + u'"';
        add(QStringLiteral("Copy Selection to ") + quoted, none, onView([](FileFinderView& v) { v.MenuCopyToOtherPane(); }));
        add(QStringLiteral("Move Selection to ") + quoted, none, onView([](FileFinderView& v) { v.MenuMoveToOtherPane(); }));
    }

    add(QStringLiteral("Add/Remove Bookmark"), Keys(Qt::CTRL | Qt::Key_B), [this] { ToggleBookmark(); });
    add(QStringLiteral("Refresh"), Keys(Qt::Key_F5), onView([](FileFinderView& v) { v.MenuRefresh(); }));
    add(QStringLiteral("Create New Folder"), Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
        onView([](FileFinderView& v) { v.CreateNewFolderInternal(v.IsRightActive()); }));
    add(QStringLiteral("Create New File"), Keys(Qt::CTRL | Qt::Key_N),
        onView([](FileFinderView& v) { v.CreateNewFileInternal(v.IsRightActive()); }));
    add(QStringLiteral("Reset Filters"), none, onView([](FileFinderView& v) { v.ResetAllFilters(); }));

    // Check marks describe the active pane as the palette opens.
    const std::set<FileTypeFilter> types = view ? view->ActiveSelectedTypes() : std::set<FileTypeFilter>{};
    const QSet<QString> customs = view ? view->ActiveSelectedCustomTypes() : QSet<QString>{};
    // When All is in the set, All wins: specific types that are also in the set show no mark.
    const bool allSelected = types.count(FileTypeFilter::All) > 0;
    const auto mark = [](bool on) { return on ? kCheck : QString(); };
    const auto typeEntry = [&](const QString& label, FileTypeFilter type) {
        // For example, types {All, Images} marks only the All entry, while {Images} marks only
        // Images.
        add(QStringLiteral("Filter Type: ") + label, mark(type == FileTypeFilter::All ? allSelected : !allSelected && types.count(type)),
            onView([type](FileFinderView& v) { v.OnTypeButtonClicked(type); }));
    };
    typeEntry(Label(FileTypeFilter::All), FileTypeFilter::All);
    // Types hidden in the settings get no entry. All is never hidden here, because it is added
    // before this loop.
    const std::set<FileTypeFilter> hidden = Settings::HiddenTypeFilters();
    for (const FilterOption& option : TypeOptions()) {
        const auto type = FileTypeFilter(option.Value);
        if (!hidden.count(type)) typeEntry(option.Label, type);
    }
    // Custom filters are listed whatever the hidden set holds, and they are marked only while All
    // is not selected.
    for (const CustomTypeFilter& filter : Settings::CustomTypeFilters()) {
        const QString name = filter.Name;
        add(QStringLiteral("Filter Type: ") + name, mark(!allSelected && customs.contains(name)),
            onView([name](FileFinderView& v) { v.OnCustomTypeButtonClicked(name); }));
    }
    // Exactly the option whose value equals the active filter is marked. Without a view, the
    // option with value 0, if there is one, is marked.
    const int date = view ? view->ActiveDateFilter() : 0;
    for (const FilterOption& option : DateOptions()) {
        const int value = option.Value;
        add(QStringLiteral("Date Filter: ") + option.Label, mark(value == date),
            onView([value](FileFinderView& v) { v.SetDateFilter(value); }));
    }
    // Same rule as the date filter: the option matching the active size value, or 0 without a
    // view, is marked.
    const int size = view ? view->ActiveSizeFilter() : 0;
    for (const FilterOption& option : SizeOptions()) {
        const int value = option.Value;
        add(QStringLiteral("Size Filter: ") + option.Label, mark(value == size),
            onView([value](FileFinderView& v) { v.SetSizeFilter(value); }));
    }

    add(QStringLiteral("Expand All Folders"), none, onView([](FileFinderView& v) { v.ExpandAllInternal(v.IsRightActive()); }));
    add(QStringLiteral("Expand All Folders Recursively"), none,
        onView([](FileFinderView& v) { v.ExpandAllRecursiveInternal(v.IsRightActive()); }));
    add(QStringLiteral("Collapse All Folders"), none, onView([](FileFinderView& v) { v.CollapseAllInternal(v.IsRightActive()); }));
    add(QStringLiteral("Show Total Folder Size"), none,
        onView([](FileFinderView& v) { v.ShowFolderSizeInternal(v.IsRightActive()); }));
    add(QStringLiteral("Calculate All Folder Sizes"), none,
        onView([](FileFinderView& v) { v.CalculateAllFolderSizesInternal(v.IsRightActive(), true); }));

    // Each toggle title is chosen from the current setting, so it names what choosing it will do.
    // Turning a setting on changes the next palette's title to the stop or hide wording.
    add(Settings::AlwaysCalculateFolderSizes() ? QStringLiteral("Stop Always Calculating Folder Sizes")
                                               : QStringLiteral("Always Calculate Folder Sizes"),
        none, [this] { ToggleAlwaysCalcFolderSizes(); });
    add(Settings::ShowHiddenFiles() ? QStringLiteral("Hide Hidden Files") : QStringLiteral("Show Hidden Files"),
        Keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Period), [this] { ToggleHiddenFiles(); });
    add(Settings::FoldersFirst() ? QStringLiteral("Turn Off Folders First") : QStringLiteral("Turn On Folders First"), none,
        [this] { ToggleFoldersFirst(); });
    add(Settings::ShowSidebar() ? QStringLiteral("Hide Sidebar") : QStringLiteral("Show Sidebar"),
        Keys(Qt::CTRL | Qt::ALT | Qt::Key_S), [this] { ToggleSidebar(); });

    // Flips whatever the view holds in PreviewImages when the command runs, not when the list is
    // built.
    add(QStringLiteral("Toggle Icon Preview"), none, onView([](FileFinderView& v) { v.SetIconPreview(!v.PreviewImages); }));
    add(QStringLiteral("Toggle Hover Preview"), none, onView([](FileFinderView& v) { v.ToggleHoverPreview(); }));
    add(QStringLiteral("Open in Terminal"), none, onView([](FileFinderView& v) { v.MenuOpenInTerminal(); }));
    add(QStringLiteral("Reveal Current Folder in File Manager"), none,
        onView([](FileFinderView& v) { RevealFolder(v.ActiveFolder()); }));
    add(QStringLiteral("Preferences…"), Keys(Qt::CTRL | Qt::Key_Comma), [this] { ShowPreferences(); });
    return list;
}

// The palette lives in an inner scope, so it is destroyed before the chosen command runs. An empty
// action, meaning nothing was chosen, is skipped.
void AppDelegate::ShowCommandPalette() {
    std::function<void()> action;
    {
        CommandPalette palette(BuildPaletteCommands());
        action = palette.Run();
    }
    if (action) action();
}

// Without a menu bar, nothing else would carry Ctrl+Shift+A, so a window shortcut stands in.
// Without a main window, there is nothing to attach it to.
void AppDelegate::InstallCommandPaletteShortcut() {
    // The menu's "Command Palette…" carries the key when there is a menu bar.
    if (!MainWindow || MenuBar) return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A), MainWindow.data());
    // Fires only while the main window or one of its child widgets is in the active window.
    shortcut->setContext(Qt::WindowShortcut);
    // The shortcut is owned by the main window, and the connection is dropped once this object is
    // destroyed.
    connect(shortcut, &QShortcut::activated, this, [this] { ShowCommandPalette(); });
}
