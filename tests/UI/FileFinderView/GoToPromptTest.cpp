// The go-to prompt on screen: prefill, suggestions from listings, bookmarks and walks, the
// keys of its input, accepting and the pane it navigates.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QClipboard>
#include <QGuiApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

#include "Services/Settings.h"
#include "UI/FileFinderView/FsNode.h"
#include "UI/FileFinderView/GoToFolderPrompt.h"
#include "WindowHost.h"
#include "platform/Dispatch.h"
#include "platform/Path.h"

using Prompt = FileFinderView::GoToFolderPrompt;
using testsupport::TempDir;
using testsupport::WaitFor;

namespace {

// The rows as shown (abbreviated paths).
QStringList ShownRows(QDialog& dialog) {
    // Runs the go-to prompt on screen through the modal responder. RunPrompt hands the prompt to a
    // check function while its panel runs and returns the prompt's result; the helpers read the
    // list rows, replace the input text and press keys in it. Suggestions come from background
    // listings and walks, so checks wait for them with WaitFor before pressing keys. The later
    // tests open the prompt from a WindowHost view, by PromptGoTo or Ctrl+G, and check the folder,
    // selection and history of the pane it moves.
    QStringList rows;
    // Rows come from the list view's model, column 0, in display form with home shown as "~".
    const QAbstractItemModel* model = dialog.findChild<QListView*>()->model();
    for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
    return rows;
}

void Type(QDialog& dialog, const QString& text) {
    auto* input = dialog.findChild<QLineEdit*>();
    // Selecting all first makes the typed text replace the input instead of adding to it.
    input->selectAll();
    QTest::keyClicks(input, text);
}

void Key(QDialog& dialog, Qt::Key key) { QTest::keyClick(dialog.findChild<QLineEdit*>(), key); }

// Runs a prompt whose responder calls answer with the prompt; returns the prompt's result.
std::optional<QString> RunPrompt(Prompt& prompt, const std::function<void(Prompt&)>& answer) {
    testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
        answer(prompt);
        // Returning the dialog's own result lets the keys pressed in answer, such as Return or
        // Escape, decide acceptance.
        return dialog.result();
    });
    return prompt.Run();
}

QString SelectedPath(FileFinderView::FileOutlineView* outline) {
    const auto rows = outline->SelectedRows();
    // Gives an empty string when zero or several rows are selected.
    return rows.size() == 1 ? outline->ItemAtRow(rows.front())->Path() : QString();
}

} // namespace

TEST(GoToPrompt, OpensOnTheCurrentFolderWithItsSubfoldersInNameOrder) {
    const QString docs = platform::JoinPath(Prompt::HomeFolder(), "Documents");
    // The test main gives the process its own temporary home folder.
    const std::string d = docs.toStdString();
    // Makes three folders in mixed case, a hidden folder and a file under the home's Documents.
    ASSERT_EQ(std::system(("mkdir -p '" + d + "/beta' '" + d + "/Alpha' '" + d + "/gamma' '" + d + "/.hid' && touch '" + d +
                           "/notes.txt'").c_str()), 0);

    Prompt prompt(docs, {}, false);
    const auto result = RunPrompt(prompt, [&](Prompt& p) {
        EXPECT_EQ(p.Panel->windowTitle(), "Go to Folder");
        EXPECT_EQ(p.Input->text(), "~/Documents/");
        // The prefill is fully selected so the first key typed replaces it.
        EXPECT_EQ(p.Input->selectedText(), "~/Documents/");
        EXPECT_EQ(p.Input->placeholderText(), "Path, ~/folder, or folder name");
        // Only the three visible folders are suggested; the dot folder and the file are left out.
        EXPECT_TRUE(WaitFor([&] { return p.Suggestions.size() == 3; }));
        // The order ignores case: Alpha, beta, gamma.
        EXPECT_EQ(ShownRows(*p.Panel), QStringList({"~/Documents/Alpha", "~/Documents/beta", "~/Documents/gamma"}));
        Key(*p.Panel, Qt::Key_Escape);
    });
    // Escape gives no result.
    EXPECT_FALSE(result);
    EXPECT_EQ(Prompt(QString(), {}, true).Panel->windowTitle(), "Go to File");
}

TEST(GoToPrompt, ArrowsTabAndDeliveriesMoveTheSelection) {
    TempDir t;
    t.MakeDir("list/a1");
    t.MakeDir("list/a2/inner1");
    t.MakeDir("list/a2/inner2");
    t.MakeDir("list/a3");
    Prompt prompt(t("list"), {}, false);
    RunPrompt(prompt, [&](Prompt& p) {
        ASSERT_TRUE(WaitFor([&] { return p.Suggestions.size() == 3; }));
        Key(*p.Panel, Qt::Key_Up);  // nothing selected: Up takes the last row
        EXPECT_EQ(p.SelectedRow(), 2);
        Key(*p.Panel, Qt::Key_Down);  // no wrap
        EXPECT_EQ(p.SelectedRow(), 2);
        Key(*p.Panel, Qt::Key_Up);
        EXPECT_EQ(p.SelectedRow(), 1);
        // A walk delivery refreshes the list and clears the selection.
        p.DeliverDeepCandidates({{t("list/a1"), "a1"}});
        EXPECT_EQ(p.SelectedRow(), -1);
        Key(*p.Panel, Qt::Key_Down);
        Key(*p.Panel, Qt::Key_Down);
        // The first Down selects row 0 and the second row 1, "list/a2".
        EXPECT_EQ(p.SelectedRow(), 1);
        // Tab completes the selected folder with a "/" and lists what is inside.
        Key(*p.Panel, Qt::Key_Tab);
        EXPECT_EQ(p.Input->text(), t("list/a2") + "/");
        // Focus is checked only when the panel is the active window.
        EXPECT_TRUE(p.Input->hasFocus() || !p.Panel->isActiveWindow());
        // The suggestions switch to the contents of a2.
        EXPECT_TRUE(WaitFor([&] { return p.Suggestions == QStringList({t("list/a2/inner1"), t("list/a2/inner2")}); }));
        Key(*p.Panel, Qt::Key_Escape);
    });
}

TEST(GoToPrompt, TypedPathsAcceptFoldersOrReportWhatIsMissing) {
    TempDir t;
    t.MakeDir("here/sub");
    const QString file = t.WriteFile("here/sub/report.pdf", "x");
    struct Case {
        QString typed;
        bool fileMode;
        std::optional<QString> result;
    } cases[] = {
        {file, false, t("here/sub")},   // folder mode: a file stands for its folder
        {file, true, file},
        {"sub", false, t("here/sub")},  // relative to the current folder
        {"sub/../sub/", false, t("here/sub")},
        {"~", false, Prompt::HomeFolder()},
    };
    // Each case opens a fresh prompt in "here" and presses Return on the typed text.
    for (const Case& c : cases) {
        Prompt prompt(t("here"), {}, c.fileMode);
        const auto result = RunPrompt(prompt, [&](Prompt& p) {
            Type(*p.Panel, c.typed);
            Key(*p.Panel, Qt::Key_Return);
        });
        EXPECT_EQ(result, c.result) << c.typed.toStdString();
    }

    // Nothing there and nothing suggested: the prompt stays open and says so.
    Prompt prompt(t("here"), {}, false);
    const auto result = RunPrompt(prompt, [&](Prompt& p) {
        Type(*p.Panel, t("no/such/place"));
        Key(*p.Panel, Qt::Key_Return);
        EXPECT_TRUE(p.Panel->isVisible());
        // The message quotes the full typed path.
        EXPECT_EQ(p.ErrorLabel->text(), "\"" + t("no/such/place") + "\" can't be found.");
        // A blank input cancels.
        Type(*p.Panel, "   ");
        // Editing the input clears the message.
        EXPECT_TRUE(p.ErrorLabel->text().isEmpty());
        Key(*p.Panel, Qt::Key_Return);
    });
    EXPECT_FALSE(result);
}

TEST(GoToPrompt, VanishedSuggestionIsNotAccepted) {
    TempDir t;
    t.MakeDir("cur");
    const QString gone = t.MakeDir("cur/Gone");
    Prompt prompt(t("cur"), {}, false);
    RunPrompt(prompt, [&](Prompt& p) {
        ASSERT_TRUE(WaitFor([&] { return p.Suggestions == QStringList({gone}); }));
        // The folder is removed after it was suggested, so Go has to find it gone.
        ASSERT_EQ(::rmdir(gone.toLocal8Bit().constData()), 0);
        Key(*p.Panel, Qt::Key_Down);
        // Down selects the only row and Go tries it.
        p.GoButton->click();
        EXPECT_EQ(p.ErrorLabel->text(), "\"" + gone + "\" can't be found.");
        p.CancelButton->click();
    });
    EXPECT_FALSE(prompt.Result);
}

TEST(GoToPrompt, WalkResultsLeaveHiddenFoldersOutUnlessShown) {
    TempDir t;
    t.MakeDir("cur/plain/target-deep");
    t.MakeDir("cur/.secret/target-deep");
    t.MakeDir("cur/loop");
    t.Symlink(t("cur"), "cur/loop/again");  // a loop the walk must not follow
    for (const bool shown : {false, true}) {
        // The setting is changed before each prompt is made.
        Settings::SetShowHiddenFiles(shown);
        Prompt prompt(t("cur"), {}, false);
        RunPrompt(prompt, [&](Prompt& p) {
            // "targetdeep" is not a substring of "target-deep"; it is found through the walk's
            // letter matching.
            Type(*p.Panel, "targetdeep");
            ASSERT_TRUE(WaitFor([&] { return p.Suggestions.contains(t("cur/plain/target-deep")); }));
            // The hidden copy appears exactly when hidden files are shown.
            EXPECT_EQ(p.Suggestions.contains(t("cur/.secret/target-deep")), shown);
            Key(*p.Panel, Qt::Key_Escape);
        });
    }
}

TEST(GoToPrompt, ChoosingNavigatesTheActivePane) {
    TempDir t;
    t.WriteFile("start/readme.txt");
    t.MakeDir("work/Projects/alpha");
    const QString notes = t.WriteFile("work/Projects/alpha/notes.md", "n");
    t.WriteFile("work/Projects/alpha/a.md", "n");
    // The second bookmark does not exist.
    Settings::SetBookmarks({t("work/Projects"), t("gone/Projects")});
    WindowHost h;
    // Loads the start folder and waits for two rows.
    ASSERT_TRUE(h.Load(t("start"), 2));

    // A fragment: the bookmark is the only match; Return takes the first suggestion.
    {
        testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
            Type(dialog, "proj");
            EXPECT_TRUE(WaitFor([&] { return ShownRows(dialog).value(0) == t("work/Projects"); }));
            Key(dialog, Qt::Key_Return);
            return dialog.result();
        });
        h.view->PromptGoTo(false);
    }
    // After accepting, the pane opens the bookmark with its first row selected and records it in
    // its history.
    EXPECT_TRUE(WaitFor([&] { return h.view->LeftFolder() == t("work/Projects") && !h.view->LeftOutline()->SelectedRows().empty(); }));
    EXPECT_EQ(h.view->LeftOutline()->SelectedRows(), std::vector<int>{0});
    EXPECT_EQ(h.view->PaneFor(false).History.last(), t("work/Projects"));

    // File mode: the file's folder opens with the file selected.
    {
        testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle(), "Go to File");
            // The text is relative to the pane's current folder, "work/Projects".
            Type(dialog, "alpha/notes.md");
            Key(dialog, Qt::Key_Return);
            return dialog.result();
        });
        h.view->PromptGoTo(true);
    }
    EXPECT_TRUE(WaitFor([&] { return SelectedPath(h.view->LeftOutline()) == notes; }));
    // The pane moves into the file's folder.
    EXPECT_EQ(h.view->LeftFolder(), t("work/Projects/alpha"));

    // Cancelled: the pane stays.
    {
        testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
            Key(dialog, Qt::Key_Escape);
            return dialog.result();
        });
        h.view->PromptGoTo(false);
    }
    // A short wait gives any queued navigation a chance to show before the folder is checked.
    QTest::qWait(20);
    EXPECT_EQ(h.view->LeftFolder(), t("work/Projects/alpha"));
}

TEST(GoToPrompt, CtrlGOpensGoToFolder) {
    WindowHost h;
    QStringList titles;
    testsupport::ScopedModalResponder responder([&](QDialog& dialog) {
        titles << dialog.windowTitle();
        return 0;
    });
    // The window must be active for the shortcut to reach the outline.
    h.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window));
    h.view->LeftOutline()->setFocus();
    QTest::keyClick(h.view->LeftOutline(), Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    // Ctrl+Shift+G opens nothing; only plain Ctrl+G opens the folder prompt.
    EXPECT_TRUE(titles.isEmpty());
    QTest::keyClick(h.view->LeftOutline(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(titles, QStringList({"Go to Folder"}));
}

TEST(GoToPrompt, LateListingOfAnEarlierFolderLeavesTheTypedOneListed) {
    TempDir t;
    t.MakeDir("quick/inner1");
    t.MakeDir("quick/inner2");
    // A big folder lists slowly, so its answer arrives after the next folder's.
    const std::string slow = t("slow").toStdString();
    // Forty thousand empty files make this folder slower to list.
    ASSERT_EQ(std::system(("mkdir -p '" + slow + "' && cd '" + slow + "' && seq -f 'f%g' 1 40000 | xargs touch").c_str()), 0);
    // File mode, with the temporary root as the current folder.
    Prompt prompt(t(""), {}, true);
    RunPrompt(prompt, [&](Prompt& p) {
        auto* input = p.Panel->findChild<QLineEdit*>();
        // Pasted, as a person would, one folder after the other.
        for (const QString& folder : {t("slow"), t("quick")}) {
            QGuiApplication::clipboard()->setText(folder + "/");
            input->selectAll();
            // Paste replaces the selected text in one step, so the input goes from one folder to
            // the other with no partial path in between.
            QTest::keySequence(input, QKeySequence::Paste);
        }
        ASSERT_EQ(input->text(), t("quick") + "/");
        // Both listings answer; the slow folder's answer comes last and is not the folder typed.
        EXPECT_TRUE(WaitFor([&] { return p.Suggestions == QStringList({t("quick/inner1"), t("quick/inner2")}); }));
        // Waits until every listing, the slow one included, has finished, then delivers its queued
        // answer.
        EXPECT_TRUE(platform::ScanPool().WaitForDone(std::chrono::seconds(20)));
        QCoreApplication::processEvents();
        // Typing on in the same folder filters its listing.
        QTest::keyClicks(input, "inner2");
        EXPECT_TRUE(WaitFor([&] { return p.Suggestions.contains(t("quick/inner2")); }));
        // The filter applies, so inner1 drops out.
        EXPECT_FALSE(p.Suggestions.contains(t("quick/inner1")));
        Key(*p.Panel, Qt::Key_Escape);
    });
}
