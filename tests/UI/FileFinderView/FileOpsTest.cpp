// Copy, move, duplicate and drop on a real view: the conflict prompt, refusals that protect
// the user's data, and undo of moves.
#include <gtest/gtest.h>

#include "FileOpsFixture.h"
#include "platform/Log.h"

#include <QMimeData>
#include <QTest>
#include <set>

using fileopstest::AnswerConflicts;
using fileopstest::Names;
using fileopstest::PromptSeen;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;
using Choice = FileFinderView::ConflictChoice;

namespace {
// Wraps FileFinderView::NodesForPaths so each test can pass a plain list of paths to the copy,
// move and duplicate calls.
FileFinderView::NodeList Nodes(const QStringList& paths) { return FileFinderView::NodesForPaths(paths); }
// The fixed part of every conflict prompt's message; when names are listed, it follows them after
// a blank line.
const QString kExplanation = QStringLiteral(
    "Keep Both keeps the existing items and adds the new ones with a \"copy\" name. Replace overwrites the existing items.");
} // namespace

// Only b.txt exists in dst, so the prompt title names that single item, and Skip leaves its old
// content while a.txt and c.txt are still copied.
TEST(ConflictPrompt, OneConflictAmongThreeNamesItAndSkipCopiesTheOthers) {
    TempDir dir;
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) dir.WriteFile(QStringLiteral("src/") + n, QByteArray("new ") + n);
    dir.WriteFile("dst/b.txt", "old b");
    ShownView v;
    PromptSeen seen;
    // The responder answers each conflict prompt with Skip and records what it saw into seen; it
    // is held in a local so it stays in effect through Settle.
    auto responder = AnswerConflicts(seen, int(Choice::Skip));
    v.view.CopyNodesTo(Nodes({dir("src/a.txt"), dir("src/b.txt"), dir("src/c.txt")}), dir("dst"));
    // Each operation is followed by Settle before the disk is read; the checks assume the run and
    // its prompt have finished by then.
    Settle();
    EXPECT_EQ(seen.title, "An item named \"b.txt\" already exists in \"dst\"");
    EXPECT_EQ(seen.message, kExplanation);
    EXPECT_EQ(seen.buttons, QStringList({"Keep Both", "Replace", "Skip", "Cancel"}));
    EXPECT_EQ(seen.defaultButton, "Keep Both");
    EXPECT_EQ(ReadAll(dir("dst/b.txt")), "old b");
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "new a.txt");
    EXPECT_EQ(ReadAll(dir("dst/c.txt")), "new c.txt");
}

// Seven conflicts are more than the prompt lists, so it names the first five and counts the rest
// (7 − 5 = 2); Cancel on a move must leave both folders untouched.
TEST(ConflictPrompt, SevenConflictsListFiveAndCancelChangesNothing) {
    TempDir dir;
    QStringList sources;
    for (int i = 1; i <= 7; ++i) {
        sources << dir.WriteFile(QStringLiteral("src/f%1").arg(i), "new");
        dir.WriteFile(QStringLiteral("dst/f%1").arg(i), "old");
    }
    ShownView v;
    PromptSeen seen;
    auto responder = AnswerConflicts(seen, int(Choice::Cancel));
    v.view.MoveNodesTo(Nodes(sources), dir("dst"));
    Settle();
    EXPECT_EQ(seen.title, "7 items already exist in \"dst\"");
    EXPECT_EQ(seen.message, "• f1\n• f2\n• f3\n• f4\n• f5\n… and 2 more\n\n" + kExplanation);
    EXPECT_EQ(Names(dir("src")).size(), 7);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(ReadAll(dir(QStringLiteral("dst/f%1").arg(i))), "old");
    // A cancelled move leaves no undo record.
    EXPECT_FALSE(v.view.LastFileOperation.has_value());
}

TEST(ConflictPrompt, KeepBothAddsCopyNamesAndReplaceMergesFolders) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "new a");
    dir.WriteFile("src/Photos/p1.jpg", "new p1");
    dir.WriteFile("dst/a.txt", "old a");
    dir.WriteFile("dst/Photos/p1.jpg", "old p1");
    dir.WriteFile("dst/Photos/p2.jpg", "old p2");
    ShownView v;
    PromptSeen seen;
    {
        auto responder = AnswerConflicts(seen, int(Choice::KeepBoth));
        v.view.CopyNodesTo(Nodes({dir("src/a.txt")}), dir("dst"));
        Settle();
    }
    // Keep Both puts " copy" before the extension and leaves the existing file alone.
    EXPECT_EQ(ReadAll(dir("dst/a copy.txt")), "new a");
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "old a");
    {
        auto responder = AnswerConflicts(seen, int(Choice::Replace));
        v.view.CopyNodesTo(Nodes({dir("src/Photos")}), dir("dst"));
        Settle();
    }
    // Replace on a folder merges into it: p1 is overwritten, but p2, which the source lacks,
    // survives.
    EXPECT_EQ(ReadAll(dir("dst/Photos/p1.jpg")), "new p1");
    EXPECT_EQ(ReadAll(dir("dst/Photos/p2.jpg")), "old p2");
    // No conflict, no prompt.
    const int prompts = seen.count;
    v.view.CopyNodesTo(Nodes({dir("src/a.txt")}), dir.MakeDir("empty"));
    Settle();
    EXPECT_EQ(seen.count, prompts);
    EXPECT_EQ(ReadAll(dir("empty/a.txt")), "new a");
}

// Moving or copying items into the folder they already sit in, with Replace as the answer, must
// neither delete nor duplicate them, even with both panes showing that folder.
TEST(FileOps, SameFolderInBothPanesWithReplaceLosesNothing) {
    TempDir dir;
    dir.WriteFile("shared/a.txt", "precious");
    dir.WriteFile("shared/F/inner.txt", "inner");
    ShownView v;
    v.view.DualPane = true;
    ASSERT_TRUE(v.Load(dir("shared"), false));
    ASSERT_TRUE(v.Load(dir("shared"), true));
    PromptSeen seen;
    auto responder = AnswerConflicts(seen, int(Choice::Replace));
    testsupport::LogCapture log;
    v.view.MoveNodesTo(Nodes({dir("shared/a.txt"), dir("shared/F")}), dir("shared"));
    Settle();
    v.view.CopyNodesTo(Nodes({dir("shared/a.txt"), dir("shared/F")}), dir("shared"));
    Settle();
    // One prompt per operation, covering both items, so two in all.
    EXPECT_EQ(seen.count, 2);
    EXPECT_EQ(ReadAll(dir("shared/a.txt")), "precious");
    EXPECT_EQ(ReadAll(dir("shared/F/inner.txt")), "inner");
    EXPECT_EQ(Names(dir("shared")), QStringList({"F", "a.txt"}));
    // The refusals surface only as log lines with these prefixes.
    EXPECT_TRUE(log.Contains("Move error: "));
    EXPECT_TRUE(log.Contains("Copy error: "));
}

// The third HandleDrop argument picks move (true) or copy (false), as the order of the two alerts
// shows; both must refuse F and leave F/sub as it was.
TEST(FileOps, FolderDroppedIntoItsOwnSubfolderIsRefused) {
    TempDir dir;
    dir.WriteFile("F/sub/x.txt", "x");
    ShownView v;
    fileopstest::AlertLog alerts;
    v.view.HandleDrop({dir("F")}, dir("F/sub"), true);
    Settle();
    v.view.HandleDrop({dir("F")}, dir("F/sub"), false);
    Settle();
    EXPECT_EQ(Names(dir("F/sub")), QStringList({"x.txt"}));
    EXPECT_EQ(ReadAll(dir("F/sub/x.txt")), "x");
    EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be moved.\nF: a folder cannot go inside itself",
                                          "Some items couldn't be copied.\nF: a folder cannot go inside itself"}));
}

// Two sources with one name in one request: the first goes through, and the second is refused with
// an alert instead of overwriting it.
TEST(FileOps, TwoItemsWithOneNameFromDifferentFoldersNeverOverwriteEachOther) {
    TempDir dir;
    dir.WriteFile("a/x.txt", "from a");
    dir.WriteFile("b/x.txt", "from b");
    dir.MakeDir("dst");
    ShownView v;
    {
        fileopstest::AlertLog alerts;
        v.view.MoveNodesTo(Nodes({dir("a/x.txt"), dir("b/x.txt")}), dir("dst"));
        Settle();
        // The AlertLog is scoped so that it holds only this move's alert.
        EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be moved.\nx.txt: another item of this request goes to the same place"}));
    }
    EXPECT_EQ(ReadAll(dir("dst/x.txt")), "from a");
    EXPECT_EQ(ReadAll(dir("b/x.txt")), "from b") << "the second item is refused and stays";

    // With Replace onto an existing name the same holds.
    dir.WriteFile("c/y.txt", "from c");
    dir.WriteFile("d/y.txt", "from d");
    dir.WriteFile("dst/y.txt", "old");
    PromptSeen seen;
    auto responder = AnswerConflicts(seen, int(Choice::Replace));
    v.view.MoveNodesTo(Nodes({dir("c/y.txt"), dir("d/y.txt")}), dir("dst"));
    Settle();
    EXPECT_EQ(ReadAll(dir("dst/y.txt")), "from c");
    EXPECT_EQ(ReadAll(dir("d/y.txt")), "from d");
}

// dst/x.txt is a symlink to a file outside; Replace must swap the link for a regular file and
// never write through it.
TEST(FileOps, ReplaceOntoASymlinkReplacesTheLinkNotItsTarget) {
    TempDir dir;
    const QString outside = dir.WriteFile("outside/keep.txt", "keep");
    dir.WriteFile("src/x.txt", "new");
    dir.Symlink(outside, "dst/x.txt");
    ShownView v;
    PromptSeen seen;
    auto responder = AnswerConflicts(seen, int(Choice::Replace));
    v.view.CopyNodesTo(Nodes({dir("src/x.txt")}), dir("dst"));
    Settle();
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(ReadAll(outside), "keep");
    EXPECT_FALSE(platform::Stat(dir("dst/x.txt"), false)->isSymlink);
    EXPECT_EQ(ReadAll(dir("dst/x.txt")), "new");
}

// A move of a file and a folder is recorded as two pairs, and undo puts both back even after their
// old parent folder is removed.
TEST(FileOps, MoveIsRecordedAndUndone) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "a");
    dir.WriteFile("src/F/f.txt", "f");
    dir.MakeDir("dst");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("dst")));
    v.view.MoveNodesTo(Nodes({dir("src/a.txt"), dir("src/F")}), dir("dst"));
    Settle();
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
    EXPECT_EQ(v.view.LastFileOperation->Pairs.size(), 2u);
    EXPECT_EQ(Names(dir("dst")), QStringList({"F", "a.txt"}));
    // The former folder is gone too: undo makes it again.
    ::rmdir(platform::EncodePath(dir("src"))->c_str());
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_FALSE(v.view.LastFileOperation.has_value());
    EXPECT_EQ(ReadAll(dir("src/a.txt")), "a");
    EXPECT_EQ(ReadAll(dir("src/F/f.txt")), "f");
    EXPECT_TRUE(Names(dir("dst")).isEmpty());
    // A second undo does nothing; a move that moved nothing keeps the earlier record.
    v.view.UndoLastFileOp();
    v.view.MoveNodesTo(Nodes({dir("src/a.txt")}), dir("dst"));
    Settle();
    ASSERT_TRUE(v.view.LastFileOperation.has_value());
    fileopstest::AlertLog alerts;
    // F into itself, written with a trailing slash, is refused and moves nothing, so the record of
    // the preceding one-file move must survive; the first item of its first pair is the moved
    // file's old path.
    v.view.MoveNodesTo(Nodes({dir("src/F")}), dir("src/F/"));
    Settle();
    EXPECT_EQ(v.view.LastFileOperation->Pairs.front().first, dir("src/a.txt"));
}

// Undo never overwrites a file that now holds an entry's old name: it alerts with the error, still
// drops the record, and leaves both files in place.
TEST(FileOps, UndoLeavesAnEntryWhoseFormerNameIsTakenAgain) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "moved");
    dir.MakeDir("dst");
    ShownView v;
    v.view.MoveNodesTo(Nodes({dir("src/a.txt")}), dir("dst"));
    Settle();
    dir.WriteFile("src/a.txt", "new one");
    fileopstest::AlertLog alerts;
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(alerts.alerts, QStringList({"Some items couldn't be put back.\na.txt: File exists"}));
    EXPECT_FALSE(v.view.LastFileOperation.has_value());
    EXPECT_EQ(ReadAll(dir("src/a.txt")), "new one");
    EXPECT_EQ(ReadAll(dir("dst/a.txt")), "moved");
}

// Duplicating skips a repeated path, copies folders with their contents, and, when "a copy.txt"
// exists, the next expected copy name is "a copy 3.txt".
TEST(FileOps, DuplicateGivesSuccessiveCopyNames) {
    TempDir dir;
    dir.WriteFile("a.txt", "a");
    dir.WriteFile("F/x", "x");
    ShownView v;
    // The same item listed twice is duplicated once.
    v.view.DuplicateItems(Nodes({dir("a.txt"), dir("a.txt"), dir("F")}));
    Settle();
    EXPECT_EQ(Names(dir.Path()), QStringList({"F", "F copy", "a copy.txt", "a.txt"}));
    EXPECT_EQ(ReadAll(dir("F copy/x")), "x");
    v.view.DuplicateItems(Nodes({dir("a.txt")}));
    Settle();
    EXPECT_EQ(Names(dir.Path()), QStringList({"F", "F copy", "a copy 3.txt", "a copy.txt", "a.txt"}));
}

// Ctrl+D names each copy by the last dot of the name's own bytes: a name with two dots, none,
// one ending in its dot, one whose " copy" name is taken, one not in UTF-8, and one so long
// that " copy" cuts its base between two characters.
TEST(FileOps, CtrlDNamesEachCopyByItsLastDot) {
    TempDir dir;
    // Each case maps a name to its expected copy: "x.tar.gz" splits at its last dot, and "trail."
    // loses its dot. The long name is 249 + 2 + 4 = 255 bytes, and its copy is 246 + 5 + 4 = 255
    // bytes, so the base shrinks from 251 bytes to 246 to make room for " copy".
    const struct {
        std::string name, copy;
    } cases[] = {
        {"a.txt", "a copy.txt"},
        {"x.tar.gz", "x.tar copy.gz"},
        {"noext", "noext copy"},
        {"trail.", "trail copy"},
        {"b.txt", "b copy 3.txt"},
        {"b copy.txt", "b copy copy.txt"},
        {"r\xe9sum\xe9.txt", "r\xe9sum\xe9 copy.txt"},
        {std::string(249, 'n') + "\xc3\xa9.bin", std::string(246, 'n') + " copy.bin"},
    };
    std::set<std::string> expected;
    for (const auto& c : cases) {
        // Each file holds its own name's bytes, so the last check can tell which source each copy
        // came from.
        dir.WriteFileBytes(c.name, QByteArray::fromStdString(c.name));
        // Both the name and its copy go in, so expected holds 16 names.
        expected.insert({c.name, c.copy});
    }
    ShownView v;
    ASSERT_TRUE(v.Load(dir.Path()));
    // Focus on the outline, then Ctrl+A selects every row and Ctrl+D duplicates the selection in
    // one step.
    v.Outline()->setFocus();
    QTest::keyClick(v.Outline(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(v.Outline(), Qt::Key_D, Qt::ControlModifier);
    // Waits until all 8 copies exist next to the 8 originals.
    ASSERT_TRUE(testsupport::WaitFor([&] { return Names(dir.Path()).size() == qsizetype(expected.size()); }));
    Settle();
    std::vector<platform::DirEntry> entries;
    ASSERT_TRUE(platform::ReadDirectory(dir.Path(), entries));
    std::set<std::string> names;
    // Names are read as raw bytes, so the non-UTF-8 entries are compared byte for byte, not
    // through QString.
    for (const auto& e : entries) names.insert(e.name);
    EXPECT_EQ(names, expected);
    // Paths are built by joining the encoded folder with the raw copy name and then decoding, so
    // names that are not UTF-8 reach ReadAll intact.
    const std::string folder = *platform::EncodePath(dir.Path());
    for (const auto& c : cases) EXPECT_EQ(ReadAll(platform::DecodePath(folder + "/" + c.copy)), QByteArray::fromStdString(c.name)) << c.copy;
}

TEST(FileOps, NonUtf8NameCopiedMovedAndUndone) {
    TempDir dir;
    const std::string raw = "r\xe9sum\xe9.txt";
    const QString src = dir.WriteFileBytes("src/" + raw, "cv");
    dir.MakeDir("copy");
    dir.MakeDir("move");
    ShownView v;
    v.view.CopyNodesTo(Nodes({src}), dir("copy"));
    Settle();
    // The copy's path is built from the raw bytes, so a match proves the name was kept byte for
    // byte.
    EXPECT_EQ(ReadAll(platform::DecodePath(*platform::EncodePath(dir("copy")) + "/" + raw)), "cv");
    v.view.MoveNodesTo(Nodes({src}), dir("move"));
    Settle();
    const QString moved = platform::DecodePath(*platform::EncodePath(dir("move")) + "/" + raw);
    EXPECT_EQ(ReadAll(moved), "cv");
    EXPECT_FALSE(platform::Exists(src));
    // Undo acts on the most recent operation, the move, and brings the file back under its
    // original bytes.
    v.view.UndoLastFileOp();
    Settle();
    EXPECT_EQ(ReadAll(src), "cv");
    EXPECT_FALSE(platform::Exists(moved));
}

// A drop with no target item copies into the pane's own folder and leaves the source; after that
// the rows are "..", "d.txt" and "sub".
TEST(FileOps, DropOnThePaneCopiesIntoItsFolder) {
    TempDir dir;
    dir.WriteFile("src/d.txt", "dropped");
    dir.WriteFile("src/F/f.txt", "f");
    dir.MakeDir("pane/sub");
    const QString file = dir.WriteFile("file.txt", "kept");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("pane")));
    QMimeData data;
    data.setUrls({platform::FileUrlFromPath(dir("src/d.txt"))});
    EXPECT_TRUE(v.Outline()->DataSource()->AcceptDrop(&data, nullptr, Qt::CopyAction, nullptr));
    Settle();
    EXPECT_EQ(ReadAll(dir("pane/d.txt")), "dropped");
    EXPECT_EQ(ReadAll(dir("src/d.txt")), "dropped");
    EXPECT_EQ(v.Names(), QStringList({"..", "d.txt", "sub"}));

    // A destination that is not an existing folder takes nothing, copied or moved: a folder
    // row whose folder vanished, or a path that names a file.
    const auto sub = v.Outline()->ItemAtRow(2);
    const int beforeRemoval = v.reloads[0];
    ASSERT_TRUE(::rmdir(platform::EncodePath(dir("pane/sub"))->c_str()) == 0);
    // The watcher's own rescan for the removal comes first, so it is not counted below.
    ASSERT_TRUE(v.WaitForReload(false, beforeRemoval));
    testsupport::LogCapture log;
    // The baseline is taken after the watcher's rescan, so any later reload would come from a
    // started run.
    const int reloads = v.reloads[0];
    // The row still exists, but its folder is gone, so AcceptDrop refuses it.
    EXPECT_FALSE(v.Outline()->DataSource()->AcceptDrop(&data, nullptr, Qt::CopyAction, sub));
    // Both a vanished folder and a file path, each tried as copy and as move, must leave every
    // item where it was without logging anything.
    for (const QString& destination : {dir("pane/sub"), file})
        for (bool move : {false, true}) {
            v.view.HandleDrop({dir("src/d.txt"), dir("src/F")}, destination, move);
            Settle();
        }
    EXPECT_FALSE(platform::Exists(dir("pane/sub")));
    EXPECT_EQ(ReadAll(file), "kept");
    EXPECT_EQ(ReadAll(dir("src/d.txt")), "dropped");
    EXPECT_EQ(ReadAll(dir("src/F/f.txt")), "f");
    EXPECT_TRUE(log.Messages().empty()) << log.Messages().front().toStdString();
    EXPECT_EQ(v.reloads[0], reloads) << "no run started, so nothing rescanned";
}

// Escape runs first and adds nothing; Return then takes the default, Keep Both, and adds "a
// copy.txt".
TEST(ConflictPrompt, ReturnKeepsBothAndEscapeCancels) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "new");
    dir.WriteFile("dst/a.txt", "old");
    ShownView v;
    const std::pair<Qt::Key, QStringList> cases[] = {{Qt::Key_Escape, {"a.txt"}}, {Qt::Key_Return, {"a copy.txt", "a.txt"}}};
    for (const auto& [key, names] : cases) {
        // The buttons as laid out from the right edge leftwards; the key pressed in the shown window.
        QStringList rightToLeft;
        // key is captured by copy because a structured binding can't be named in a lambda capture
        // before C++20.
        testsupport::ScopedModalResponder responder([&, key = key](QDialog& d) {
            QList<QPushButton*> buttons = d.findChildren<QPushButton*>();
            // Sorting by x in descending order lists the buttons from the rightmost, so the
            // default Keep Both comes first.
            std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() > b->x(); });
            for (QPushButton* b : buttons) rightToLeft << b->text();
            d.show();
            QTest::keyClick(&d, key);
            // Returns the dialog's own result after the key press, so the view acts on whatever
            // that key chose.
            return d.result();
        });
        v.view.CopyNodesTo(Nodes({dir("src/a.txt")}), dir("dst"));
        Settle();
        EXPECT_EQ(rightToLeft, QStringList({"Keep Both", "Replace", "Skip", "Cancel"}));
        EXPECT_EQ(Names(dir("dst")), names) << QKeySequence(key).toString().toStdString();
        EXPECT_EQ(ReadAll(dir("dst/a.txt")), "old");
    }
    // The copy made on the Return pass holds the source's content.
    EXPECT_EQ(ReadAll(dir("dst/a copy.txt")), "new");
}
