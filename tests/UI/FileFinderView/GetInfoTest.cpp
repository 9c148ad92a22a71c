// The Get Info sheet on real files, folders and pictures in a shown window: its rows, the
// values filled in later, the checksum on request, and closing.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include "Services/FileScannerService.h"
#include "Services/Settings.h"
#include "app/AppDelegate.h"
#include "TestSupport.h"
#include "WindowHost.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/GetInfoSheet.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

using testsupport::ScopedModalResponder;
using testsupport::TempDir;
using testsupport::WaitFor;
using Sheet = FileFinderView::GetInfoSheet;

namespace {

// Drives the Get Info sheet through a real view. Node wraps a path in a tree node built from a
// fresh stat. WithSheet opens the sheet through the view, runs the checks inside the modal
// responder and then presses Close. Value reads one row's text by its label. The sheet's static
// helpers for kinds, heights, dates, permissions and item counts are called directly; everything
// else is checked on opened sheets. Rows that are filled in the background (checksum, folder
// totals, picture size) are awaited with WaitFor until their placeholder text is gone. Some tests
// first write settings the sheet or the launch reads, such as a default text application or the
// last folder.
FileFinderView::NodePtr Node(const QString& path) {
    const auto st = platform::Stat(path);
    return std::make_shared<const FileFinderView::FsNode>(FileEntry(path, st && st->isDir, st ? st->size : 0, st ? st->mtime : platform::FileTime{}),
                                                          false);
}

// A missing label yields "<no row>" rather than a null dereference, so an absent row fails the
// comparison with readable text.
QString Value(Sheet& sheet, const char* label) {
    QLabel* field = sheet.ValueField(QString::fromLatin1(label));
    return field ? field->text() : QStringLiteral("<no row>");
}

// Opens the sheet for path; inspect runs inside the sheet's modal answer, then Close is pressed.
void WithSheet(WindowHost& h, const QString& path, const std::function<void(Sheet&)>& inspect) {
    // seen proves the responder ran, meaning the view really opened a sheet; without it a refused
    // open would pass silently.
    bool seen = false;
    ScopedModalResponder answer([&](QDialog& d) {
        auto& sheet = dynamic_cast<Sheet&>(d);
        seen = true;
        inspect(sheet);
        // Close is clicked only if inspect has not already closed the sheet, and the sheet must
        // report closed either way; returning 0 ends the modal run.
        if (!sheet.IsClosed()) sheet.CloseButton()->click();
        EXPECT_TRUE(sheet.IsClosed());
        return 0;
    });
    // Clearing the reopen block lets one test open several sheets in a row, as the folder loop and
    // the two pictures do, even though each was just closed.
    h.view->InfoReopenBlockedUntil = 0;
    h.view->ShowGetInfoSheet(Node(path));
    EXPECT_TRUE(seen);
}

} // namespace

TEST(GetInfo, KindsHeightsAndPermissions) {
    const struct { const char* path; bool dir; const char* kind; } kinds[] = {
        {"/t/a.tar.gz", false, "GZ File"}, {"/t/README", false, "File"}, {"/t/Photos.app", true, "Folder"},
        {"/t/report.pdf", false, "PDF File"}, {"/t/x.", false, "File"}};
    // A directory is "Folder" whatever its extension ("Photos.app"). Otherwise the last extension
    // is shown in upper case plus " File" ("a.tar.gz" gives "GZ File"). No extension, or nothing
    // after the final dot, gives plain "File".
    for (const auto& k : kinds) EXPECT_EQ(Sheet::KindText(FileEntry(k.path, k.dir, 0, {})), k.kind) << k.path;

    EXPECT_EQ(Sheet::NameHeight(QStringLiteral("a.txt")), 22);
    // A plain file sheet is 386 high with a one-line name; the picture row adds 24 (410) and the
    // folder layout is 34 shorter (352).
    EXPECT_EQ(Sheet::SheetHeight(false, false, 22), 386);
    EXPECT_EQ(Sheet::SheetHeight(false, true, 22), 410);
    EXPECT_EQ(Sheet::SheetHeight(true, false, 22), 352);
    const int tall = Sheet::NameHeight(QString(200, u'w'));
    EXPECT_GT(tall, 22);
    // A name that wraps grows the sheet by exactly its extra height over one line: 386 + tall -
    // 22.
    EXPECT_EQ(Sheet::SheetHeight(false, false, tall), 386 + tall - 22);

    TempDir dir;
    const QString f = dir.WriteFile("f");
    const struct { unsigned mode; const char* text; } modes[] = {
        {0754, "rwxr-xr--"}, {0600, "rw-------"}, {04755, "rwxr-xr-x"}, {0, "---------"}};
    for (const auto& m : modes) {
        testsupport::Chmod(f, m.mode);
        EXPECT_EQ(FileFinderView::FormatPermissions(f), m.text);
    }
    // A path that cannot be read gives the em dash instead of a mode string.
    EXPECT_EQ(FileFinderView::FormatPermissions(dir("missing")), "—");

    // No time at all also gives the dash. Below, the nanoseconds are not rounded up: -1 s plus
    // 999999999 ns is still just before the epoch in UTC, so one hour ahead it reads 12:59 AM, not
    // 1:00 AM.
    EXPECT_EQ(Sheet::DateText(std::nullopt), "—");
    // 2024-01-05 14:07 UTC is 15:07 in Berlin.
    EXPECT_EQ(Sheet::DateText(platform::FileTime{1704463620, 0}), "Jan 5, 2024 at 3:07 PM");
    // Times before 1970 are dates like any other.
    EXPECT_EQ(Sheet::DateText(platform::FileTime{-1, 999999999}), "Jan 1, 1970 at 12:59 AM");
    // The singular is used only for exactly 1; zero takes the plural, and large counts get
    // thousands separators (12345 gives "12,345").
    EXPECT_EQ(Sheet::ItemsText(1), "1 item");
    EXPECT_EQ(Sheet::ItemsText(0), "0 items");
    EXPECT_EQ(Sheet::ItemsText(12345), "12,345 items");
}

// The creation time as the file system keeps it, read here on its own: "—" without one.
QString CreatedText(const QString& path) {
    // statx is asked only for the birth time. When the call fails, or the file system leaves
    // STATX_BTIME out of the returned mask, the expected text is the dash, so the Created check
    // also holds where no creation time is kept.
    struct statx stx {};
    if (::statx(AT_FDCWD, platform::EncodePath(path)->c_str(), 0, STATX_BTIME, &stx) != 0 || !(stx.stx_mask & STATX_BTIME))
        return QStringLiteral("—");
    const QDateTime local = QDateTime::fromSecsSinceEpoch(stx.stx_btime.tv_sec).toLocalTime();
    // A fixed US English locale, local time and a 12-hour clock give the same form DateText
    // produces.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(local, QStringLiteral("MMM d, yyyy 'at' h:mm AP"));
}

// Makes a desktop application the default for plain text, as a user's settings would.
void InstallTextApplication(const QString& name) {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    const QString apps = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/applications");
    const QString config = QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME"));
    // All three variables must be set, HOME must be more than "/", and the data and config folders
    // must lie under HOME, so the files below land only inside that home.
    ASSERT_TRUE(home.size() > 1 && apps.startsWith(home) && config.startsWith(home));
    ::mkdir(platform::EncodePath(apps)->c_str(), 0755);
    const auto write = [](const QString& file, const QByteArray& text) {
        FILE* f = std::fopen(platform::EncodePath(file)->c_str(), "w");
        ASSERT_TRUE(f);
        std::fwrite(text.data(), 1, size_t(text.size()), f);
        std::fclose(f);
    };
    // The entry's Name is what the "Opens with" row should show; "true" is a command that exists
    // and does nothing.
    write(apps + QStringLiteral("/corvalume-test-notes.desktop"),
          "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nExec=true %f\nMimeType=text/plain;\n");
    // mimeapps.list in the config folder makes that entry the default for text/plain, so a ".txt"
    // file resolves to it; any earlier list there is overwritten.
    write(config + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/plain=corvalume-test-notes.desktop\n");
}

TEST(GetInfo, FileSheetRowsAndChecksum) {
    InstallTextApplication(QStringLiteral("Corvalume Test Notes"));
    TempDir dir;
    const QString path = dir.WriteFile("notes.txt", "abc");
    // A fixed mode and modification time give known Permissions and Modified texts.
    testsupport::Chmod(path, 0640);
    testsupport::SetMTime(path, 1704463620);
    WindowHost h;
    WithSheet(h, path, [&](Sheet& s) {
        EXPECT_EQ(s.windowTitle(), "notes.txt Info");
        // A text file has no Dimensions row, so the sheet keeps the plain 386 height.
        EXPECT_EQ(s.height(), 386);
        EXPECT_EQ(s.NameField()->toPlainText(), "notes.txt");
        // A file lists "Opens with" and no "Items"; the folder sheets below have the reverse.
        EXPECT_EQ(s.RowLabels(), QStringList({"Kind", "Size", "Where", "Created", "Modified", "Opens with", "Permissions"}));
        EXPECT_EQ(Value(s, "Kind"), "TXT File");
        EXPECT_EQ(Value(s, "Size"), FileScannerService::FormatSize(3));
        EXPECT_EQ(Value(s, "Where"), dir.Path());
        EXPECT_EQ(Value(s, "Modified"), "Jan 5, 2024 at 3:07 PM");
        // Created is compared with what the file system reports rather than a fixed text, because
        // the birth time is whenever WriteFile ran.
        EXPECT_EQ(Value(s, "Created"), CreatedText(path));
        EXPECT_EQ(Value(s, "Opens with"), "Corvalume Test Notes");
        EXPECT_EQ(Value(s, "Permissions"), "rw-r-----");

        // The checksum stays hidden until asked for. Clicking Calculate swaps the button for the
        // field, which shows "Calculating…" until the background digest arrives.
        EXPECT_TRUE(s.ChecksumField()->isHidden());
        s.CalculateButton()->click();
        EXPECT_TRUE(s.CalculateButton()->isHidden());
        EXPECT_FALSE(s.ChecksumField()->isHidden());
        EXPECT_TRUE(WaitFor([&] { return s.ChecksumField()->toPlainText() != "Calculating…"; }));
        // The digest is shown as one lowercase hex string.
        EXPECT_EQ(s.ChecksumField()->toPlainText(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
        QTextDocument tip;
        // The tooltip is rich text, so it is parsed through a QTextDocument before its plain text
        // is compared with the field.
        tip.setHtml(s.ChecksumField()->toolTip());
        EXPECT_EQ(tip.toPlainText(), s.ChecksumField()->toPlainText());
    });
    // After Close the view keeps no dismiss hook for the sheet.
    EXPECT_FALSE(h.view->InfoSheetDismiss);
}

TEST(GetInfo, ChecksumOfFileThatVanishedShowsDash) {
    TempDir dir;
    // The file is empty, so only its removal can make the digest fail.
    const QString path = dir.WriteFile("empty.bin");
    WindowHost h;
    WithSheet(h, path, [&](Sheet& s) {
        ::unlink(platform::EncodePath(path)->c_str());
        // Calculate is pressed after the unlink; the background read fails and the field ends on
        // the dash instead of staying on "Calculating…".
        s.CalculateButton()->click();
        EXPECT_TRUE(WaitFor([&] { return s.ChecksumField()->toPlainText() == "—"; }));
    });
}

TEST(GetInfo, FolderSizeAndItems) {
    TempDir dir;
    dir.WriteFile("docs/a.txt", "12345");
    dir.WriteFile("docs/sub/b.txt", "123");
    dir.Symlink(dir("docs/sub"), "docs/link");  // counted, not entered
    dir.MakeDir("one");
    dir.WriteFile("one/only", "x");
    dir.MakeDir("empty");
    WindowHost h;
    const struct { const char* folder; int64_t bytes; const char* items; } cases[] = {
        {"docs", 8, "4 items"}, {"one", 1, "1 item"}, {"empty", 0, "0 items"}};
    for (const auto& c : cases) {
        WithSheet(h, dir(c.folder), [&](Sheet& s) {
            // Each folder sheet uses the 352 layout whatever its contents.
            EXPECT_EQ(s.height(), 352);
            EXPECT_EQ(s.RowLabels(), QStringList({"Kind", "Size", "Items", "Where", "Created", "Modified", "Permissions"}));
            EXPECT_EQ(Value(s, "Kind"), "Folder");
            // A folder gets no checksum field at all: it is null, not merely hidden.
            EXPECT_FALSE(s.ChecksumField());
            // Items is filled in the background; Size is read only once Items has left its
            // placeholder.
            EXPECT_TRUE(WaitFor([&] { return Value(s, "Items") != "Calculating…"; }));
            EXPECT_EQ(Value(s, "Items"), c.items) << c.folder;
            EXPECT_EQ(Value(s, "Size"), FileScannerService::FormatSize(c.bytes)) << c.folder;
        });
    }
}

TEST(GetInfo, ImageDimensions) {
    TempDir dir;
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(dir("photo.png"), "PNG"));
    // The .jpg name still gets a Dimensions row, but its content cannot be decoded, so the row
    // ends on the dash.
    dir.WriteFile("fake.jpg", "not a picture");
    WindowHost h;
    WithSheet(h, dir("photo.png"), [&](Sheet& s) {
        // The Dimensions row adds 24 to the file layout, 386 to 410.
        EXPECT_EQ(s.height(), 410);
        EXPECT_TRUE(s.RowLabels().contains("Dimensions"));
        EXPECT_TRUE(WaitFor([&] { return Value(s, "Dimensions") != "Reading…"; }));
        EXPECT_EQ(Value(s, "Dimensions"), "640 × 480");
    });
    WithSheet(h, dir("fake.jpg"), [&](Sheet& s) {
        EXPECT_TRUE(WaitFor([&] { return Value(s, "Dimensions") != "Reading…"; }));
        EXPECT_EQ(Value(s, "Dimensions"), "—");
    });
}

// Get Info's key on the launched window, while its sheet is open and active, closes the
// sheet whatever is selected; the checksum it had started changes nothing afterwards.
TEST(GetInfo, GetInfoKeyClosesTheOpenSheetAndItsWorkStops) {
    TempDir dir;
    // Five MiB of data gives the digest real work.
    dir.WriteFile("data.bin", QByteArray(5 * 1024 * 1024, 'z'));
    dir.WriteFile("other.txt", "x");
    // Launching reads the last folder, so the window opens on dir.
    Settings::SetLastFolder(dir.Path());
    AppDelegate app;
    app.DidFinishLaunching();
    FileFinderView& view = *app.BrowserView;
    auto* outline = view.LeftOutline();
    // Waits until the listing shows three rows.
    ASSERT_TRUE(WaitFor([&] { return outline->NumberOfRows() == 3; }));
    outline->SelectRows({1});
    // kModalLeaveOpen leaves the sheet open without blocking, so the test continues while it is
    // shown.
    ScopedModalResponder leaveOpen([](QDialog&) { return platform::kModalLeaveOpen; });
    QApplication::setActiveWindow(app.MainWindow);
    ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == app.MainWindow.data(); }));
    QTest::keyClick(outline, Qt::Key_I, Qt::ControlModifier);
    ASSERT_EQ(platform::OpenSheets(app.MainWindow).size(), 1);
    QPointer<Sheet> sheet = qobject_cast<Sheet*>(platform::OpenSheets(app.MainWindow).first());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowTitle(), "data.bin Info");
    QPointer<QTextEdit> checksum = sheet->ChecksumField();
    {
        // BusyPool keeps the work pool occupied for this block, so the checksum job queued by the
        // click cannot start before the sheet closes.
        BusyPool busy(platform::WorkPool());
        sheet->CalculateButton()->click();
        // The field switches to its placeholder at the click itself, not when the work begins.
        EXPECT_EQ(checksum->toPlainText(), "Calculating…");
        // Selecting two rows shows that the key closes the active sheet regardless of the
        // selection.
        outline->SelectRows({1, 2});
        ASSERT_TRUE(WaitFor([&] { return QApplication::activeWindow() == sheet.data(); }));
        // The key goes to whichever widget in the active sheet holds focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier);
        // The QPointer shows the sheet object still exists: it is closed and hidden but not yet
        // deleted.
        ASSERT_TRUE(sheet);
        EXPECT_TRUE(sheet->IsClosed());
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_FALSE(view.InfoSheetDismiss);
        EXPECT_TRUE(platform::OpenSheets().isEmpty());
    }
    // The digest could start only after the close; it must leave the field as it was.
    platform::WorkPool().WaitForDone(std::chrono::seconds(20));
    // Results arrive as queued calls; the closed sheet itself is deleted later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    // The field survives the queued deliveries because the sheet's deletion comes later.
    ASSERT_TRUE(checksum);
    EXPECT_EQ(checksum->toPlainText(), "Calculating…");
}

TEST(GetInfo, ReopeningIsRefusedRightAfterClosing) {
    // A timing scale of 1.0 runs timers at real speed, so the reopen block lasts its full span
    // while the second open is tried.
    testsupport::ScopedTimingScale slow(1.0);
    TempDir dir;
    const QString path = dir.WriteFile("f.txt", "x");
    WindowHost h;
    int opened = 0;
    ScopedModalResponder answer([&](QDialog& d) {
        ++opened;
        dynamic_cast<Sheet&>(d).CloseButton()->click();
        return 0;
    });
    h.view->ShowGetInfoSheet(Node(path));
    EXPECT_EQ(opened, 1);
    // Opening again at once is refused because the block set by the close is still running, so the
    // count stays at 1.
    h.view->ShowGetInfoSheet(Node(path));
    EXPECT_EQ(opened, 1);
    h.view->InfoReopenBlockedUntil = Sheet::TickMs() - 1;  // the block has run out
    h.view->ShowGetInfoSheet(Node(path));
    EXPECT_EQ(opened, 2);

    // No window, no sheet.
    FileFinderView alone;
    // A view never placed in a window shows no sheet, so the responder is not called.
    alone.ShowGetInfoSheet(Node(path));
    EXPECT_EQ(opened, 2);
}

TEST(GetInfo, MenuOpensInfoForOneItemAndTotalSizeForSeveral) {
    TempDir dir;
    dir.WriteFile("a.txt", "x");
    dir.WriteFile("b.txt", "y");
    WindowHost h;
    // Loads the folder and waits for three rows.
    ASSERT_TRUE(h.Load(dir.Path(), 3));
    auto* outline = h.view->LeftOutline();
    QStringList titles;
    ScopedModalResponder answer([&](QDialog& d) {
        titles << d.windowTitle();
        // done(0) closes each dialog at once so MenuGetInfo returns.
        d.done(0);
        return 0;
    });
    outline->SelectRows({1});
    h.view->MenuGetInfo();
    outline->SelectRows({1, 2});
    // Cleared because the first sheet closed moments before and would block the second.
    h.view->InfoReopenBlockedUntil = 0;
    h.view->MenuGetInfo();
    // One row gives the item's name plus " Info"; two rows give a single "Total Size" dialog.
    EXPECT_EQ(titles, QStringList({outline->ItemAtRow(1)->Info.Name().toString() + " Info", "Total Size"}));
}
