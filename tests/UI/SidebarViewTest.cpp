#include "UI/SidebarView.h"
#include "Services/Settings.h"
#include "platform/Path.h"
#include "TestSupport.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::TempDir;
using testsupport::WaitFor;

static testsupport::RequestPrivateMountNamespace kNs;

namespace {

std::string B(const QString& p) { return *platform::EncodePath(p); }

QStringList Titles(const SidebarView& s) {
    QStringList out;
    for (const auto& r : s.Rows()) out << (r.IsHeader ? QStringLiteral("#") + r.Title : r.Title);
    return out;
}

bool HasLocations(const SidebarView& s) { return Titles(s).contains(QStringLiteral("#Locations")); }

int RowOf(const SidebarView& s, const QString& path) {
    for (int i = 0; i < s.Rows().size(); ++i)
        if (!s.Rows()[i].IsHeader && s.Rows()[i].Path == path) return i;
    return -1;
}

struct Shown {
    QStringList opened;
    SidebarView view{[this](const QString& p) { opened << p; }};
    Shown() {
        view.resize(196, 500);
        view.show();
    }
};

// At once: bookmarks from the settings alone, generic icons, no volumes. Then the real
// rows: missing bookmark folders gone, named icons, "Locations" with the boot volume.
TEST(SidebarView, QuickRowsThenCheckedRowsWithVolumes) {
    TempDir dir;
    const QString projects = dir.MakeDir(QStringLiteral("Projects"));
    Settings::SetBookmarks({projects + QStringLiteral("/"), dir("gone"), QStringLiteral("/")});
    Shown s;
    EXPECT_EQ(Titles(s.view), (QStringList{"#Bookmarks", "Home", "Projects", "gone", "/"}));
    for (const auto& r : s.view.Rows())
        if (!r.IsHeader) {
            EXPECT_FALSE(r.Icon.isNull());
        }
    EXPECT_EQ(s.view.Rows()[2].Path, projects + QStringLiteral("/"));

    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    const QStringList titles = Titles(s.view);
    EXPECT_EQ(titles.mid(0, 6), (QStringList{"#Bookmarks", "Home", "Projects", "/", "#Locations", "/"}));
    for (const auto& r : s.view.Rows()) {
        if (r.IsHeader) continue;
        EXPECT_FALSE(r.Icon.isNull()) << r.Title.toStdString();
        EXPECT_FALSE(r.IconNames.isEmpty());
    }
    const int boot = titles.indexOf(QStringLiteral("#Locations")) + 1;
    EXPECT_EQ(s.view.Rows()[boot].Path, QStringLiteral("/"));
    EXPECT_FALSE(s.view.Rows()[boot].IsEjectable);
}

TEST(SidebarView, PlaceTitles) {
    const std::vector<std::pair<QString, QString>> cases = {
        {"/", "/"}, {"/home/me/Projects/", "Projects"}, {"/home/me/Projects", "Projects"},
        {"//", "//"}, {"relative", "relative"}, {"/a//", "a"},
    };
    for (const auto& [path, title] : cases) EXPECT_EQ(SidebarView::PlaceTitle(path), title) << path.toStdString();
}

TEST(SidebarView, EmptyVolumeListHasNoLocationsHeader) {
    EXPECT_TRUE(SidebarView::BuildVolumeRows({}).isEmpty());
    const auto rows = SidebarView::BuildBookmarkRows(false, QStringLiteral("/nonexistent-home"), {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_TRUE(rows[0].IsHeader);
}

// A result of an overtaken reload is dropped, whichever finishes first.
TEST(SidebarView, OlderBackgroundResultNeverReplacesNewer) {
    TempDir dir;
    Shown s;
    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    const int older = s.view.Generation();
    Settings::SetBookmarks({dir.Path()});
    s.view.Reload();
    EXPECT_EQ(s.view.Generation(), older + 1);
    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    const QStringList newest = Titles(s.view);
    EXPECT_TRUE(newest.contains(platform::FileName(dir.Path())));

    SidebarView::Row stale;
    stale.Title = QStringLiteral("stale");
    stale.Path = QStringLiteral("/");
    s.view.ApplyBackgroundRows(older, {stale});
    EXPECT_EQ(Titles(s.view), newest);
}

// A click opens the place and leaves nothing selected; a header does nothing.
TEST(SidebarView, ClickingOpensPlacesOnly) {
    TempDir dir;
    Settings::SetBookmarks({dir.Path()});
    Shown s;
    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    auto* table = s.view.Table();
    auto click = [&](int row) {
        const QRect r = table->visualRect(table->model()->index(row, 0));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
    };
    click(0);
    EXPECT_TRUE(s.opened.isEmpty());
    const int row = RowOf(s.view, dir.Path());
    ASSERT_GT(row, 0);
    // Other buttons open nothing (the right one is the Eject menu's).
    for (const Qt::MouseButton other : {Qt::RightButton, Qt::MiddleButton}) {
        const QPoint at = table->visualRect(table->model()->index(row, 0)).center();
        QTest::mouseClick(table->viewport(), other, {}, at);
        QTest::mouseDClick(table->viewport(), other, {}, at);
    }
    EXPECT_TRUE(s.opened.isEmpty());
    click(row);
    EXPECT_EQ(s.opened, QStringList{dir.Path()});
    EXPECT_FALSE(table->selectionModel()->hasSelection());
    click(row);
    EXPECT_EQ(s.opened.size(), 2);
    EXPECT_EQ(s.view.GetRowHeight(0), 18);
    EXPECT_EQ(s.view.GetRowHeight(row), 24);
    EXPECT_EQ(table->rowHeight(0), 19);
    EXPECT_EQ(table->rowHeight(row), 25);
}

// Only ejectable volumes get a menu: not the boot volume, headers, bookmarks or empty space.
TEST(SidebarView, OnlyEjectableRowsGetAMenu) {
    Shown s;
    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    const int boot = Titles(s.view).indexOf(QStringLiteral("#Locations")) + 1;
    EXPECT_EQ(s.view.MenuForRow(boot), nullptr);
    EXPECT_EQ(s.view.MenuForRow(0), nullptr);
    EXPECT_EQ(s.view.MenuForRow(1), nullptr);
    EXPECT_EQ(s.view.MenuForRow(-1), nullptr);
    EXPECT_EQ(s.view.MenuForRow(int(s.view.Rows().size())), nullptr);
}

// A volume mounted while the sidebar is shown appears by itself, offers
// Eject "<title>", and is gone after ejecting it.
TEST(SidebarView, MountedVolumeAppearsAndEjects) {
    if (!testsupport::InPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
    const QString point = platform::JoinPath(platform::HomeFolder(), QStringLiteral("Card"));
    ::mkdir(B(point).c_str(), 0755);
    Shown s;
    ASSERT_TRUE(WaitFor([&] { return HasLocations(s.view); }));
    // GIO does not show tmpfs, bind mounts or devices named "none".
    if (::mount("corvalume-card", B(point).c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mount refused: " << platform::ErrorText(errno).toStdString();
    ASSERT_TRUE(WaitFor([&] { return RowOf(s.view, point) > 0; }));
    const int row = RowOf(s.view, point);
    EXPECT_TRUE(s.view.Rows()[row].IsEjectable);
    std::unique_ptr<QMenu> menu(s.view.MenuForRow(row));
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("Eject \"Card\""));
    menu->actions()[0]->trigger();
    const bool gone = WaitFor([&] { return HasLocations(s.view) && RowOf(s.view, point) < 0; });
    if (!gone) ::umount2(B(point).c_str(), MNT_DETACH);
    EXPECT_TRUE(gone);
    ::rmdir(B(point).c_str());
}

// A sidebar watches the volumes from its first paint on: one mounted before that, after
// the sidebar read them, is there once it has been painted.
TEST(SidebarView, VolumeMountedBeforeTheFirstPaintIsShownAfterIt) {
    if (!testsupport::InPrivateMountNamespace()) GTEST_SKIP() << "no private mount namespace here";
    const QString point = platform::JoinPath(platform::HomeFolder(), QStringLiteral("Early"));
    ::mkdir(B(point).c_str(), 0755);
    Shown witness;
    ASSERT_TRUE(WaitFor([&] { return HasLocations(witness.view); }));
    SidebarView view([](const QString&) {});
    view.resize(196, 500);
    ASSERT_TRUE(WaitFor([&] { return HasLocations(view); }));
    if (::mount("corvalume-early", B(point).c_str(), "ramfs", 0, nullptr) != 0)
        GTEST_SKIP() << "mount refused: " << platform::ErrorText(errno).toStdString();
    // The announcement has come and gone before the second sidebar is shown.
    EXPECT_TRUE(WaitFor([&] { return RowOf(witness.view, point) > 0; }));
    EXPECT_LT(RowOf(view, point), 0);
    view.show();
    EXPECT_TRUE(WaitFor([&] { return RowOf(view, point) > 0; }));
    ::umount2(B(point).c_str(), MNT_DETACH);
    ::rmdir(B(point).c_str());
}

} // namespace
