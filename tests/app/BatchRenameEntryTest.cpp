// Batch rename reached the way a user reaches it on the launched window: Ctrl+R or F2 with
// several files selected and the palette's Rename; the renamed files show in the rescanned pane.
#include "app/AppDelegate.h"
#include "Services/Settings.h"
#include "UI/BatchRenameSheet.h"
#include "UI/CommandPalette.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

using testsupport::ScopedModalResponder;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// Lists the left outline's rows from top to bottom by name, with the parent-folder row as "..", so
// a test can compare a whole listing at once.
QStringList Rows(FileFinderView& view) {
    QStringList names;
    auto* outline = view.LeftOutline();
    for (int r = 0; r < outline->NumberOfRows(); ++r) {
        const auto node = outline->ItemAtRow(r);
        names << (node->IsParentLink ? QStringLiteral("..") : node->Info.Name().toString());
    }
    return names;
}

struct Launched {
    AppDelegate app;
    // Stores `folder` as the last folder before DidFinishLaunching, so the window opens on it. It
    // then waits until the left outline shows `rows` rows, which counts the ".." row: three files
    // give 4.
    explicit Launched(const QString& folder, int rows) {
        Settings::SetLastFolder(folder);
        app.DidFinishLaunching();
        // The tests send their keys to QApplication::focusWidget(), which belongs to the active
        // window, so the main window is made active and waited for.
        QApplication::setActiveWindow(app.MainWindow);
        WaitFor([&] { return QApplication::activeWindow() == app.MainWindow.data(); });
        EXPECT_TRUE(WaitFor([&] { return View().LeftOutline()->NumberOfRows() == rows; }));
    }
    FileFinderView& View() { return *app.BrowserView; }
};

// Answers the sheet by typing a find and a replace text and pressing Return.
struct TypingResponder {
    // Holds the title of each rename sheet the responder answered, in order. The tests expect
    // exactly one.
    QStringList titles;
    ScopedModalResponder responder;
    TypingResponder(const QString& find, const QString& replace)
        : responder([this, find, replace](QDialog& d) {
              auto* sheet = qobject_cast<BatchRenameSheet*>(&d);
              // Any dialog other than the rename sheet is answered with 0 and left untouched.
              if (!sheet) return 0;
              titles << sheet->windowTitle();
              QTest::keyClicks(sheet->FindField, find);
              QTest::keyClicks(sheet->ReplaceField, replace);
              QTest::keyClick(sheet->ReplaceField, Qt::Key_Return);
              // The result is read after Return, so the sheet's own handling of Return decides
              // what is returned.
              return d.result();
          }) {}
};

} // namespace

TEST(BatchRenameEntry, CtrlRWithSeveralFilesRenamesThemAndRescans) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    dir.WriteFile("f/c.txt", "c");
    Launched l(dir("f"), 4);
    auto* outline = l.View().LeftOutline();
    outline->setFocus();
    ASSERT_TRUE(WaitFor([&] { return outline->hasFocus(); }));
    // Rows 1 to 3 are the three files, because row 0 is the parent link.
    outline->SelectRows({1, 2, 3});
    TypingResponder answer(".txt", ".md");
    // The key goes to whatever holds focus, which is the outline after the wait above, as a user's
    // keystroke would.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(answer.titles, QStringList({"Rename 3 Items"}));
    // The pane rescans after the renaming, so the listing is polled. On failure the current rows
    // are printed.
    EXPECT_TRUE(WaitFor([&] { return Rows(l.View()) == QStringList({"..", "a.md", "b.md", "c.md"}); })) << Rows(l.View()).join(u',').toStdString();
    // The renamed file keeps its content: b.md still reads "b".
    EXPECT_EQ(testsupport::ReadAll(dir("f/b.md")), "b");
}

TEST(BatchRenameEntry, F2WithSeveralFilesOpensTheSheetAndEscapeCancels) {
    TempDir dir;
    dir.WriteFile("f/a.txt");
    dir.WriteFile("f/b.txt");
    Launched l(dir("f"), 3);
    auto* outline = l.View().LeftOutline();
    outline->setFocus();
    ASSERT_TRUE(WaitFor([&] { return outline->hasFocus(); }));
    outline->SelectRows({1, 2});
    QStringList titles;
    ScopedModalResponder responder([&](QDialog& d) {
        titles << d.windowTitle();
        // Escape cancels the sheet, so both files below keep their names.
        QTest::keyClick(&d, Qt::Key_Escape);
        return d.result();
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(titles, QStringList({"Rename 2 Items"}));
    EXPECT_TRUE(platform::Exists(dir("f/a.txt")));
    EXPECT_TRUE(platform::Exists(dir("f/b.txt")));
}

TEST(BatchRenameEntry, PaletteRenameOpensTheSheet) {
    TempDir dir;
    dir.WriteFile("f/p1.txt");
    dir.WriteFile("f/p2.txt");
    Launched l(dir("f"), 3);
    l.View().LeftOutline()->SelectRows({1, 2});
    TypingResponder answer("p", "q");
    // Runs the palette's "Rename" command directly, without focusing the outline first.
    for (const CommandPalette::Command& c : l.app.BuildPaletteCommands())
        if (c.Title == u"Rename") c.Run();
    EXPECT_EQ(answer.titles, QStringList({"Rename 2 Items"}));
    // Replacing "p" with "q" turns p1.txt into q1.txt and p2.txt into q2.txt.
    EXPECT_TRUE(WaitFor([&] { return Rows(l.View()) == QStringList({"..", "q1.txt", "q2.txt"}); }));
}

// F2 renames what Shift+click selected: the range from the row the plain click picked, not
// from where an earlier arrow key had left the range start.
TEST(BatchRenameEntry, F2AfterShiftClickOffersTheClickedRange) {
    TempDir dir;
    for (const char* n : {"A.txt", "B.txt", "C.txt", "D.txt", "doc.pdf", "notes.md"}) dir.WriteFile(QStringLiteral("f/") + n);
    Launched l(dir("f"), 7);
    auto* outline = l.View().LeftOutline();
    // Clicks the centre of column 1 in the row holding `name`, with the given modifiers.
    auto click = [&](const QString& name, Qt::KeyboardModifiers mods = {}) {
        const int row = int(Rows(l.View()).indexOf(name));
        QTest::mouseClick(outline->viewport(), Qt::LeftButton, mods, outline->visualRect(outline->model()->index(row, 1)).center());
    };
    click("doc.pdf");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The plain click sets the range start at A.txt. The Shift+click on C.txt then spans A.txt to
    // C.txt, which is 3 items. A start left where the Down key moved it would give a different
    // count.
    click("A.txt");
    click("C.txt", Qt::ShiftModifier);
    QStringList titles;
    ScopedModalResponder responder([&](QDialog& d) {
        titles << d.windowTitle();
        // Answers 0 without touching the sheet, so nothing is renamed and only the title is
        // checked.
        return 0;
    });
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    EXPECT_EQ(titles, QStringList({"Rename 3 Items"}));
}
