// The left pane remembers the widths and order of its size and date columns per folder.
#include <gtest/gtest.h>

#include <QHeaderView>

#include "Services/Settings.h"
#include "TestSupport.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"

using testsupport::TempDir;
using Source = FileFinderView::FileDataSource;

namespace {

struct ShownView {
    FileFinderView view;
    ShownView() {
        view.resize(800, 500);
        view.show();
    }
    QHeaderView* Header(bool right = false) { return view.PaneFor(right).Outline->header(); }
    int Width(int column, bool right = false) { return Header(right)->sectionSize(column); }
    QStringList Order() {
        QStringList ids;
        for (int v = 0; v < Header()->count(); ++v) ids << Source::ColumnIdentifier(Header()->logicalIndex(v));
        return ids;
    }
    std::optional<QString> Stored(const QString& folder) { return Settings::GetColumnLayout(folder); }
};

// Resize in A, visit B (no layout: the width stays), come back to A: restored.
TEST(ColumnLayout, WidthRoundTripPerFolder) {
    TempDir a, b;
    ShownView v;
    v.view.SetFolder(a.Path(), true);
    EXPECT_FALSE(v.Stored(a.Path()));
    v.Header()->resizeSection(Source::SizeColumn, 95);
    EXPECT_EQ(v.Stored(a.Path()), QStringLiteral("size:95,date:140"));

    v.view.SetFolder(b.Path(), true);
    EXPECT_EQ(v.Width(Source::SizeColumn), 95);
    EXPECT_FALSE(v.Stored(b.Path()));
    v.Header()->resizeSection(Source::SizeColumn, 70);
    EXPECT_EQ(v.Stored(b.Path()), QStringLiteral("size:70,date:140"));

    v.view.SetFolder(a.Path(), true);
    EXPECT_EQ(v.Width(Source::SizeColumn), 95);
    EXPECT_EQ(v.Stored(a.Path()), QStringLiteral("size:95,date:140"));
}

// Dragging the date column before the size column stores that order; reopening restores it.
TEST(ColumnLayout, OrderRoundTrip) {
    TempDir a, b;
    ShownView v;
    v.view.SetFolder(a.Path(), true);
    ASSERT_EQ(v.Order(), (QStringList{"icon", "name", "size", "date"}));
    v.Header()->moveSection(v.Header()->visualIndex(Source::DateColumn), 2);
    EXPECT_EQ(v.Stored(a.Path()), QStringLiteral("date:140,size:80"));

    v.view.SetFolder(b.Path(), true);
    Settings::SetColumnLayout(b.Path(), QStringLiteral("size:80,date:140"));
    v.view.SetFolder(b.Path(), true);
    EXPECT_EQ(v.Order(), (QStringList{"icon", "name", "size", "date"}));
    v.view.SetFolder(a.Path(), true);
    EXPECT_EQ(v.Order(), (QStringList{"icon", "name", "date", "size"}));
}

// Stored values are applied piece by piece: limits hold, malformed pieces are skipped, and
// nothing is stored while the layout is being applied.
TEST(ColumnLayout, RestoreAppliesWhatItCan) {
    // after: the value stored once the name column is fitted to the widths as applied (each
    // case changes a width, so the fit changes the name column and stores the layout).
    struct Case { QString stored; int size; int date; QStringList order; QString after; };
    const std::vector<Case> cases = {
        {"date:250", 80, 180, {"icon", "name", "date", "size"}, "date:180,size:80"},
        {"size:10,date:50", 60, 100, {"icon", "name", "size", "date"}, "size:60,date:100"},
        {"size,date:150", 80, 150, {"icon", "name", "size", "date"}, "size:80,date:150"},
        {"size:wide,date:120", 80, 120, {"icon", "name", "size", "date"}, "size:80,date:120"},
        {"size:90:1,date:170", 80, 170, {"icon", "name", "size", "date"}, "size:80,date:170"},
        // Positions count every piece: 2 + 2 and 2 + 3 are past the last column.
        {"name:300,icon:50,date:130,size:91", 91, 130, {"icon", "name", "size", "date"}, "size:91,date:130"},
        {"date:130,size:91", 91, 130, {"icon", "name", "date", "size"}, "date:130,size:91"},
        {"Size:99,bogus:1,date:110", 80, 110, {"icon", "name", "size", "date"}, "size:80,date:110"},
        {"size:9.25e1", 92, 140, {"icon", "name", "size", "date"}, "size:92,date:140"},
        {",,size:85", 85, 140, {"icon", "name", "size", "date"}, "size:85,date:140"},
    };
    for (const auto& c : cases) {
        TempDir dir, neutral;
        ShownView v;
        v.view.SetFolder(neutral.Path(), true);
        Settings::SetColumnLayout(dir.Path(), c.stored);
        v.view.SetFolder(dir.Path(), true);
        EXPECT_EQ(v.Width(Source::SizeColumn), c.size) << c.stored.toStdString();
        EXPECT_EQ(v.Width(Source::DateColumn), c.date) << c.stored.toStdString();
        EXPECT_EQ(v.Order(), c.order) << c.stored.toStdString();
        EXPECT_EQ(v.Stored(dir.Path()), c.after) << c.stored.toStdString();
        EXPECT_FALSE(v.view.SuppressColumnSave);
    }
}

// While the stored widths and positions are applied nothing is stored: every notification
// about the size and date columns finds the stored text unchanged.
TEST(ColumnLayout, RestoreStoresNothing) {
    TempDir dir, neutral;
    ShownView v;
    v.view.SetFolder(neutral.Path(), true);
    const QString odd = QStringLiteral("date:250,,size:10");
    Settings::SetColumnLayout(dir.Path(), odd);
    QStringList seen;
    auto record = [&](int logical) {
        if (logical == Source::SizeColumn || logical == Source::DateColumn)
            seen << Settings::GetColumnLayout(dir.Path()).value_or(QString());
    };
    // Connected after the view's own observers, so each runs after a possible store.
    QObject::connect(v.Header(), &QHeaderView::sectionResized, [&](int logical, int, int) { record(logical); });
    QObject::connect(v.Header(), &QHeaderView::sectionMoved, [&](int logical, int, int) { record(logical); });
    v.view.SetFolder(dir.Path(), true);
    EXPECT_EQ(v.Width(Source::DateColumn), 180);
    EXPECT_EQ(v.Width(Source::SizeColumn), 60);
    ASSERT_FALSE(seen.isEmpty());
    for (const QString& value : seen) EXPECT_EQ(value, odd);
    // The user's next change stores the layout again.
    v.Header()->resizeSection(Source::SizeColumn, 77);
    EXPECT_EQ(v.Stored(dir.Path()), QStringLiteral("date:180,size:77"));
}

TEST(ColumnLayout, RightPaneStoresNothing) {
    TempDir left, right;
    ShownView v;
    v.view.SetFolder(left.Path(), true);
    v.view.SetRightFolder(right.Path(), true);
    v.Header(true)->resizeSection(Source::SizeColumn, 66);
    v.Header(true)->moveSection(v.Header(true)->visualIndex(Source::DateColumn), 2);
    EXPECT_FALSE(v.Stored(right.Path()));
    EXPECT_FALSE(v.Stored(left.Path()));
}

TEST(ColumnLayout, NoFolderNoSave) {
    ShownView v;
    v.Header()->resizeSection(Source::SizeColumn, 90);
    EXPECT_FALSE(Settings::GetColumnLayout(QString()));
}

} // namespace
