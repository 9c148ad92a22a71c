// The delegate's answer to new-version notifications: banners at the bottom of the main
// window with the browser view kept above them.
#include "app/AppDelegate.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/NewVersionBannerView.h"
#include "platform/Network.h"
#include "LaunchedApp.h"
#include "LoopbackHttp.h"
#include "TestSupport.h"
#include "platform/Path.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using testsupport::WaitFor;

namespace {

struct Launched {
    AppDelegate app;
    Launched() {
        app.DidFinishLaunching();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(app.MainWindow.data()));
    }
    QList<NewVersionBannerView*> Banners() const {
        return app.MainWindow->findChildren<NewVersionBannerView*>(Qt::FindDirectChildrenOnly);
    }
    // The service raises its notification on a thread of its own.
    void Notify() {
        const auto raise = app.Updater.NewVersionAvailable.Snapshot();
        std::thread([raise] { raise(); }).join();
    }
    QRect View() const { return app.BrowserView->geometry(); }
    void Press(NewVersionBannerView* banner, const char* title) {
        for (QPushButton* b : banner->Buttons)
            if (b->text() == QString::fromLatin1(title)) QTest::mouseClick(b, Qt::LeftButton);
    }
};

TEST(AppDelegateUpdates, NotificationAddsABannerBelowTheBrowserView) {
    Launched l;
    const QRect area = l.app.ContentAreaFrame();
    EXPECT_EQ(l.View(), area);
    l.Notify();
    ASSERT_TRUE(WaitFor([&] { return l.Banners().size() == 1; }));
    NewVersionBannerView* banner = l.Banners()[0];
    // The content area starts below the menu bar.
    const int top = area.y();
    const int windowHeight = l.app.MainWindow->height();
    EXPECT_EQ(banner->geometry(), QRect(0, windowHeight - 38, area.width(), 38));
    EXPECT_TRUE(WaitFor([&] { return l.View() == QRect(0, top, area.width(), area.height() - 38); }));

    // Narrow enough to wrap: the banner grows and the view moves up by as much.
    l.app.MainWindow->resize(600, windowHeight);
    ASSERT_EQ(l.app.MainWindow->width(), 600);
    ASSERT_TRUE(WaitFor([&] { return banner->height() > 38; }));
    EXPECT_EQ(banner->geometry(), QRect(0, windowHeight - banner->height(), 600, banner->height()));
    EXPECT_TRUE(WaitFor([&] { return l.View() == QRect(0, top, 600, area.height() - banner->height()); }));

    // Taller window: the banner stays at the bottom edge.
    l.app.MainWindow->resize(600, windowHeight + 100);
    EXPECT_EQ(banner->geometry().bottom(), windowHeight + 100 - 1);

    l.Press(banner, "Never check for updates");
    EXPECT_TRUE(Settings::NoUpdateReminders());
    EXPECT_TRUE(WaitFor([&] { return l.Banners().isEmpty(); }));
    EXPECT_TRUE(WaitFor([&] { return l.View() == l.app.ContentAreaFrame(); }));
}

TEST(AppDelegateUpdates, EachNotificationAddsABanner) {
    Launched l;
    l.Notify();
    l.Notify();
    ASSERT_TRUE(WaitFor([&] { return l.Banners().size() == 2; }));
    const QRect area = l.app.ContentAreaFrame();
    EXPECT_EQ(l.Banners()[0]->geometry(), l.Banners()[1]->geometry());
    // The last banner is on top.
    EXPECT_EQ(l.app.MainWindow->childAt(area.width() / 2 - 200, area.bottom() - 19), static_cast<QWidget*>(l.Banners()[1]->MessageLabel));

    // Dismissing one leaves the other's strip to it, so it covers nothing of the view.
    l.Press(l.Banners()[1], "Remind me later");
    EXPECT_TRUE(Settings::NextTimeToCheckUpdatesTime().has_value());
    ASSERT_TRUE(WaitFor([&] { return l.Banners().size() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return l.View() == QRect(0, area.y(), area.width(), area.height() - 38); }));
    l.Press(l.Banners()[0], "Remind me later");
    EXPECT_TRUE(WaitFor([&] { return l.Banners().isEmpty() && l.View() == area; }));
}

// The first automatic check runs by itself after launch, once the window is up, and a newer
// version it finds gets its banner.
TEST(AppDelegateUpdates, TheFirstCheckRunsAfterLaunch) {
    std::atomic<int> requests = 0;
    platform::SetHttpResponder([&](const QUrl&) {
        ++requests;
        return std::optional<QByteArray>(R"({"version": "999.0", "url": "https://example.org/download"})");
    });
    Settings::SetNoUpdateReminders(false);
    {
        Launched l;
        EXPECT_TRUE(WaitFor([&] { return requests == 1; }));
        EXPECT_TRUE(WaitFor([&] { return l.Banners().size() == 1; }));
        l.app.Updater.Cancellation.Cancel();
    }
    platform::SetHttpResponder([](const QUrl&) { return std::optional<QByteArray>(); });
}

} // namespace

// "Check for Updates…" chosen four times from the menu while the manifest's server takes the
// requests and never answers: Ctrl+D on a file still duplicates it at once, while the four
// checks are still waiting for their answers.
TEST(AppDelegateUpdates, ChecksWaitingForAnAnswerNeverHoldFileWork) {
    testsupport::TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    Settings::SetNoUpdateReminders(true);
    testsupport::LoopbackHttpServer silent({.body = {}, .silent = true});
    testsupport::ScopedHttpPassThrough through(silent.Origin());
    launched::Launched l(dir("f"));
    QMenuBar* bar = l.app.MenuBar;
    QMenu* menu = launched::MenuTitled(bar, "Corvalume");
    ASSERT_NE(menu, nullptr);
    QAction* check = l("Corvalume", "Check for Updates…");
    ASSERT_NE(check, nullptr);
    for (int i = 0; i < 4; ++i) {
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(check).center());
        ASSERT_TRUE(WaitFor([&] { return !menu->isVisible(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return silent.Connections() == 4; })) << silent.Connections();

    launched::ClickRow(l.View().LeftOutline(), "a.txt");
    l.Press(Qt::Key_D, Qt::ControlModifier);
    // Bounded by the checks' own time-out: the first to give up closes its connection.
    WaitFor([&] { return l.Rows().contains("a copy.txt") || silent.ConnectionClosed(); }, 30000);
    EXPECT_TRUE(l.Rows().contains("a copy.txt"));
    EXPECT_FALSE(silent.ConnectionClosed()) << "the duplicate waited until a check gave up";
    EXPECT_EQ(testsupport::ReadAll(dir("f/a copy.txt")), "a");
}
