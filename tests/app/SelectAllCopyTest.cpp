// Select All, Copy and Cut of a whole pane on the launched window: every entry but ".."
// reaches the clipboard in row order, the status line counts the selection, and a copy
// still being built keeps the rows it was taken from.
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Pasteboard.h"
#include "TestSupport.h"
#include "LaunchedApp.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using testsupport::TempDir;
using testsupport::WaitFor;
using namespace launched;

namespace {

// ".." plus n files and the folder "sub" holding x.txt and y.txt.
QString MakeFolder(const TempDir& dir, int files) {
    for (int i = 0; i < files; ++i) dir.WriteFile(QStringLiteral("f/n%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    dir.WriteFile(QStringLiteral("f/sub/x.txt"));
    dir.WriteFile(QStringLiteral("f/sub/y.txt"));
    return dir(QStringLiteral("f"));
}

// The paths of rows first to the last row.
QStringList RowPaths(FileFinderView::FileOutlineView* outline, int first) {
    QStringList paths;
    for (int r = first; r < outline->NumberOfRows(); ++r) paths << outline->ItemAtRow(r)->Path();
    return paths;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> rows;
    for (int r = first; r <= last; ++r) rows.push_back(r);
    return rows;
}

} // namespace

TEST(SelectAllCopy, EveryEntryReachesTheClipboardAndTheStatusLineCountsThem) {
    TempDir dir;
    const QString folder = MakeFolder(dir, 250);
    Launched l(folder);
    auto* outline = l.View().LeftOutline();
    ASSERT_TRUE(WaitFor([&] { return outline->NumberOfRows() == 252; }));
    outline->setFocus();
    ASSERT_TRUE(WaitFor([&] { return outline->hasFocus(); }));
    // The folder's children are rows too once it is expanded.
    outline->SelectRows({outline->NumberOfRows() - 1});
    l.Press(Qt::Key_Right);
    ASSERT_EQ(outline->NumberOfRows(), 254);
    const int last = outline->NumberOfRows() - 1;
    const QStringList everyEntry = RowPaths(outline, 1);
    ASSERT_EQ(everyEntry.back(), dir("f/sub/y.txt"));

    l.Press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(outline->SelectedRows(), Range(1, last));
    // The pane's own counts are those of its scan.
    EXPECT_EQ(l.View().StatusLabel->text(), "253 selected · 250 files, 1 folder");

    l.Press(Qt::Key_C, Qt::ControlModifier);
    platform::Pasteboard::Files copied = platform::Pasteboard::General().ReadFileUrls();
    EXPECT_EQ(copied.paths, everyEntry);
    EXPECT_FALSE(copied.cut);

    l.Press(Qt::Key_X, Qt::ControlModifier);
    copied = platform::Pasteboard::General().ReadFileUrls();
    EXPECT_EQ(copied.paths, everyEntry);
    EXPECT_TRUE(copied.cut);

    // The Edit menu's items do the same, and ".." alone copies nothing.
    outline->SelectRows({0});
    EXPECT_EQ(l.View().StatusLabel->text(), "250 files, 1 folder");
    platform::Pasteboard::General().WriteText(QStringLiteral("keep"));
    l("Edit", "Copy")->trigger();
    EXPECT_EQ(platform::Pasteboard::General().Text(), QStringLiteral("keep"));
    l("Edit", "Select All")->trigger();
    EXPECT_EQ(outline->SelectedRows(), Range(1, last));
    l("Edit", "Copy")->trigger();
    EXPECT_EQ(platform::Pasteboard::General().ReadFileUrls().paths, everyEntry);

    // Rows picked one by one, ".." among them, count and copy without it.
    outline->SelectRows({0, 2, 3, last});
    EXPECT_EQ(l.View().StatusLabel->text(), "3 selected · 250 files, 1 folder");
    l.Press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(platform::Pasteboard::General().ReadFileUrls().paths,
              (QStringList{everyEntry[1], everyEntry[2], everyEntry.back()}));
}

TEST(SelectAllCopy, ACopyKeepsTheRowsItWasTakenFrom) {
    TempDir dir;
    const QString folder = MakeFolder(dir, 5000);
    // The list is read while the view lets its rows go: a few rounds, as that is a race.
    for (int round = 0; round < 5; ++round) {
        QWidget window;
        auto* view = new FileFinderView(&window);
        window.resize(800, 600);
        view->setGeometry(0, 0, 800, 600);
        window.show();
        view->LoadFolder(false, folder, true);
        auto* outline = view->LeftOutline();
        ASSERT_TRUE(WaitFor([&] { return outline->NumberOfRows() == 5002; }));
        const QStringList everyEntry = RowPaths(outline, 1);

        outline->setFocus();
        QTest::keyClick(outline, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(outline, Qt::Key_C, Qt::ControlModifier);
        // The view and its rows go while the list is still being built.
        delete view;
        ASSERT_EQ(platform::Pasteboard::General().ReadFileUrls().paths, everyEntry);
    }
}
