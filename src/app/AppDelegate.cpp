#include "app/AppDelegate.h"

#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/ScreenFit.h"
#include "platform/Timing.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate() {
    platform::SetQuitHandler({});
    if (MainWindow) delete MainWindow.data();
    if (MenuBar) delete MenuBar.data(); // never placed in a window
}

void AppDelegate::DidFinishLaunching() {
    SetupMenu([this] { CheckForUpdates(); });
    // Ctrl+Q in an application-modal prompt cancels it, then quits.
    platform::SetQuitHandler([this] { QuitApp(); });
    // No main screen: centre on a 1280 x 800 area.
    int W = 1280, H = 800;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        W = screen->geometry().width();
        H = screen->geometry().height();
    }
    auto* window = new Window(this);
    MainWindow = window;
    if (MenuBar) window->layout()->setMenuBar(MenuBar);
    window->addActions(WindowActions);
    // Symmetric, so the flip to top-left coordinates leaves y as it is.
    window->setGeometry((W - kWindowWidth) / 2, (H - kWindowHeight) / 2, kWindowWidth, kWindowHeight);
    if (const auto saved = platform::UserDefaults::Standard().Bytes(QString::fromLatin1(kFrameAutosaveName)))
        window->restoreGeometry(*saved);
    window->winId();  // the frame's margins are known once the native window exists
    // A large scale factor or a stored frame from a bigger screen would put the title bar out
    // of reach; every window after this one is kept inside the screen as it is shown.
    platform::FitFrameIntoScreen(window);
    platform::KeepWindowsOnScreen();
    window->setWindowTitle(QStringLiteral("Corvalume"));

    WindowDelegate = new MainWindowDelegate(this);
    window->installEventFilter(WindowDelegate);
    EnsureWindowResizable(QStringLiteral("launch"));

    auto* view = new FileFinderView(window);
    window->layout()->addWidget(view);
    BrowserView = view;
    InstallCommandPaletteShortcut();

    const QString start = ChooseStartFolder(PendingOpenFolder, Settings::LastFolder(), platform::DownloadsFolder(),
                                            platform::HomeFolder());
    PendingOpenFolder.reset();
    view->ApplySavedFilters();
    view->SetFolder(start, true);
    if (Settings::DualPane()) view->RestoreDualPane();
    SetupNewVersionBanner();
    // The first check loads the network code, which the window need not wait for: it starts
    // a moment after launch, once the window shows its folder.
    QTimer::singleShot(platform::timing::Duration(kFirstUpdateCheckDelay), this, [this] { Updater.Start(); });

    window->show();
    // The start folder is usually read by now: its rows go in before the first paint, which
    // the window system may ask for before the scan's own completion would come.
    view->InstallFinishedScans();
    BringToFront();
}

QString AppDelegate::ChooseStartFolder(const std::optional<QString>& pending, const QString& lastFolder,
                                       const QString& downloads, const QString& home) {
    if (pending && !pending->isEmpty() && platform::IsDirectory(*pending)) return *pending;
    if (!lastFolder.isEmpty() && platform::IsDirectory(lastFolder)) return lastFolder;
    if (!downloads.isEmpty() && platform::IsDirectory(downloads)) return downloads;
    return home;
}

bool AppDelegate::ApplicationShouldHandleReopen(bool) {
    if (MainWindow) BringToFront();
    return true;
}

std::optional<QString> AppDelegate::ResolveOpenFolder(const QList<QByteArray>& urls) {
    for (const QByteArray& url : urls) {
        // A request may come straight to the socket, past the sending side's normalising.
        const std::optional<QString> path = platform::NormalPathFromFileUrl(url);
        if (!path || path->isEmpty()) continue;
        const auto status = platform::Stat(*path);
        if (!status) continue;
        return status->isDir ? *path : platform::ParentPath(*path);
    }
    return std::nullopt;
}

void AppDelegate::OpenUrls(const QList<QByteArray>& urls) {
    const std::optional<QString> folder = ResolveOpenFolder(urls);
    if (!folder) return;
    if (!BrowserView) {
        PendingOpenFolder = folder; // a later request replaces an earlier one
        return;
    }
    BrowserView->NavigateToFolder(*folder);
    BringToFront();
}

QRect AppDelegate::ContentAreaFrame() const {
    if (!MainWindow) return {};
    // The menu bar takes the top of the window, as the window's layout places it.
    int top = 0;
    if (MenuBar && MenuBar->parentWidget() == MainWindow && !MenuBar->isHidden()) {
        top = MenuBar->heightForWidth(MainWindow->width());
        if (top < 0) top = MenuBar->sizeHint().height();
    }
    return QRect(0, top, MainWindow->width(), MainWindow->height() - top - int(TitlebarHeight));
}

void AppDelegate::EnsureWindowResizable(const QString& reason) {
    Window* w = MainWindow.data();
    if (!w) return;
    // Runs on every window update: the healthy case is a few property reads.
    const QSize min = w->minimumSize(), max = w->maximumSize();
    const bool fixedHint = w->windowFlags().testFlag(Qt::MSWindowsFixedSizeDialogHint);
    if (!fixedHint && max.height() > min.height() + 1 && max.width() > min.width() + 1) return;
    platform::Log(QStringLiteral("Main window made resizable again (%1)").arg(reason));
    if (fixedHint) {
        // Changing window flags hides a shown window; show it again.
        const bool visible = w->isVisible();
        w->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, false);
        if (visible) w->show();
    }
    w->setMinimumSize(kMinWindowWidth, kMinWindowHeight);
    w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void AppDelegate::WillTerminate() {
    if (terminated_) return;
    terminated_ = true;
    // Only the left pane: the right pane's folder was stored whenever it changed.
    if (BrowserView) Settings::SetLastFolder(BrowserView->LeftFolder());
    SaveWindowFrame();
}

void AppDelegate::QuitApp() {
    platform::EndOpenSheets();
    // Leaves every event loop, modal ones included; WillTerminate runs on the way out.
    if (ApplicationShouldTerminate()) QCoreApplication::exit(0);
}

void AppDelegate::BringToFront() {
    if (!MainWindow) return;
    if (MainWindow->isMinimized()) MainWindow->showNormal();
    MainWindow->raise();
    MainWindow->activateWindow();
}

void AppDelegate::SaveWindowFrame() {
    frameSaveQueued_ = false;
    if (MainWindow) platform::UserDefaults::Standard().SetBytes(QString::fromLatin1(kFrameAutosaveName), MainWindow->saveGeometry());
}

void AppDelegate::ScheduleFrameSave() {
    // One write per burst of moves and resizes (a drag sends many).
    if (frameSaveQueued_) return;
    frameSaveQueued_ = true;
    platform::PostToMain(this, [this] {
        if (frameSaveQueued_) SaveWindowFrame();
    });
}

AppDelegate::Window::Window(AppDelegate* owner) : QWidget(nullptr), owner_(owner) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppDelegate::Window::closeEvent(QCloseEvent* event) {
    // The window manager's close quits, as closing the last window does, sheets or not.
    event->accept();
    owner_->QuitApp();
}

void AppDelegate::Window::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (isVisible()) owner_->ScheduleFrameSave();
}

void AppDelegate::Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) owner_->ScheduleFrameSave();
}

bool AppDelegate::MainWindowDelegate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::UpdateRequest: Owner->EnsureWindowResizable(QStringLiteral("update")); break;
    case QEvent::Resize: Owner->EnsureWindowResizable(QStringLiteral("resize")); break;
    case QEvent::WindowActivate: Owner->EnsureWindowResizable(QStringLiteral("becomeKey")); break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
