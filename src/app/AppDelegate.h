#pragma once
// The application delegate: builds the main window and the browser view at launch, picks
// the start folder, follows open requests, keeps the window resizable, and stores the last
// folder when the application terminates.
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "UI/CommandPalette.h"

#include "Services/UpdateService.h"

class FileFinderView;
class PreferencesWindowController;
class QAction;
class QMenu;
class QMenuBar;

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Seconds from launch to the first automatic update check.
    static constexpr double kFirstUpdateCheckDelay = 1.0;
    class MainWindowDelegate;
    class Window;

    AppDelegate();
    ~AppDelegate() override;

    QPointer<Window> MainWindow;
    QPointer<FileFinderView> BrowserView;
    MainWindowDelegate* WindowDelegate = nullptr;
    std::optional<QString> PendingOpenFolder;
    // There is no title bar over the content on this platform.
    float TitlebarHeight = 0;

    // The launch sequence; runs once the event loop has started.
    void DidFinishLaunching();
    bool ApplicationShouldHandleReopen(bool hasVisibleWindows);
    // Open requests as encoded URLs (command line, or handed over by a second launch).
    void OpenUrls(const QList<QByteArray>& urls);
    static std::optional<QString> ResolveOpenFolder(const QList<QByteArray>& urls);
    QRect ContentAreaFrame() const;
    void EnsureWindowResizable(const QString& reason);
    bool ApplicationShouldTerminate() { return true; } // never asks
    void WillTerminate();
    // The Quit command: ends open sheets with cancel, then terminates at once.
    void QuitApp();
    bool ApplicationShouldTerminateAfterLastWindowClosed() const { return true; }

    // --- Update check (AppDelegateUpdates.cpp)
    UpdateService Updater;
    // The menu's "Check for Updates…".
    void CheckForUpdates() { Updater.CheckNow(); }
    // Answers each new-version notification with a banner; called once before Start().
    void SetupNewVersionBanner();
    void ShowNewVersionBanner();
    void PlaceBrowserViewAboveBanner(int bannerHeight);

    // --- Preferences window (AppDelegatePreferences.cpp)
    // Created on first use and kept.
    QPointer<PreferencesWindowController> Preferences;
    void ShowPreferences();

    // The start folder: an open request, else the last folder, else the download folder,
    // else home; each only when it is an existing folder.
    static QString ChooseStartFolder(const std::optional<QString>& pending, const QString& lastFolder,
                                     const QString& downloads, const QString& home);

    // --- Main menu and view toggles (MainMenu.cpp)
    class BookmarksMenuDelegate;
    // Built once before the window exists; the window takes it when it is made.
    QPointer<QMenuBar> MenuBar;
    QMenu* BookmarksMenu = nullptr;
    QAction* AddBookmarkItem = nullptr;
    QAction* FoldersFirstItem = nullptr;
    QAction* HiddenFilesItem = nullptr;
    QAction* SidebarItem = nullptr;
    QAction* AlwaysCalcFolderSizesItem = nullptr;
    BookmarksMenuDelegate* BookmarksDelegate = nullptr;
    // "Check for Updates…" is listed only when a callback is given.
    void SetupMenu(std::function<void()> checkForUpdates = {});
    void ShowAboutPanel();
    void VisitProductWebsite();
    void RevealCurrentFolder();
    // While the window has a sheet the menus offer only the application menu, and Get Info
    // when the sheet is Get Info's; everything else is disabled until the sheet ends.
    void UpdateMenusForSheets();
    QAction* GetInfoItem = nullptr;
    // Keys without a menu item of their own (F5); the window takes them when it is made.
    QList<QAction*> WindowActions;
    // The menu's text for a bookmarked folder: a leading home path becomes "~".
    static QString BookmarkTitle(const QString& path, const QString& home);

    // The main window's frame is kept in the settings under this name.
    static constexpr const char* kFrameAutosaveName = "MainWindow";
    static constexpr int kWindowWidth = 820;
    static constexpr int kWindowHeight = 560;
    static constexpr int kMinWindowWidth = 480;
    static constexpr int kMinWindowHeight = 320;

    // --- Command palette (PaletteCommands.cpp) ---------------------------------------
    // The filter choices the palette offers: the filter bar's labels with their enum values.
    struct FilterOption {
        QString Label;
        int Value;
    };
    static const std::vector<FilterOption>& TypeOptions();  // every kind but All
    static const std::vector<FilterOption>& DateOptions();
    static const std::vector<FilterOption>& SizeOptions();
    // Built afresh at each opening, so titles and check marks show the state of that moment.
    std::vector<CommandPalette::Command> BuildPaletteCommands();
    // Runs the palette; the chosen command runs once the palette has closed.
    void ShowCommandPalette();
    // Ctrl+Shift+A on the main window opens the palette.
    void InstallCommandPaletteShortcut();

    // --- View toggles shared by the menu and the palette (ViewToggles.cpp) ------------
    void ToggleFoldersFirst();
    void ToggleHiddenFiles();
    void ToggleSidebar();
    void ToggleAlwaysCalcFolderSizes();
    // Adds the active folder to the bookmarks, or removes its first occurrence.
    void ToggleBookmark();
    void ResetSplitPaneSize();
    // Shows the folder selected in the desktop's file manager; nothing when it is no folder.
    static void RevealFolder(const QString& folder);

private:
    void BringToFront();
    void SaveWindowFrame();
    void ScheduleFrameSave();
    QList<QPointer<QAction>> sheetDisabled_;
    bool frameSaveQueued_ = false;
    bool terminated_ = false;
    friend class Window;
};

// The main window: the browser view fills it.
class AppDelegate::Window : public QWidget {
    Q_OBJECT
public:
    explicit Window(AppDelegate* owner);
protected:
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
private:
    AppDelegate* owner_;
};

// Keeps the main window resizable whenever it updates, resizes or becomes active.
class AppDelegate::MainWindowDelegate : public QObject {
    Q_OBJECT
public:
    explicit MainWindowDelegate(AppDelegate* owner) : QObject(owner), Owner(owner) {}
    AppDelegate* const Owner;
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
