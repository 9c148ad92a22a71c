// The path bar on a shown window: back and forward with their held-down menus, the
// breadcrumbs and "Browse…".
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMenu>
#include <QPushButton>

#include "Services/Settings.h"
#include "UI/FileFinderView/NavHistoryButton.h"
#include "WindowFixture.h"
#include "platform/Path.h"
#include "platform/Volumes.h"

using Nav = FileFinderView::NavHistoryButton;
using windowtest::WindowedView;

namespace {

struct Bar {
    std::vector<Nav*> nav;            // back, forward per group, left to right
    std::vector<QPushButton*> crumbs; // segment buttons, left to right
    QStringList texts;                // every label and segment, left to right
};

// Collects the path bar's visible direct children sorted by x, so with two panes both groups merge
// into one left-to-right list. Each widget goes into at most one bucket because the nav test comes
// first. Push buttons land in both crumbs and texts, while other tool buttons, apart from
// "Browse…", add only their text. That is why texts interleaves the "/" and "…" labels with the
// segment titles. Widgets of any other type are skipped.
Bar ReadBar(FileFinderView& v) {
    Bar bar;
    QList<QWidget*> items;
    for (QWidget* w : v.PathBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->isVisible()) items << w;
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* w : items) {
        if (auto* n = dynamic_cast<Nav*>(w)) bar.nav.push_back(n);
        else if (auto* p = qobject_cast<QPushButton*>(w)) bar.crumbs.push_back(p), bar.texts << p->text();
        else if (auto* t = qobject_cast<QToolButton*>(w); t && t->text() != "Browse…") bar.texts << t->text();
    }
    return bar;
}

// Presses without releasing, then polls for up to 2000 ms until a QMenu is the active popup, and
// returns null if none appears. The caller must close the menu and release the button itself.
QMenu* HoldFor(Nav* button) {
    QTest::mousePress(button, Qt::LeftButton);
    QMenu* menu = nullptr;
    testsupport::WaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 2000);
    return menu;
}

QStringList Titles(QMenu* menu) {
    QStringList t;
    for (QAction* a : menu->actions()) t << a->text();
    return t;
}

TEST(HistoryView, BreadcrumbsFromHome) {
    const QString home = platform::HomeFolder();
    testsupport::TempDir scratch;
    const QString reports = platform::JoinPath(home, "Documents/Reports");
    // The folders are made under the real home folder so the first segment reads "~".
    ASSERT_EQ(std::system(("mkdir -p '" + reports.toStdString() + "'").c_str()), 0);
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(reports, true);
    Bar bar = ReadBar(v);
    EXPECT_EQ(bar.texts, (QStringList{"~", "/", "Documents", "/", "Reports"}));
    ASSERT_EQ(bar.crumbs.size(), 3u);
    EXPECT_TRUE(bar.crumbs[0]->isEnabled());
    // The last segment names the current folder: it is bold and disabled, while earlier segments
    // stay clickable.
    EXPECT_FALSE(bar.crumbs[2]->isEnabled());
    EXPECT_TRUE(bar.crumbs[2]->font().bold());
    // The first crumb sits 196 points into the window, plus the 128 that the fitting places before
    // the first segment.
    EXPECT_EQ(w.FrameOf(bar.crumbs[0]).x, 196 + 128);
    // A segment loads its folder with history.
    QTest::mouseClick(bar.crumbs[0], Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), home);
    EXPECT_EQ(v.PaneFor(false).History, (QStringList{reports, home}));
    // At home the path is one segment, so only "~" is shown.
    EXPECT_EQ(ReadBar(v).texts, (QStringList{"~"}));

    v.SetFolder("/", true);
    bar = ReadBar(v);
    EXPECT_EQ(bar.texts, (QStringList{"/"}));
    EXPECT_FALSE(bar.crumbs[0]->isEnabled());
}

// With the home folder at the root, the root still reads "/" and its folders hang below it.
TEST(HistoryView, RootReadsSlashWhenHomeIsTheRoot) {
    // HOME is restored right after both bars are read, before any check runs.
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("HOME", "/");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder("/", true);
    const Bar root = ReadBar(v);
    v.SetFolder("/usr", true);
    const Bar usr = ReadBar(v);
    qputenv("HOME", savedHome);
    EXPECT_EQ(root.texts, (QStringList{"/"}));
    EXPECT_EQ(usr.texts, (QStringList{"/", "/", "usr"}));
}

TEST(HistoryView, NarrowPaneDropsSegmentsFromTheLeft) {
    const QString deep = platform::JoinPath(platform::HomeFolder(), "Documents/Reports/2024/Q1");
    ASSERT_EQ(std::system(("mkdir -p '" + deep.toStdString() + "'").c_str()), 0);
    // With the sidebar hidden, the 300-wide window yields the same crumbs as FitBreadcrumbs at
    // width 300.
    Settings::SetShowSidebar(false);
    WindowedView w(300, 400);
    w.view->SetFolder(deep, true);
    EXPECT_EQ(ReadBar(*w.view).texts, (QStringList{"…", "/", "Reports", "/", "2024", "/", "Q1"}));
}

TEST(HistoryView, BackAndForwardClicks) {
    testsupport::TempDir dir;
    const QString a = dir.MakeDir("A"), b = dir.MakeDir("B");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(a, true);
    Bar bar = ReadBar(v);
    // A single pane has one back/forward pair, and both are disabled while the history holds only
    // one entry.
    ASSERT_EQ(bar.nav.size(), 2u);
    EXPECT_FALSE(bar.nav[0]->isEnabled());
    EXPECT_FALSE(bar.nav[1]->isEnabled());
    EXPECT_EQ(bar.nav[0]->toolTip(), "Back");
    EXPECT_EQ(bar.nav[1]->toolTip(), "Forward");
    // Held down while disabled: no menu, and the click does nothing.
    QTest::mousePress(bar.nav[0], Qt::LeftButton);
    QTest::qWait(50);
    // A press on a disabled button starts no hold timer, so no menu can follow.
    EXPECT_EQ(bar.nav[0]->HoldTimer, nullptr);
    QTest::mouseRelease(bar.nav[0], Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), a);

    v.SetFolder(b, true);
    bar = ReadBar(v);
    EXPECT_TRUE(bar.nav[0]->isEnabled());
    QTest::mouseClick(bar.nav[0], Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), a);
    // Going back only moves the index; the history keeps both entries, so forward becomes enabled.
    EXPECT_EQ(v.PaneFor(false).HistoryIndex, 0);
    EXPECT_EQ(v.PaneFor(false).History, (QStringList{a, b}));
    bar = ReadBar(v);
    EXPECT_FALSE(bar.nav[0]->isEnabled());
    EXPECT_TRUE(bar.nav[1]->isEnabled());
    QTest::mouseClick(bar.nav[1], Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), b);
}

TEST(HistoryView, HoldingShowsTheHistoryMenuInsteadOfClicking) {
    // Scaled timings keep the wait before the held-down menu short.
    testsupport::ScopedTimingScale fast(0.05);
    const QString home = platform::HomeFolder();
    testsupport::TempDir dir;
    const QString a = dir.MakeDir("A"), b = dir.MakeDir("B"), c = dir.MakeDir("C");
    const QString projects = platform::JoinPath(home, "Projects");
    ASSERT_EQ(std::system(("mkdir -p '" + projects.toStdString() + "'").c_str()), 0);
    WindowedView w;
    FileFinderView& v = *w.view;
    // History becomes projects, a, b, c at index 3, and two backs leave index 1 on a.
    for (const QString& f : {projects, a, b, c}) v.SetFolder(f, true);
    v.NavBack(false);
    v.NavBack(false);
    EXPECT_EQ(v.LeftFolder(), a);

    Bar bar = ReadBar(v);
    QMenu* menu = HoldFor(bar.nav[1]);
    ASSERT_NE(menu, nullptr);
    // The forward menu lists the nearest entry first. Triggering its second action jumps straight
    // to c without changing the history.
    EXPECT_EQ(Titles(menu), (QStringList{b, c}));
    EXPECT_TRUE(bar.nav[1]->MenuShown);
    menu->actions()[1]->trigger();
    menu->close();
    QTest::mouseRelease(bar.nav[1], Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), c);
    EXPECT_EQ(v.PaneFor(false).History, (QStringList{projects, a, b, c}));
    EXPECT_EQ(v.PaneFor(false).HistoryIndex, 3);

    bar = ReadBar(v);
    menu = HoldFor(bar.nav[0]);
    ASSERT_NE(menu, nullptr);
    // The back menu runs from the nearest entry outwards, with the home prefix shortened to "~".
    EXPECT_EQ(Titles(menu), (QStringList{b, a, "~/Projects"}));
    menu->close();
    QTest::mouseRelease(bar.nav[0], Qt::LeftButton);
    // The long press never also goes back.
    EXPECT_EQ(v.LeftFolder(), c);
}

TEST(HistoryView, BreadcrumbOfTheInactivePaneActivatesIt) {
    testsupport::TempDir dir;
    const QString left = dir.MakeDir("L/inner"), right = dir.MakeDir("R/inner");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(left, true);
    // Dual pane mode adds a second group, which is why four nav buttons appear, and the left pane
    // stays active after SetRightFolder.
    v.DualPaneButton->click();
    v.SetRightFolder(right, true);
    EXPECT_FALSE(v.IsRightActive());
    Bar bar = ReadBar(v);
    ASSERT_EQ(bar.nav.size(), 4u);
    // The right group's segment for R sits before its last segment.
    QPushButton* rSegment = nullptr;
    for (QPushButton* p : bar.crumbs)
        if (p->text() == "R") rSegment = p;
    ASSERT_NE(rSegment, nullptr);
    // The right group begins past 196 + 402 + 1, and its first segment starts a further 128 in.
    EXPECT_GE(w.FrameOf(rSegment).x, 196 + 402 + 1 + 128);
    QTest::mouseClick(rSegment, Qt::LeftButton);
    EXPECT_TRUE(v.IsRightActive());
    // Clicking a segment in the inactive pane activates that pane and loads the parent folder R
    // there, leaving the left pane untouched.
    EXPECT_EQ(v.RightFolder(), dir("R"));
    EXPECT_EQ(v.LeftFolder(), left);
    EXPECT_TRUE(v.RightAccentBar->isVisible());
}

TEST(HistoryView, BrowseChoosesAFolderForThePane) {
    testsupport::TempDir dir;
    const QString start = dir.MakeDir("start"), target = dir.MakeDir("target");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(start, true);
    // Browse is found by its visible text among all tool buttons in the path bar.
    QToolButton* browse = nullptr;
    for (QToolButton* t : v.PathBar->findChildren<QToolButton*>())
        if (t->isVisible() && t->text() == "Browse…") browse = t;
    ASSERT_NE(browse, nullptr);

    QString title, shownDirectory;
    {
        // Returning 0 rejects the dialog after recording its title and starting folder. The block
        // ends this responder before the next one is installed.
        testsupport::ScopedModalResponder cancel([&](QDialog& d) {
            auto& chooser = dynamic_cast<QFileDialog&>(d);
            title = chooser.windowTitle();
            shownDirectory = chooser.directory().absolutePath();
            return 0;
        });
        QTest::mouseClick(browse, Qt::LeftButton);
    }
    EXPECT_EQ(title, "Choose Folder");
    EXPECT_EQ(shownDirectory, start);
    EXPECT_EQ(v.LeftFolder(), start);

    // Returning 1 accepts the chooser after pointing it at target. The pane then loads target and
    // appends it to its history.
    testsupport::ScopedModalResponder choose([&](QDialog& d) {
        // Opened into the folder and confirmed there.
        dynamic_cast<QFileDialog&>(d).setDirectory(target);
        return 1;
    });
    QTest::mouseClick(browse, Qt::LeftButton);
    EXPECT_EQ(v.LeftFolder(), target);
    EXPECT_EQ(v.PaneFor(false).History, (QStringList{start, target}));
}

} // namespace
