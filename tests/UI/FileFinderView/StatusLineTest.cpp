// The status line's counts and the Total Size sheet, on real folders in a shown window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <atomic>

#include "Services/FileScannerService.h"
#include "TestSupport.h"
#include "WindowHost.h"
#include "platform/Modal.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/TotalSizeSheet.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

using testsupport::ScopedModalResponder;
using testsupport::TempDir;
using testsupport::WaitFor;
using Sheet = FileFinderView::TotalSizeSheet;

namespace {

// Wraps WindowHost and gives the view a status label when it has none, so the status tests have
// text to read.
struct Host : WindowHost {
    Host() {
        if (!view->StatusLabel) view->StatusLabel = new QLabel(view);
    }
    // Finds a left-outline row by entry name, skipping the ".." parent link; returns -1 when no
    // row matches.
    int RowNamed(const QString& name) const {
        auto* o = view->LeftOutline();
        for (int r = 0; r < o->NumberOfRows(); ++r)
            if (!o->ItemAtRow(r)->IsParentLink && o->ItemAtRow(r)->Info.Name() == name) return r;
        return -1;
    }
};

// Builds a node from what platform::Stat reports; a path it cannot stat becomes a file of size 0,
// and the time is left default.
FileFinderView::NodePtr Node(const QString& path) {
    const auto st = platform::Stat(path);
    return std::make_shared<const FileFinderView::FsNode>(FileEntry(path, st && st->isDir, st ? st->size : 0, {}), false);
}

// Runs the sheet with a responder that waits for the count to finish, then reads it.
struct SheetResult {
    QString size, count, button;
    bool spinnerHidden = false;
};
// The responder fills r while the sheet is up: it waits until counting is done, reads the labels,
// then presses Return, which closes the finished sheet; r is returned once ShowTotalSizeSheet has
// come back.
SheetResult CountWithSheet(Host& h, const FileFinderView::NodeList& nodes) {
    SheetResult r;
    ScopedModalResponder answer([&](QDialog& d) {
        auto& sheet = dynamic_cast<Sheet&>(d);
        EXPECT_EQ(sheet.windowTitle(), "Total Size");
        EXPECT_TRUE(WaitFor([&] { return sheet.IsDone(); }));
        r = {sheet.SizeLabel()->text(), sheet.CountLabel()->text(), sheet.Button()->text(), sheet.Spinner()->isHidden()};
        QTest::keyClick(&sheet, Qt::Key_Return);
        EXPECT_TRUE(sheet.IsClosed());
        return 0;
    });
    h.view->ShowTotalSizeSheet(nodes);
    return r;
}

TEST(TotalSizeSheet, CountTextLeavesOutZeroParts) {
    // A zero count leaves out its part and the separator, one takes the singular, and both zero
    // give empty text.
    const struct { int files, folders; const char* text; } cases[] = {
        {3, 1, "3 files, 1 folder"}, {2, 0, "2 files"}, {0, 1, "1 folder"}, {1, 2, "1 file, 2 folders"}, {0, 0, ""}};
    for (const auto& c : cases) EXPECT_EQ(FileFinderView::TotalSizeCountText(c.files, c.folders), c.text);
}

TEST(TotalSizeSheet, CountsFoldersRecursivelyAndFilesByLength) {
    TempDir dir;
    dir.WriteFile("docs/inner/a.txt", "12345");
    dir.WriteFile("docs/inner/b.txt", "123");
    dir.WriteFile("docs/inner/c.txt", "");
    dir.WriteFile("one.bin", QByteArray(1000, 'x'));
    dir.WriteFile("two.bin", QByteArray(24, 'x'));
    dir.MakeDir("empty");
    Host h;

    // docs holds 5 + 3 + 0 bytes, so the total is FormatSize(8); a finished count shows Close and
    // hides the spinner.
    SheetResult r = CountWithSheet(h, {Node(dir("docs"))});
    EXPECT_EQ(r.count, "3 files, 1 folder");
    EXPECT_EQ(r.size, FileScannerService::FormatSize(8));
    EXPECT_EQ(r.button, "Close");
    EXPECT_TRUE(r.spinnerHidden);

    // Files count by length: 1000 + 24 = 1024 bytes.
    r = CountWithSheet(h, {Node(dir("one.bin")), Node(dir("two.bin"))});
    EXPECT_EQ(r.count, "2 files");
    EXPECT_EQ(r.size, FileScannerService::FormatSize(1024));

    // An empty folder still counts as one folder of 0 bytes.
    r = CountWithSheet(h, {Node(dir("empty"))});
    EXPECT_EQ(r.count, "1 folder");
    EXPECT_EQ(r.size, FileScannerService::FormatSize(0));
}

TEST(TotalSizeSheet, EscapeClosesWhileCountingAndNothingFollows) {
    TempDir dir;
    dir.WriteFile("f/a", "x");
    Host h;
    QPointer<Sheet> seen;
    {
        // The pool is kept busy for this block, so the count cannot start while the sheet is
        // answered; it runs only after the sheet has closed.
        BusyPool busy(platform::WorkPool());
        ScopedModalResponder answer([&](QDialog& d) {
            auto& sheet = dynamic_cast<Sheet&>(d);
            seen = &sheet;
            // While counting, the button reads Cancel and the size reads Calculating….
            EXPECT_EQ(sheet.Button()->text(), "Cancel");
            EXPECT_EQ(sheet.SizeLabel()->text(), "Calculating…");
            QTest::keyClick(&sheet, Qt::Key_Return);  // Return is not the Cancel button's key
            EXPECT_FALSE(sheet.IsClosed());
            QTest::keyClick(&sheet, Qt::Key_Escape);
            EXPECT_TRUE(sheet.IsClosed());
            EXPECT_FALSE(sheet.isVisible());
            return 0;
        });
        h.view->ShowTotalSizeSheet({Node(dir("f"))});
    }
    // The count ran after the close: it stopped at once, showed nothing, and the sheet goes.
    ASSERT_TRUE(seen);
    // Gives the delayed count time to run; the label must still read Calculating…, showing it
    // reported nothing.
    QTest::qWait(20);
    // Checked because the sheet may already be deleted by now.
    if (seen) {
        EXPECT_EQ(seen->SizeLabel()->text(), "Calculating…");
    }
    // The closed sheet is deleted afterwards, which nulls the QPointer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.isNull(); }));
}

// Once the count is done, Escape closes the shown sheet as well as Return (Close) does.
TEST(TotalSizeSheet, EscapeOrReturnCloseAFinishedSheet) {
    TempDir dir;
    dir.WriteFile("f/a", "x");
    // Each key gets a fresh window and sheet.
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        Host h;
        // Leaves the sheet open, so the key below arrives as a real event on the shown sheet.
        ScopedModalResponder leaveOpen([](QDialog&) { return platform::kModalLeaveOpen; });
        h.view->ShowTotalSizeSheet({Node(dir("f"))});
        ASSERT_EQ(platform::OpenSheets(&h.window).size(), 1);
        QPointer<Sheet> sheet = qobject_cast<Sheet*>(platform::OpenSheets(&h.window).first());
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(WaitFor([&] { return sheet->IsDone(); }));
        EXPECT_EQ(sheet->Button()->text(), "Close");
        // The key goes to the focus widget, so the sheet must first be the active window.
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == sheet.data(); }));
        QTest::keyClick(QApplication::focusWidget(), key);
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->IsClosed()) << key;
        EXPECT_FALSE(sheet->isVisible());
        // No sheet remains open anywhere after the key.
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
    }
}

TEST(TotalSizeSheet, ViewOutsideAWindowOpensNothing) {
    FileFinderView loose;
    // Strict prompts: a sheet shown here would end the test.
    loose.ShowTotalSizeSheet({Node(QStringLiteral("/"))});
    // Lets posted work run before checking that no sheet was created.
    QTest::qWait(10);
    EXPECT_TRUE(loose.findChildren<Sheet*>().isEmpty());
}

TEST(StatusLine, CountsLoadedRowsWithoutTheParentRow) {
    TempDir dir;
    dir.MakeDir("empty");
    dir.WriteFile("one/only.txt");
    Host h;
    // Each count passed to Load equals the rows the folder shows, ".." included: 1 for empty, 2
    // for one.
    ASSERT_TRUE(h.Load(dir("empty"), 1));
    // Unlike the Total Size text, the status line keeps its zero parts.
    EXPECT_EQ(h.view->LeftStatusText(), "0 files, 0 folders");
    EXPECT_EQ(h.view->StatusLabel->text(), "0 files, 0 folders");
    ASSERT_TRUE(h.Load(dir("one"), 2));
    EXPECT_EQ(h.view->StatusLabel->text(), "1 file, 0 folders");
}

TEST(StatusLine, SelectionPrefixAndRowsOfCollapsedFolders) {
    TempDir dir;
    dir.WriteFile("a.txt");
    dir.WriteFile("b.txt");
    dir.WriteFile("sub/x.txt");
    dir.WriteFile("sub/y.txt");
    dir.MakeDir("sub/deeper");
    Host h;
    ASSERT_TRUE(h.Load(dir.Path(), 4));
    EXPECT_EQ(h.view->StatusLabel->text(), "2 files, 1 folder");

    FileFinderView::FileOutlineView* o = h.view->LeftOutline();
    o->SelectRows({h.RowNamed("a.txt"), h.RowNamed("b.txt"), h.RowNamed("sub")});
    // Three selected rows add a prefix; one selected row, or ".." alone or with one row, shows
    // none, since ".." is not counted as selected.
    EXPECT_EQ(h.view->StatusLabel->text(), "3 selected · 2 files, 1 folder");
    o->SelectRows({h.RowNamed("a.txt")});
    EXPECT_EQ(h.view->StatusLabel->text(), "2 files, 1 folder");
    o->SelectRows({0});  // ".." alone
    EXPECT_EQ(h.view->StatusLabel->text(), "2 files, 1 folder");
    o->SelectRows({0, h.RowNamed("a.txt")});  // ".." does not count as selected
    EXPECT_EQ(h.view->StatusLabel->text(), "2 files, 1 folder");

    // Rows of a folder expanded once count until the next scan, also after collapsing it.
    o->ExpandItem(o->ItemAtRow(h.RowNamed("sub")).get());
    o->CollapseItem(o->ItemAtRow(h.RowNamed("sub")).get());
    h.view->UpdateStatus(false);
    EXPECT_EQ(h.view->StatusLabel->text(), "4 files, 2 folders");
}

TEST(StatusLine, ShowsTheActivePane) {
    TempDir left, right;
    left.WriteFile("l.txt");
    right.MakeDir("r1");
    right.MakeDir("r2");
    Host h;
    ASSERT_TRUE(h.Load(left.Path(), 2));
    h.view->LoadFolder(true, right.Path(), true);
    // Three rows: ".." plus r1 and r2.
    ASSERT_TRUE(WaitFor([&] { return h.view->RightOutline()->NumberOfRows() == 3; }));
    EXPECT_EQ(h.view->RightStatusText(), "0 files, 2 folders");
    // Only the left pane is shown, so it stays the active one.
    h.view->RightPaneActive = true;
    h.view->RefreshStatusLabel();
    EXPECT_EQ(h.view->StatusLabel->text(), "1 file, 0 folders");
    // With both panes shown, the active right pane's counts replace the left pane's.
    h.view->DualPane = true;
    h.view->RefreshStatusLabel();
    EXPECT_EQ(h.view->StatusLabel->text(), "0 files, 2 folders");
}

} // namespace
