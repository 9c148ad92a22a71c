// Loading folders into a real pane: rows, the ".." row, the parent step and opening rows.
#include <gtest/gtest.h>

#include <QApplication>

#include "TestSupport.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"

using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

struct ShownView {
    FileFinderView view;
    ShownView() {
        view.resize(800, 500);
        view.LeftOutline()->setGeometry(0, 0, 800, 500);
        view.show();
    }
    QStringList Names(bool right = false) {
        QStringList names;
        auto* outline = view.PaneFor(right).Outline;
        for (int r = 0; r < outline->NumberOfRows(); ++r) {
            const auto& node = *outline->ItemAtRow(r);
            names << (node.IsParentLink ? QStringLiteral("..") : node.Info.Name().toString());
        }
        return names;
    }
    bool LoadAndWait(const QString& folder, bool right = false) {
        auto before = view.PaneFor(right).Outline->NumberOfRows() > 0 ? view.PaneFor(right).Outline->ItemAtRow(0) : nullptr;
        view.LoadFolder(right, folder, true);
        return WaitFor([&] {
            auto* outline = view.PaneFor(right).Outline;
            return outline->NumberOfRows() > 0 && outline->ItemAtRow(0) != before;
        });
    }
};

TEST(PaneLoading, ShowsParentRowThenEntries) {
    TempDir dir;
    dir.MakeDir(QStringLiteral("sub"));
    dir.WriteFile(QStringLiteral("a.txt"), "x");
    ShownView v;
    ASSERT_TRUE(v.LoadAndWait(dir.Path()));
    EXPECT_EQ(v.Names(), (QStringList{"..", "a.txt", "sub"}));
    EXPECT_EQ(v.view.LeftFolder(), dir.Path());
    EXPECT_TRUE(v.view.LeftOutline()->ItemAtRow(0)->IsParentLink);
    EXPECT_EQ(v.view.LeftOutline()->ItemAtRow(0)->Path(), platform::ParentPath(dir.Path()));
}

} // namespace
