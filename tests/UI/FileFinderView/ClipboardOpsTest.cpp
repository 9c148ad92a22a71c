// The file clipboard of a real view: copy, cut and paste with our marker and other file
// managers', copy full path, and Open in Terminal.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "FileOpsFixture.h"
#include "platform/Modal.h"
#include "platform/Pasteboard.h"

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {
// Converts paths to the view's node list through the view's own NodesForPaths, as the menu and key
// handlers would pass them.
FileFinderView::NodeList Nodes(const QStringList& paths) { return FileFinderView::NodesForPaths(paths); }

// Sets the clipboard as another file manager does, using only the gnome-copied-files type: a first
// line of "cut" or "copy", then file URLs. No marker of this view is written, so the paste must
// read the operation from this text alone.
void ForeignClipboard(const QByteArray& gnome) {
    auto* data = new QMimeData();
    data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
} // namespace

// A copy writes file URLs that are not marked as cut. Pasting them back into their own folder
// creates copies beside the originals instead of overwriting them.
TEST(ClipboardOps, CopyPutsFileUrlsAndPastingIntoTheSameFolderMakesCopies) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/D/x", "x");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.CopyFilesToClipboard(Nodes({dir("f/a.txt"), dir("f/D")}));
    // -1 means there is no pending cut, so a later paste of this clipboard copies rather than
    // moves.
    EXPECT_EQ(v.view.CutChangeCount, -1);
    const auto files = platform::Pasteboard::General().ReadFileUrls();
    EXPECT_EQ(files.paths, QStringList({dir("f/a.txt"), dir("f/D")}));
    EXPECT_FALSE(files.cut);
    EXPECT_EQ(v.view.GetClipboardFilePaths(), QStringList({dir("f/a.txt"), dir("f/D")}));

    v.view.PasteFromClipboard(false);   // never a prompt: strict mode would fail the test
    Settle();
    // Names are listed in sorted order. The folder and the file each get one copy, and the
    // originals stay.
    EXPECT_EQ(Names(dir("f")), QStringList({"D", "D copy", "a copy.txt", "a.txt"}));
    v.view.PasteFromClipboard(false);
    Settle();
    // A second paste adds new copies under names that differ from every existing entry, so the
    // earlier copies are kept.
    EXPECT_EQ(Names(dir("f")), QStringList({"D", "D copy", "D copy 3", "a copy 3.txt", "a copy.txt", "a.txt"}));
}

// Copying F and pasting while F is the shown folder would put F inside itself. The paste must
// refuse it without creating anything, log it and report it in one alert.
TEST(ClipboardOps, AFolderPastedIntoItselfIsRefused) {
    TempDir dir;
    dir.WriteFile("F/x.txt", "x");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("F")));
    v.view.CopyFilesToClipboard(Nodes({dir("F")}));
    // The log and alert captures are created before the paste so they receive what the paste
    // reports.
    testsupport::LogCapture log;
    fileopstest::AlertLog alerts;
    v.view.PasteFromClipboard(false);
    Settle();
    EXPECT_EQ(Names(dir("F")), QStringList({"x.txt"}));
    EXPECT_TRUE(log.Contains("Paste error: "));
    // The alert text is the summary line, a newline, then one "name: reason" line per refused
    // item.
    EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be pasted.\nF: a folder cannot go inside itself"}));
}

// A cut records the pasteboard's change count. After a paste it is reset to -1 and the clipboard
// is emptied, so pasting again cannot move or copy the same file twice.
TEST(ClipboardOps, CutThenPasteMovesOnceAndConsumesTheCut) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "a");
    dir.MakeDir("dst");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("dst")));
    v.view.CutFilesToClipboard(Nodes({dir("src/a.txt")}));
    // The stored count equals the current one only while the clipboard still holds this cut.
    EXPECT_EQ(v.view.CutChangeCount, platform::Pasteboard::General().ChangeCount());
    v.view.PasteFromClipboard(false);
    Settle();
    EXPECT_EQ(v.view.CutChangeCount, -1);
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "a");
    EXPECT_FALSE(platform::Exists(dir("src/a.txt")));
    // A real move happened, so it is recorded as the last file operation.
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
    EXPECT_TRUE(v.view.GetClipboardFilePaths().isEmpty()) << "the clipboard is cleared after pasting a cut";
    v.view.PasteFromClipboard(false);
    Settle();
    // The second paste finds no files and leaves the destination as it was.
    EXPECT_EQ(Names(dir("dst")), QStringList({"a.txt"}));
}

// Moving a file into the folder it is already in is a no-op. The cut is still consumed, and no
// operation is recorded.
TEST(ClipboardOps, CutPastedIntoItsOwnFolderMovesNothing) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.view.CutFilesToClipboard(Nodes({dir("f/a.txt")}));
    v.view.PasteFromClipboard(false);
    Settle();
    EXPECT_EQ(v.view.CutChangeCount, -1);
    EXPECT_EQ(Names(dir("f")), QStringList({"a.txt"}));
    EXPECT_FALSE(v.view.LastFileOperation.has_value());
}

// The operation word in the foreign data decides between move and copy: "cut" moves the file away
// from src.
TEST(ClipboardOps, OtherFileManagersCutAndCopyAreHonoured) {
    TempDir dir;
    dir.WriteFile("src/cut.txt", "cut");
    dir.WriteFile("src/copied.txt", "copied");
    dir.MakeDir("dst");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("dst")));
    ForeignClipboard("cut\n" + platform::FileUrlBytesFromPath(dir("src/cut.txt")));
    v.view.PasteFromClipboard(false);
    Settle();
    EXPECT_EQ(ReadAll(dir("dst/cut.txt")), "cut");
    EXPECT_FALSE(platform::Exists(dir("src/cut.txt")));

    // Our cut followed by another program's copy: the paste copies.
    v.view.CutFilesToClipboard(Nodes({dir("src/copied.txt")}));
    // The foreign copy replaces the clipboard after the view's own cut. The paste follows the
    // foreign "copy", so the source file remains.
    ForeignClipboard("copy\n" + platform::FileUrlBytesFromPath(dir("src/copied.txt")));
    v.view.PasteFromClipboard(false);
    Settle();
    EXPECT_EQ(ReadAll(dir("dst/copied.txt")), "copied");
    EXPECT_EQ(ReadAll(dir("src/copied.txt")), "copied");
}

TEST(ClipboardOps, CopyFullPathJoinsTheSelectedPaths) {
    TempDir dir;
    dir.WriteFile("f/a.txt");
    dir.WriteFile("f/b.txt");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    v.Outline()->SelectRows({0, 1, 2});   // ".." never counts
    v.view.MenuCopyFullPath();
    // The selected files' full paths are joined with newlines, with no trailing newline.
    EXPECT_EQ(platform::Pasteboard::General().Text(), dir("f/a.txt") + "\n" + dir("f/b.txt"));
}

// With the default launcher recorder, the terminal request opens in the shown folder. With a
// launcher that reports failure, the view shows a warning alert explaining how to configure a
// terminal.
TEST(ClipboardOps, OpenInTerminalStartsAProgramOrExplains) {
    TempDir dir;
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    {
        testsupport::ScopedLaunchRecorder launches;
        v.view.MenuOpenInTerminal();
        // The launch request may be made after the menu handler returns, so pending events are
        // processed before the recorded requests are read.
        QCoreApplication::processEvents();
        ASSERT_FALSE(launches.requests.empty());
        EXPECT_EQ(launches.requests[0].workingDirectory, dir.Path());
    }
    // Every launch now fails with the reason "missing". The responder answers the resulting alert
    // with its first button and copies out its texts, button titles and style.
    testsupport::ScopedLaunchRecorder failing([](const platform::LaunchRequest&) { return platform::LaunchResult{false, "missing"}; });
    QString message, informative;
    QStringList buttons;
    int style = -1;
    testsupport::ScopedModalResponder responder([&](QDialog& d) {
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        message = alert.MessageText();
        informative = alert.InformativeText();
        buttons = alert.ButtonTitles();
        style = alert.Style();
        return platform::kFirstButtonReturn;
    });
    v.view.OpenFolderInTerminal(dir.Path());
    // The alert may appear after this call returns, so the test waits until the responder has
    // recorded a message.
    ASSERT_TRUE(testsupport::WaitFor([&] { return !message.isEmpty(); }));
    EXPECT_EQ(message, "Couldn't open Terminal");
    EXPECT_EQ(informative, "No terminal application could be started. Set the TERMINAL environment variable to your terminal, "
                           "or install one such as xterm.");
    EXPECT_EQ(buttons, QStringList({"OK"}));
    EXPECT_EQ(style, platform::Warning);
}
