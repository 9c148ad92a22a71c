// Rename, new folder and new file on real folders: the name prompts, what changes on disk,
// the failure alerts and the row selected afterwards.
#include <gtest/gtest.h>
#include <QLineEdit>

#include "FileOpsFixture.h"
#include "platform/Modal.h"
#include "platform/Rename.h"

using fileopstest::Names;
using fileopstest::Settle;
using panetest::ShownView;
using testsupport::ReadAll;
using testsupport::TempDir;

namespace {

// What one prompt showed; the fill step types into its field and returns the answer.
struct Prompt {
    // A style or cursor of −1 means the value was not recorded; a fieldWidth of 0 means the prompt
    // had no text field.
    QString message, informative, fieldText, selected;
    QStringList buttons;
    int style = -1, cursor = -1, fieldWidth = 0;
    bool fieldFocused = false;
};

// For as long as a Prompts object lives it answers each modal alert. It records the alert in seen
// and uses the answer at the same position.
struct Prompts {
    std::vector<Prompt> seen;
    // Answers in order: text to type (nullopt leaves the field) and the button code.
    std::vector<std::pair<std::optional<QString>, int>> answers;
    testsupport::ScopedModalResponder responder{[this](QDialog& d) {
        // A reference dynamic_cast throws std::bad_cast if a dialog is not a ModalAlert, so any
        // other dialog makes the test fail.
        auto& alert = dynamic_cast<platform::ModalAlert&>(d);
        Prompt p;
        p.message = alert.MessageText();
        p.informative = alert.InformativeText();
        p.buttons = alert.ButtonTitles();
        p.style = alert.Style();
        const size_t i = seen.size();
        if (auto* edit = qobject_cast<QLineEdit*>(alert.AccessoryView())) {
            p.fieldText = edit->text();
            p.selected = edit->selectedText();
            p.cursor = edit->cursorPosition();
            p.fieldWidth = edit->width();
            p.fieldFocused = alert.focusWidget() == edit;
            // The field's text, selection, cursor and focus are read before any typing, so they
            // describe the prompt as first shown.
            if (i < answers.size() && answers[i].first) edit->setText(*answers[i].first);
        }
        seen.push_back(p);
        // Prompts beyond the supplied answers are accepted with the first button.
        return i < answers.size() ? answers[i].second : platform::kFirstButtonReturn;
    }};
};

// Node resolves a single path through NodesForPaths and takes the one node it returns.
FileFinderView::NodePtr Node(const QString& path) { return FileFinderView::NodesForPaths({path}).front(); }

constexpr int kAccept = platform::kFirstButtonReturn;
// The second button is Cancel, matching the prompts' button order of Rename or Create, then
// Cancel.
constexpr int kCancel = platform::kFirstButtonReturn + 1;

} // namespace

// The base is the part before the last dot of a file: notes.txt gives 5 and archive.tar.gz gives
// 11. A folder's whole name counts as base even with a dot (Photos.old gives 10). A dot file gives
// 0, and a trailing dot gives the whole 9 characters.
TEST(NameRules, BaseLengthAndFieldWidth) {
    struct Case { const char* name; bool folder; int base; };
    for (const Case& c : {Case{"notes.txt", false, 5}, Case{"Photos.old", true, 10}, Case{".profile", false, 0}, Case{"archive.tar.gz", false, 11},
                          Case{"trailing.", false, 9}, Case{"plain", false, 5}, Case{"App.app", true, 7}})
        EXPECT_EQ(FileFinderView::NameBaseLength(QString::fromUtf8(c.name), c.folder), c.base) << c.name;

    // The width is at least 420 and at most 200 less than the screen (1440 − 200 = 1240). On a
    // 500-point screen that cap would be 300, so the 420 minimum wins.
    EXPECT_EQ(FileFinderView::RenameFieldWidth("a.txt", 1440), 420);
    EXPECT_EQ(FileFinderView::RenameFieldWidth(QString(400, u'W'), 1440), 1240) << "up to 200 less than the screen";
    EXPECT_EQ(FileFinderView::RenameFieldWidth(QString(400, u'W'), 500), 420) << "a narrow screen keeps the minimum";
    const int mid = FileFinderView::RenameFieldWidth(QString(60, u'W'), 1440);
    EXPECT_GT(mid, 420);
    EXPECT_LT(mid, 1240);
}

// RenameEntry returns an empty string on success and an error text otherwise. Case-only renames
// succeed, while renames onto another existing entry, names with "/", "." or "..", and names with
// an embedded NUL fail.
TEST(RenameEntry, OnDisk) {
    TempDir dir;
    struct Case {
        QString from, to;
        bool ok;
        QString error;   // fragment of the failure text
    };
    dir.WriteFile("a/plain.txt", "p");
    dir.WriteFile("a/Report.pdf", "r");
    dir.MakeDir("a/Folder/inner");
    dir.WriteFile("a/taken.txt", "t1");
    dir.WriteFile("a/other.txt", "t2");
    dir.WriteFile("a/Clash.txt", "upper");
    dir.WriteFile("a/clash.txt", "lower");
    dir.WriteFile("a/keep.txt", "k");
    // The NUL sits inside the name, so the name cannot be passed through as a C string.
    const QString nul = QStringLiteral("bad") + QChar(0) + QStringLiteral("name");
    const std::vector<Case> cases = {
        {"plain.txt", "renamed.txt", true, {}},
        {"Report.pdf", "report.pdf", true, {}},
        {"Folder", "Moved Folder", true, {}},
        {"taken.txt", "other.txt", false, "File exists"},
        {"Clash.txt", "clash.txt", false, "File exists"},
        {"keep.txt", "sub/x.txt", false, "\"/\""},
        {"keep.txt", ".", false, "\"..\""},
        {"keep.txt", "..", false, "\"..\""},
        {"keep.txt", nul, false, "cannot hold"},
    };
    for (const Case& c : cases) {
        const QString error = platform::RenameEntry(dir("a/" + c.from), c.to);
        EXPECT_EQ(error.isEmpty(), c.ok) << c.from.toStdString() << " -> " << c.to.toStdString() << ": " << error.toStdString();
        if (!c.ok) {
            EXPECT_TRUE(error.contains(c.error)) << error.toStdString();
        }
    }
    EXPECT_EQ(Names(dir("a")), QStringList({"Clash.txt", "Moved Folder", "clash.txt", "keep.txt", "other.txt", "renamed.txt", "report.pdf", "taken.txt"}))
        << "no temporary .corvrename entry is left behind";
    EXPECT_EQ(ReadAll(dir("a/report.pdf")), "r");
    EXPECT_TRUE(platform::IsDirectory(dir("a/Moved Folder/inner")));
    EXPECT_EQ(ReadAll(dir("a/taken.txt")), "t1");
    EXPECT_EQ(ReadAll(dir("a/other.txt")), "t2");
    EXPECT_EQ(ReadAll(dir("a/Clash.txt")), "upper") << "a case-only rename onto another entry puts the item back";
    EXPECT_EQ(ReadAll(dir("a/clash.txt")), "lower");
}

// The file name is written from raw bytes, and rawName.at(3) is the character the name reads back
// with at that byte. Reusing that character lets a case-only rename keep the byte unchanged.
TEST(RenameEntry, NamesThatAreNotUtf8) {
    TempDir dir;
    const QString raw = dir.WriteFileBytes("caf\xe9.txt", "x");
    const QString rawName = platform::FileName(raw);
    // A change of case only, keeping the byte that is not UTF-8.
    const QString upper = QStringLiteral("CAF") + rawName.at(3) + QStringLiteral(".TXT");
    EXPECT_EQ(platform::RenameEntry(raw, upper), QString());
    std::vector<platform::DirEntry> entries;
    platform::ReadDirectory(dir.Path(), entries);
    ASSERT_EQ(entries.size(), 1u);
    // The directory entry is compared as bytes, proving the non-UTF-8 byte survived the case
    // change.
    EXPECT_EQ(entries[0].name, "CAF\xe9.TXT");
    EXPECT_EQ(platform::RenameEntry(dir.Path() + "/" + upper, "cafe.txt"), QString());
    EXPECT_EQ(ReadAll(dir("cafe.txt")), "x");
}

// The typed name is trimmed, so "  Alpha.txt " becomes Alpha.txt. After the rescan the renamed
// item sorts to row 1 and is selected. A short name gets the 420-point minimum width.
TEST(RenameItem, PromptRenamesAndSelectsTheRow) {
    TempDir dir;
    dir.WriteFile("f/notes.txt", "n");
    dir.WriteFile("f/zeta.txt", "z");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    Prompts prompts;
    prompts.answers = {{QStringLiteral("  Alpha.txt "), kAccept}};
    v.view.RenameItem(Node(dir("f/notes.txt")), false);
    // Settle lets the rescan after the rename finish before rows are read.
    Settle();
    ASSERT_EQ(prompts.seen.size(), 1u);
    const Prompt& p = prompts.seen[0];
    EXPECT_EQ(p.message, "Rename");
    EXPECT_EQ(p.informative, "");
    EXPECT_EQ(p.buttons, QStringList({"Rename", "Cancel"}));
    EXPECT_EQ(p.fieldText, "notes.txt");
    EXPECT_EQ(p.selected, "notes") << "the extension stays outside the selection";
    EXPECT_EQ(p.fieldWidth, 420);
    EXPECT_TRUE(p.fieldFocused);
    EXPECT_EQ(Names(dir("f")), QStringList({"Alpha.txt", "zeta.txt"}));
    EXPECT_EQ(v.Names(), QStringList({"..", "Alpha.txt", "zeta.txt"}));
    ASSERT_EQ(v.Selected(), std::vector<int>{1});
}

// A folder's whole name is preselected; a dot file has a base length of 0, so nothing is selected
// and the cursor sits at 0.
TEST(RenameItem, InitialSelectionOfFoldersAndDotFiles) {
    TempDir dir;
    dir.MakeDir("f/Photos.old");
    dir.WriteFile("f/.profile");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    Prompts prompts;
    prompts.answers = {{std::nullopt, kCancel}, {std::nullopt, kCancel}};
    v.view.RenameItem(Node(dir("f/Photos.old")), false);
    v.view.RenameItem(Node(dir("f/.profile")), false);
    ASSERT_EQ(prompts.seen.size(), 2u);
    EXPECT_EQ(prompts.seen[0].selected, "Photos.old");
    EXPECT_EQ(prompts.seen[1].selected, "");
    EXPECT_EQ(prompts.seen[1].cursor, 0);
}

// A rename onto a taken name shows a second, critical alert with only OK, carrying the system text
// for EEXIST, and both files keep their contents.
TEST(RenameItem, TakenNameShowsTheFailureAndChangesNothing) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    dir.WriteFile("f/b.txt", "b");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    Prompts prompts;
    prompts.answers = {{QStringLiteral("b.txt"), kAccept}, {std::nullopt, kAccept}};
    v.view.RenameItem(Node(dir("f/a.txt")), false);
    ASSERT_EQ(prompts.seen.size(), 2u);
    const Prompt& failure = prompts.seen[1];
    EXPECT_EQ(failure.message, "Rename Failed");
    EXPECT_EQ(failure.informative, platform::ErrorText(EEXIST));
    EXPECT_EQ(failure.style, platform::Critical);
    EXPECT_EQ(failure.buttons, QStringList({"OK"}));
    EXPECT_EQ(ReadAll(dir("f/a.txt")), "a");
    EXPECT_EQ(ReadAll(dir("f/b.txt")), "b");

    prompts.seen.clear();
    // A name with "/" gets its own message instead of a system error.
    prompts.answers = {{QStringLiteral("x/y"), kAccept}, {std::nullopt, kAccept}};
    v.view.RenameItem(Node(dir("f/a.txt")), false);
    ASSERT_EQ(prompts.seen.size(), 2u);
    EXPECT_EQ(prompts.seen[1].message, "Rename Failed");
    EXPECT_EQ(prompts.seen[1].informative, "A name cannot contain \"/\".");
    EXPECT_EQ(Names(dir("f")), QStringList({"a.txt", "b.txt"}));
}

// An entry that is blank after trimming, one that equals the current name after trimming, and a
// cancel all end quietly, with no alert and no rescan.
TEST(RenameItem, BlankUnchangedOrCancelledDoesNothing) {
    TempDir dir;
    dir.WriteFile("f/a.txt", "a");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    const int before = v.reloads[0];
    Prompts prompts;
    prompts.answers = {{QStringLiteral("   "), kAccept}, {QStringLiteral(" a.txt"), kAccept}, {QStringLiteral("b.txt"), kCancel}};
    for (int i = 0; i < 3; ++i) v.view.RenameItem(Node(dir("f/a.txt")), false);
    Settle();
    EXPECT_EQ(prompts.seen.size(), 3u) << "no failure alert";
    EXPECT_EQ(Names(dir("f")), QStringList({"a.txt"}));
    EXPECT_EQ(v.reloads[0], before) << "no rescan";
}

// The argument true targets the right pane, which is the one loaded here. The name is trimmed, and
// the new folder takes its sorted place in that pane without being selected.
TEST(NewFolder, CreatesNestedAndKeepsWhatExists) {
    TempDir dir;
    dir.WriteFile("f/file", "f");
    dir.MakeDir("f/Existing");
    dir.WriteFile("f/Existing/inside", "i");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f"), true));
    Prompts prompts;
    prompts.answers = {{QStringLiteral(" Projects "), kAccept}};
    v.view.CreateNewFolderInternal(true);
    Settle();
    ASSERT_EQ(prompts.seen.size(), 1u);
    const Prompt& p = prompts.seen[0];
    EXPECT_EQ(p.message, "New Folder");
    EXPECT_EQ(p.informative, "Enter a name for the new folder:");
    EXPECT_EQ(p.buttons, QStringList({"Create", "Cancel"}));
    EXPECT_EQ(p.selected, "New Folder");
    EXPECT_EQ(p.fieldWidth, 420);
    EXPECT_TRUE(platform::IsDirectory(dir("f/Projects")));
    EXPECT_EQ(v.Names(true), QStringList({"..", "Existing", "file", "Projects"}));
    EXPECT_TRUE(v.Selected(true).empty()) << "nothing new is selected";

    prompts.seen.clear();
    // Naming an existing folder passes quietly without touching its contents, and a name with
    // slashes creates the nested folders.
    prompts.answers = {{QStringLiteral("Existing"), kAccept}, {QStringLiteral("a/b/c"), kAccept}};
    v.view.CreateNewFolderInternal(true);
    v.view.CreateNewFolderInternal(true);
    EXPECT_EQ(prompts.seen.size(), 2u) << "an existing folder is no failure";
    EXPECT_EQ(ReadAll(dir("f/Existing/inside")), "i");
    EXPECT_TRUE(platform::IsDirectory(dir("f/a/b/c")));
}

// A name taken by a regular file fails with the EEXIST text. "../escape" is refused with the dot
// message, and nothing is created outside the folder.
TEST(NewFolder, FailuresAreReported) {
    TempDir dir;
    dir.WriteFile("f/file", "f");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    struct Case { QString name, text; };
    // A fresh Prompts per case restarts the answer index at 0, while the same view is reused.
    for (const Case& c : {Case{"file", platform::ErrorText(EEXIST)}, Case{"../escape", "A folder name cannot be \".\" or \"..\"."}}) {
        Prompts prompts;
        prompts.answers = {{c.name, kAccept}, {std::nullopt, kAccept}};
        v.view.CreateNewFolderInternal(false);
        ASSERT_EQ(prompts.seen.size(), 2u) << c.name.toStdString();
        EXPECT_EQ(prompts.seen[1].message, "Create Folder Failed");
        EXPECT_EQ(prompts.seen[1].informative, c.text);
        EXPECT_EQ(prompts.seen[1].style, platform::Critical);
    }
    EXPECT_EQ(ReadAll(dir("f/file")), "f");
    EXPECT_FALSE(platform::Exists(dir("escape")));
}

// The prompt is prefilled with untitled.txt with its base selected. The trimmed name becomes an
// empty regular file that appears in the listing unselected.
TEST(NewFile, CreatesAnEmptyFileAndNeverReplaces) {
    TempDir dir;
    dir.WriteFile("f/taken.txt", "keep");
    dir.MakeDir("f/folder");
    // The dangling link points at a path that does not exist, which checks that an entry counts as
    // taken even when its link target is missing.
    dir.Symlink(dir("nowhere"), "f/dangling");
    ShownView v;
    ASSERT_TRUE(v.Load(dir("f")));
    {
        Prompts prompts;
        prompts.answers = {{QStringLiteral(" notes.md "), kAccept}};
        v.view.CreateNewFileInternal(false);
        Settle();
        ASSERT_EQ(prompts.seen.size(), 1u);
        const Prompt& p = prompts.seen[0];
        EXPECT_EQ(p.message, "New File");
        EXPECT_EQ(p.informative, "Enter a name for the new file:");
        EXPECT_EQ(p.buttons, QStringList({"Create", "Cancel"}));
        EXPECT_EQ(p.fieldText, "untitled.txt");
        EXPECT_EQ(p.selected, "untitled");
        EXPECT_TRUE(p.fieldFocused);
        const auto st = platform::Stat(dir("f/notes.md"));
        ASSERT_TRUE(st && st->isRegular);
        EXPECT_EQ(st->size, 0);
        EXPECT_TRUE(v.Names().contains("notes.md"));
        EXPECT_TRUE(v.Selected().empty());
    }
    struct Case { QString name, text; };
    // A taken file, a folder and a dangling link each give the same "already exists" text, and a
    // name with "/" is refused.
    for (const Case& c : {Case{"taken.txt", "\"taken.txt\" already exists."}, Case{"folder", "\"folder\" already exists."},
                          Case{"dangling", "\"dangling\" already exists."}, Case{"folder/inner.txt", "A name cannot contain \"/\"."}}) {
        Prompts prompts;
        prompts.answers = {{c.name, kAccept}, {std::nullopt, kAccept}};
        v.view.CreateNewFileInternal(false);
        ASSERT_EQ(prompts.seen.size(), 2u) << c.name.toStdString();
        EXPECT_EQ(prompts.seen[1].message, "Create File Failed");
        EXPECT_EQ(prompts.seen[1].informative, c.text);
        EXPECT_EQ(prompts.seen[1].buttons, QStringList({"OK"}));
    }
    EXPECT_EQ(ReadAll(dir("f/taken.txt")), "keep");
    EXPECT_FALSE(platform::Exists(dir("nowhere"))) << "the link's target is not created";
    EXPECT_FALSE(platform::Exists(dir("f/folder/inner.txt")));
}
