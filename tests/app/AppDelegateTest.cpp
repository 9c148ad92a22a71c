// The launch sequence on a real offscreen window: start folder, frame, open requests,
// the resizability guard, sheets ended on quit, the last folder stored at termination.
#include "app/AppDelegate.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"
#include "platform/Volumes.h"
#include "TestSupport.h"
#include "LaunchedApp.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <gtest/gtest.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

QByteArray Url(const QString& path) { return platform::FileUrlBytesFromPath(path); }

void Send(QWidget* w, QEvent::Type type) {
    QEvent e(type);
    QCoreApplication::sendEvent(w, &e);
}

// A screen with room for the 820 x 560 window and the frames stored below.
const testsupport::RequestOffscreenScreen kScreen(1600, 1000);

struct Launched {
    AppDelegate app;
    explicit Launched(const QList<QByteArray>& openedBefore = {}) {
        app.OpenUrls(openedBefore);
        app.DidFinishLaunching();
        // The start folder's rows may be in before the window is active; keys reach it once
        // it is, as they reach a person's window.
        EXPECT_TRUE(QTest::qWaitForWindowActive(app.MainWindow.data()));
    }
    QString Left() { return app.BrowserView->LeftFolder(); }
};

TEST(AppDelegate, StartFolderChoice) {
    TempDir dir;
    const QString pending = dir.MakeDir(QStringLiteral("pending"));
    const QString last = dir.MakeDir(QStringLiteral("last"));
    const QString downloads = dir.MakeDir(QStringLiteral("Downloads"));
    const QString home = dir.Path();
    const QString file = dir.WriteFile(QStringLiteral("file.txt"));
    const QString gone = dir("gone");
    struct Case { std::optional<QString> pending; QString last, downloads, expected; };
    const std::vector<Case> cases = {
        {pending, last, downloads, pending},
        {std::nullopt, last, downloads, last},
        {QString(), last, downloads, last},
        {gone, last, downloads, last},
        {file, gone, downloads, downloads},
        {std::nullopt, QString(), downloads, downloads},
        {std::nullopt, file, gone, home},
        {std::nullopt, QString(), QString(), home},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppDelegate::ChooseStartFolder(c.pending, c.last, c.downloads, home), c.expected)
            << c.pending.value_or("-").toStdString() << " " << c.last.toStdString();
}

TEST(AppDelegate, ResolveOpenFolder) {
    TempDir dir;
    const QString folder = dir.MakeDir(QStringLiteral("a folder"));
    const QString file = dir.WriteFile(QStringLiteral("a folder/x.txt"));
    const QString odd = dir.WriteFileBytes("caf\xe9/y.txt");
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({Url(folder)}), folder);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({Url(file)}), folder);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({"https://example.org/", Url(dir("missing")), Url(odd), Url(folder)}),
              platform::ParentPath(odd));
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({"file://otherhost/etc", "not a url"}), std::nullopt);
    EXPECT_EQ(AppDelegate::ResolveOpenFolder({}), std::nullopt);
}

// First launch: 820 x 560 centred, titled, on the download folder when it exists.
TEST(AppDelegate, FirstLaunchWindowAndStartFolder) {
    const QString downloads = platform::DownloadsFolder();
    ::mkdir(platform::EncodePath(downloads)->c_str(), 0755);
    Launched l;
    auto* w = l.app.MainWindow.data();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Corvalume"));
    EXPECT_EQ(w->size(), QSize(820, 560));
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_EQ(w->geometry().topLeft(), QPoint((screen.width() - 820) / 2, (screen.height() - 560) / 2));
    EXPECT_EQ(l.Left(), downloads);
    EXPECT_EQ(l.app.BrowserView->geometry(), l.app.ContentAreaFrame());
    // The menu bar takes the top of the window; the content is everything below it.
    const int bar = l.app.MenuBar->height();
    EXPECT_GT(bar, 0);
    EXPECT_EQ(l.app.MenuBar->geometry(), QRect(0, 0, 820, bar));
    EXPECT_EQ(l.app.ContentAreaFrame(), QRect(0, bar, 820, 560 - bar));
    ::rmdir(platform::EncodePath(downloads)->c_str());
}

// The last folder wins over Downloads; an open request before launch wins over both.
TEST(AppDelegate, LastFolderAndOpenRequestAtLaunch) {
    TempDir last, opened;
    const QString file = opened.WriteFile(QStringLiteral("doc.txt"));
    Settings::SetLastFolder(last.Path());
    {
        Launched l;
        EXPECT_EQ(l.Left(), last.Path());
    }
    {
        Launched l({Url(last("missing")), Url(file)});
        EXPECT_EQ(l.Left(), opened.Path());
        EXPECT_FALSE(l.app.PendingOpenFolder);
    }
    Settings::SetLastFolder(last("gone"));
    Launched l;
    EXPECT_EQ(l.Left(), platform::HomeFolder());
}

// An open request while running navigates the active pane, with history.
TEST(AppDelegate, OpenRequestWhileRunning) {
    TempDir a, b;
    Settings::SetLastFolder(a.Path());
    Launched l;
    ASSERT_EQ(l.Left(), a.Path());
    l.app.OpenUrls({"https://example.org/", Url(b("nothing-here"))});
    EXPECT_EQ(l.Left(), a.Path());
    l.app.OpenUrls({Url(b.Path())});
    EXPECT_EQ(l.Left(), b.Path());
    EXPECT_EQ(l.app.BrowserView->PaneFor(false).History, (QStringList{a.Path(), b.Path()}));
}

// Something fixes the window's size: the next update makes it resizable again.
TEST(AppDelegate, WindowIsKeptResizable) {
    Launched l;
    auto* w = l.app.MainWindow.data();
    // Fixed at its current size: no resize happens, the next update repairs it.
    w->setFixedSize(w->size());
    ASSERT_EQ(w->minimumSize(), w->maximumSize());
    Send(w, QEvent::UpdateRequest);
    EXPECT_EQ(w->minimumSize(), QSize(480, 320));
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // Fixed at another size: the resize itself repairs it.
    w->setFixedSize(700, 500);
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(w->size(), QSize(700, 500));
    // Within one point of the minimum counts as fixed too.
    w->setMinimumSize(480, 320);
    w->setMaximumSize(QWIDGETSIZE_MAX, 321);
    Send(w, QEvent::WindowActivate);
    EXPECT_EQ(w->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    // A healthy window is left alone.
    w->setMinimumSize(300, 200);
    Send(w, QEvent::UpdateRequest);
    EXPECT_EQ(w->minimumSize(), QSize(300, 200));
}

// The frame is stored under "MainWindow" as it changes and restored at the next launch.
TEST(AppDelegate, WindowFrameIsRememberedUnderMainWindow) {
    {
        Launched l;
        l.app.MainWindow->setGeometry(40, 60, 900, 650);
        ASSERT_TRUE(WaitFor([] { return platform::UserDefaults::Standard().Contains(QStringLiteral("MainWindow")); }));
    }
    Launched again;
    EXPECT_EQ(again.app.MainWindow->geometry(), QRect(40, 60, 900, 650));
}

// Termination stores the left pane's folder, also when the right pane is active.
TEST(AppDelegate, WillTerminateStoresTheLeftFolder) {
    TempDir left, right;
    Settings::SetLastFolder(left.Path());
    Launched l;
    l.app.BrowserView->SetRightFolder(right.Path(), true);
    l.app.BrowserView->DualPane = true;
    l.app.BrowserView->RightPaneActive = true;
    Settings::SetLastFolder(QString());
    l.app.WillTerminate();
    EXPECT_EQ(Settings::LastFolder(), left.Path());
    EXPECT_EQ(Settings::RightFolder(), right.Path());
}

// Runs the application's own event loop, as the program does, with step posted into it.
// Returns the loop's exit code, or -1 when nothing quit it.
int RunApplication(const std::function<void()>& step) {
    QTimer::singleShot(0, qApp, step);
    QTimer fallback;
    fallback.setSingleShot(true);
    QObject::connect(&fallback, &QTimer::timeout, qApp, [] { QCoreApplication::exit(-1); });
    fallback.start(20000);
    return QApplication::exec();
}

// Quit's key reaches the menu bar with a sheet open, wherever the focus is: the sheet ends
// with its cancel and the application quits. So does the window manager's close.
TEST(AppDelegate, QuitWithASheetOpenEndsTheSheetAndQuits) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("a.txt"), "x");
    dir.WriteFile(QStringLiteral("b.txt"), "y");
    Settings::SetLastFolder(dir.Path());
    enum class Via { SheetActive, WindowActive, WindowClosed };
    for (Via via : {Via::SheetActive, Via::WindowActive, Via::WindowClosed}) {
        SCOPED_TRACE(int(via));
        Launched l;
        FileFinderView& view = *l.app.BrowserView;
        ASSERT_TRUE(WaitFor([&] { return view.LeftOutline()->NumberOfRows() == 3; }));
        view.LeftOutline()->SelectRows({1, 2});
        // The sheet waits for a person.
        testsupport::ScopedModalResponder leaveOpen([](QDialog&) { return platform::kModalLeaveOpen; });
        QPointer<QDialog> sheet;
        int completion = -1;
        const int code = RunApplication([&] {
            // Total Size for the two files, through Get Info's key.
            QTest::keyClick(view.LeftOutline(), Qt::Key_I, Qt::ControlModifier);
            ASSERT_EQ(platform::OpenSheets(l.app.MainWindow).size(), 1);
            sheet = platform::OpenSheets(l.app.MainWindow).first();
            QObject::connect(sheet, &QDialog::finished, [&](int c) { completion = c; });
            ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == sheet.data(); }));
            if (via == Via::SheetActive) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Q, Qt::ControlModifier);
            } else if (via == Via::WindowActive) {
                QApplication::setActiveWindow(l.app.MainWindow);
                ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == l.app.MainWindow.data(); }));
                QTest::keyClick(l.app.MainWindow, Qt::Key_Q, Qt::ControlModifier);
            } else {
                l.app.MainWindow->close();
            }
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(completion, platform::kModalCancel);
        EXPECT_TRUE(!sheet || !sheet->isVisible());
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
    }
}

// Ctrl+Q in an application-modal prompt cancels the prompt, then quits: the typed name is
// not applied.
TEST(AppDelegate, QuitKeyInAModalPromptCancelsItThenQuits) {
    TempDir dir;
    const QString file = dir.WriteFile(QStringLiteral("a.txt"), "x");
    Settings::SetLastFolder(dir.Path());
    Launched l;
    FileFinderView& view = *l.app.BrowserView;
    ASSERT_TRUE(WaitFor([&] { return view.LeftOutline()->NumberOfRows() == 2; }));
    view.LeftOutline()->SelectRows({1});
    bool asked = false;
    testsupport::ScopedModalResponder typeThenWait([&](QDialog& d) {
        asked = true;
        if (auto* field = d.findChild<QLineEdit*>()) field->setText(QStringLiteral("renamed.txt"));
        QTimer::singleShot(0, &d, [&d] {
            ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == &d; }));
            QTest::keyClick(&d, Qt::Key_Q, Qt::ControlModifier);
        });
        return platform::kModalLeaveOpen;
    });
    const int code = RunApplication([&] { QTest::keyClick(view.LeftOutline(), Qt::Key_R, Qt::ControlModifier); });
    EXPECT_TRUE(asked);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(platform::Exists(file));
    EXPECT_FALSE(platform::Exists(dir(QStringLiteral("renamed.txt"))));
}

// While a sheet is open its window's content takes no input and the menu bar offers only
// the application menu, and Get Info for Get Info's own sheet; all comes back afterwards.
TEST(AppDelegate, SheetBlocksTheContentButNotTheMenuBar) {
    TempDir dir;
    dir.WriteFile(QStringLiteral("a.txt"), "x");
    dir.WriteFile(QStringLiteral("b.txt"), "y");
    Settings::SetLastFolder(dir.Path());
    Launched l;
    FileFinderView& view = *l.app.BrowserView;
    auto* outline = view.LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return outline->NumberOfRows() == 3; }));
    QMenuBar* bar = l.app.MenuBar;
    int otherPrompts = 0;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        if (d.windowTitle() == QStringLiteral("Total Size") || d.windowTitle().endsWith(QStringLiteral(" Info")))
            return platform::kModalLeaveOpen;
        ++otherPrompts;
        return platform::kModalCancel;
    });
    const auto enabled = [&](const char* menu, const char* title) { return launched::Item(bar, menu, title)->isEnabled(); };

    for (const bool info : {false, true}) {
        SCOPED_TRACE(info ? "Get Info" : "Total Size");
        outline->SelectRows(info ? std::vector<int>{1} : std::vector<int>{1, 2});
        view.InfoReopenBlockedUntil = 0;
        QApplication::setActiveWindow(l.app.MainWindow);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == l.app.MainWindow.data(); }));
        outline->setFocus();
        QTest::keyClick(outline, Qt::Key_I, Qt::ControlModifier);
        ASSERT_EQ(platform::OpenSheets(l.app.MainWindow).size(), 1);
        QDialog* sheet = platform::OpenSheets(l.app.MainWindow).first();

        EXPECT_TRUE(enabled("Corvalume", "Quit Corvalume"));
        EXPECT_TRUE(enabled("Corvalume", "About Corvalume"));
        EXPECT_TRUE(enabled("Corvalume", "Preferences…"));
        EXPECT_FALSE(enabled("Corvalume", "Hide Others"));
        EXPECT_EQ(enabled("File", "Get Info"), info);
        for (const auto& [menu, title] : {std::pair{"File", "New File"}, {"File", "Rename…"}, {"Edit", "Select All"},
                                          {"View", "Show Hidden Files"}, {"Go", "Go to Folder…"}, {"Window", "Minimize"}})
            EXPECT_FALSE(enabled(menu, title)) << title;

        // A click on a menu's title still opens it (File only where Get Info keeps it; the
        // application menu always); Escape closes it and the sheet stays.
        QMenu* menu = launched::MenuTitled(bar, info ? QStringLiteral("File") : QStringLiteral("Corvalume"));
        ASSERT_NE(menu, nullptr);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        EXPECT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(WaitFor([&] { return !menu->isVisible(); }));
        EXPECT_TRUE(sheet->isVisible());

        // Keys and clicks on the content do nothing; its own shortcuts neither.
        QApplication::setActiveWindow(l.app.MainWindow);
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == l.app.MainWindow.data(); }));
        const std::vector<int> before = outline->SelectedRows();
        QTest::keyClick(outline, Qt::Key_Down);
        QTest::keyClick(outline, Qt::Key_A, Qt::ControlModifier);
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, outline->visualRect(outline->model()->index(0, 1)).center());
        QTest::keyClick(l.app.MainWindow, Qt::Key_G, Qt::ControlModifier);
        QTest::keyClick(l.app.MainWindow, Qt::Key_N, Qt::ControlModifier);
        EXPECT_EQ(outline->SelectedRows(), before);
        EXPECT_EQ(otherPrompts, 0);
        EXPECT_TRUE(sheet->isVisible());
        // A click on the content brings the sheet forward.
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == sheet; }));

        QTest::keyClick(sheet, Qt::Key_Escape);
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
        EXPECT_TRUE(enabled("File", "New File"));
        EXPECT_TRUE(enabled("File", "Get Info"));
        EXPECT_TRUE(enabled("Window", "Minimize"));
        EXPECT_FALSE(enabled("Corvalume", "Hide Others"));
    }
}

} // namespace
