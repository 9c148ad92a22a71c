// The command palette: the fuzzy score, filtering and order, keyboard and mouse choice, and
// that a chosen command is handed back rather than run while the palette is open.
#include "UI/CommandPalette.h"
#include "app/AppDelegate.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using testsupport::ScopedModalResponder;
using testsupport::WaitFor;

namespace {

TEST(CommandPaletteScore, Table) {
    // Within the cases, the scores follow 3000 minus title length for a prefix, 2000 minus 10 per
    // start index minus length for a substring, and 1000 minus length for letters in order. For
    // example, "fold" starts at 6 in the 13-character "Go to Folder…": 2000 - 60 - 13 = 1927.
    const int none = CommandPalette::kNoMatch;
    const struct {
        const char* title;
        const char* query;
        int score;
    } cases[] = {
        {"Refresh", "ref", 2993},
        {"Refresh", "REF", 2993},
        {"Refresh", "Refresh", 2993},
        {"Go to Folder…", "fold", 1927},
        {"Paste", "ste", 2000 - 20 - 5},
        {"Show Hidden Files", "shf", 983},
        {"Show Hidden Files", "s h f", 983},
        {"Show Hidden Files", "SHF", 983},
        {"Refresh", "xyz", none},
        // Each letter is looked for after the previous hit, so a letter is used once.
        {"Tab", "bb", none},
        {"Copy", "yc", none},
        // Only the first occurrence of a substring counts.
        {"Copy Full Path to Copy", "copy", 3000 - 22},
        {"A copy of a copy", "copy", 2000 - 20 - 16},
        // Case folding reaches beyond ASCII.
        {"Ärger", "ärg", 2995},
        {"Größe", "GRÖ", 2995},
    };
    // Titles and queries go through fromUtf8 so the non-ASCII cases compare as text.
    for (const auto& c : cases)
        EXPECT_EQ(CommandPalette::Score(QString::fromUtf8(c.title), QString::fromUtf8(c.query)), c.score)
            << c.title << " / " << c.query;
}

TEST(CommandPaletteScore, PrefixOutranksSubstringOutranksLetters) {
    // Equal title lengths, so only the kind of match decides.
    const int prefix = CommandPalette::Score(QStringLiteral("Copy Xx"), QStringLiteral("co"));
    const int substring = CommandPalette::Score(QStringLiteral("Xx Copy"), QStringLiteral("co"));
    const int letters = CommandPalette::Score(QStringLiteral("Xc Xo X"), QStringLiteral("co"));
    EXPECT_GT(prefix, substring);
    EXPECT_GT(substring, letters);
    EXPECT_GT(letters, CommandPalette::kNoMatch);
    // The furthest substring in a long title still beats any in-order match of that title.
    const QString longTitle = QString(90, u'x') + QStringLiteral("co");
    // Substring at index 90 in a 92-character title: 2000 - 900 - 92 = 1008. An in-order match in
    // a 92-character title: 1000 - 92 = 908.
    EXPECT_GT(CommandPalette::Score(longTitle, QStringLiteral("co")),
              CommandPalette::Score(QString(92, u'x').replace(0, 1, u'c').replace(5, 1, u'o'), QStringLiteral("co")));
}

// Records which command actions ran, so a test can tell handing back a command from running it.
struct Log {
    QStringList ran;
};

std::vector<CommandPalette::Command> Commands(Log& log, const QStringList& titles) {
    std::vector<CommandPalette::Command> list;
    // Each shortcut is "Ctrl+" plus the title's first character, e.g. Copy gives Ctrl+C. The
    // action copies the title and refers to log, so log must outlive the commands.
    for (const QString& t : titles) list.emplace_back(t, QStringLiteral("Ctrl+%1").arg(t.left(1)), [&log, t] { log.ran << t; });
    return list;
}

QStringList Titles(const CommandPalette& p) {
    QStringList out;
    for (int row = 0; row < p.Table->rowCount(); ++row) out << p.Table->item(row, 0)->text();
    return out;
}

int SelectedRow(const CommandPalette& p) {
    const QModelIndexList rows = p.Table->selectionModel()->selectedRows();
    // -1 stands for no selection, and also for more than one selected row.
    return rows.size() == 1 ? rows.first().row() : -1;
}

// Clears the field, then types key by key, so the palette refilters as a user's typing would.
void Type(CommandPalette& p, const QString& text) {
    p.SearchField->clear();
    QTest::keyClicks(p.SearchField, text);
}

const QStringList kTitles = {QStringLiteral("Refresh"), QStringLiteral("Copy"), QStringLiteral("Go to Folder…"),
                             QStringLiteral("Show Hidden Files"), QStringLiteral("Copy Full Path"), QStringLiteral("Paste")};

TEST(CommandPalette, WindowAndFirstOpening) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    EXPECT_FALSE(p.Panel->isVisible());
    EXPECT_EQ(p.Panel->windowTitle(), QStringLiteral("Commands"));
    EXPECT_EQ(p.Panel->size(), QSize(440, 344));
    EXPECT_EQ(p.SearchField->placeholderText(), QStringLiteral("Type a command…"));
    EXPECT_EQ(p.SearchField->geometry(), QRect(16, 16, 408, 24));
    EXPECT_EQ(p.Table->geometry(), QRect(16, 48, 408, 280));

    ScopedModalResponder responder([&](QDialog& dialog) {
        EXPECT_EQ(&dialog, p.Panel);
        EXPECT_EQ(Titles(p), kTitles);
        EXPECT_EQ(SelectedRow(p), 0);
        EXPECT_EQ(p.Table->item(1, 1)->text(), QStringLiteral("Ctrl+C"));
        // Returning 0 answers the dialog as rejected, so Run hands back an empty function.
        return 0;
    });
    EXPECT_FALSE(p.Run());
    EXPECT_TRUE(log.ran.isEmpty());
}

TEST(CommandPalette, FilteringTrimsAndOrdersByScore) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    // Fills the table before any typing, as an opening would.
    p.Refilter();
    const struct {
        const char* query;
        QStringList titles;
    } cases[] = {
        {"  ref  ", {"Refresh"}},
        // Both are prefixes: the shorter title scores higher.
        {"copy", {"Copy", "Copy Full Path"}},
        // A prefix outranks a substring of a shorter title.
        {"pa", {"Paste", "Copy Full Path"}},
        {"path", {"Copy Full Path"}},
        {"s h f", {"Show Hidden Files"}},
        {"", kTitles},
        {"   ", kTitles},
        {"zzz", {}},
    };
    for (const auto& c : cases) {
        Type(p, QString::fromUtf8(c.query));
        EXPECT_EQ(Titles(p), c.titles) << c.query;
        // Each refilter selects the first row, or none if nothing matches.
        EXPECT_EQ(SelectedRow(p), c.titles.isEmpty() ? -1 : 0) << c.query;
    }
}

TEST(CommandPalette, EqualScoresKeepCallersOrder) {
    Log log;
    CommandPalette p(Commands(log, {QStringLiteral("Bb x"), QStringLiteral("Aa x"), QStringLiteral("Cc x")}));
    Type(p, QStringLiteral("x"));
    // All three score the same, so sorting keeps their given order and does not sort by title.
    EXPECT_EQ(Titles(p), (QStringList{QStringLiteral("Bb x"), QStringLiteral("Aa x"), QStringLiteral("Cc x")}));
}

TEST(CommandPalette, ArrowKeysMoveWithoutWrapping) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    p.Refilter();
    // Up from the first row stays there; the selection clamps and does not wrap.
    QTest::keyClick(p.SearchField, Qt::Key_Up);
    EXPECT_EQ(SelectedRow(p), 0);
    QTest::keyClick(p.SearchField, Qt::Key_Down);
    QTest::keyClick(p.SearchField, Qt::Key_Down);
    EXPECT_EQ(SelectedRow(p), 2);
    for (int i = 0; i < 10; ++i) QTest::keyClick(p.SearchField, Qt::Key_Down);
    EXPECT_EQ(SelectedRow(p), int(kTitles.size()) - 1);
    // The arrows never reach the text.
    EXPECT_EQ(p.SearchField->text(), QString());

    p.Table->clearSelection();
    // With nothing selected, moving up picks the last row and moving down picks the first.
    p.MoveSelection(-1);
    EXPECT_EQ(SelectedRow(p), int(kTitles.size()) - 1);
    p.Table->clearSelection();
    p.MoveSelection(+1);
    EXPECT_EQ(SelectedRow(p), 0);

    Type(p, QStringLiteral("zzz"));
    // On an empty list, moving selects nothing.
    p.MoveSelection(+1);
    EXPECT_EQ(SelectedRow(p), -1);
}

// Up and Down with Shift, Ctrl or Alt held are the search field's own; only plain ones move
// the list.
TEST(CommandPalette, ModifiedArrowsAreLeftToTheSearchField) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    p.Refilter();
    QTest::keyClick(p.SearchField, Qt::Key_Down);
    ASSERT_EQ(SelectedRow(p), 1);
    for (const Qt::KeyboardModifier mod : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
            QTest::keyClick(p.SearchField, key, mod);
            EXPECT_EQ(SelectedRow(p), 1) << mod << " " << key;
        }
    }
    // The keypad modifier still moves the list, since arrow keys from the number pad carry it.
    QTest::keyClick(p.SearchField, Qt::Key_Down, Qt::KeypadModifier);
    EXPECT_EQ(SelectedRow(p), 2);
}

// The shortcut column is as wide as its longest text needs ("Ctrl+Backspace" whole), taken
// from the title column, so the two still fill the list's width.
TEST(CommandPalette, ShortcutColumnFitsItsLongestText) {
    AppDelegate app;
    // The full command list from the app includes the long Ctrl+Backspace shortcut.
    CommandPalette p(app.BuildPaletteCommands());
    p.Refilter();
    const QFontMetrics metrics(p.Table->font());
    // The margin on each side is the focus-frame margin plus one pixel, which a cell needs around
    // its text.
    const int margins = 2 * (p.Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, p.Table) + 1);
    bool sawLongest = false;
    for (int row = 0; row < p.Table->rowCount(); ++row) {
        const QString text = p.Table->item(row, 1)->text();
        sawLongest |= text == QStringLiteral("Ctrl+Backspace");
        EXPECT_LE(metrics.horizontalAdvance(text) + margins, p.Table->columnWidth(1)) << text.toStdString();
    }
    EXPECT_TRUE(sawLongest);
    // The shortcut column grows only by what it takes from the title column; the total stays 384.
    EXPECT_EQ(p.Table->columnWidth(0) + p.Table->columnWidth(1), 308 + 76);
    // A short list keeps the original widths.
    Log log;
    CommandPalette small(Commands(log, kTitles));
    EXPECT_EQ(small.Table->columnWidth(0), 308);
    EXPECT_EQ(small.Table->columnWidth(1), 76);
}

TEST(CommandPalette, ReturnHandsBackTheChosenCommandWithoutRunningIt) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    ScopedModalResponder responder([&](QDialog& dialog) {
        // Shows the dialog so the key clicks reach live widgets without a real modal loop.
        dialog.show();
        QTest::keyClicks(p.SearchField, QStringLiteral("co"));
        // "co" leaves Copy and Copy Full Path, both prefixes; Down selects Copy Full Path.
        QTest::keyClick(p.SearchField, Qt::Key_Down);
        QTest::keyClick(p.SearchField, Qt::Key_Return);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_TRUE(log.ran.isEmpty());
        // The accepted result lets Run return the chosen action; the action only runs when the
        // test calls it.
        return dialog.result();
    });
    const std::function<void()> action = p.Run();
    ASSERT_TRUE(action);
    EXPECT_TRUE(log.ran.isEmpty());
    action();
    EXPECT_EQ(log.ran, QStringList{QStringLiteral("Copy Full Path")});
}

TEST(CommandPalette, EscapeAndReturnOnAnEmptyList) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    bool stayedOpen = false;
    ScopedModalResponder responder([&](QDialog& dialog) {
        dialog.show();
        QTest::keyClicks(p.SearchField, QStringLiteral("zzz"));
        QTest::keyClick(p.SearchField, Qt::Key_Return);
        // Return with no rows neither accepts nor closes the palette.
        stayedOpen = dialog.isVisible();
        QTest::keyClick(p.SearchField, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    EXPECT_FALSE(p.Run());
    EXPECT_TRUE(stayedOpen);
    // Escape leaves no chosen command behind.
    EXPECT_FALSE(p.Chosen);
    EXPECT_TRUE(log.ran.isEmpty());
}

// A person's double-click: press, release, then the double-click event.
void DoubleClick(QWidget* w, QPoint at) {
    // A real double-click starts with a full click, so the view's press and release handling
    // happens first.
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
    QTest::mouseDClick(w, Qt::LeftButton, {}, at);
}

TEST(CommandPalette, DoubleClickChoosesTheRow) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    ScopedModalResponder responder([&](QDialog& dialog) {
        dialog.show();
        // Below the last row: nothing happens.
        DoubleClick(p.Table->viewport(), QPoint(20, p.Table->viewport()->height() - 3));
        EXPECT_TRUE(dialog.isVisible());
        // Row 2 is "Go to Folder…" in the unfiltered order.
        const QRect second = p.Table->visualRect(p.Table->model()->index(2, 0));
        DoubleClick(p.Table->viewport(), second.center());
        return dialog.result();
    });
    const auto action = p.Run();
    ASSERT_TRUE(action);
    action();
    EXPECT_EQ(log.ran, QStringList{QStringLiteral("Go to Folder…")});
}

TEST(CommandPalette, RealModalLoopFocusesTheSearchField) {
    Log log;
    CommandPalette p(Commands(log, kTitles));
    bool focused = false;
    // The responder only starts the real loop; keys go wherever the focus is, as a person's would.
    ScopedModalResponder responder([&](QDialog& dialog) {
        // The single shot fires inside exec's loop, so the focus check and the key clicks happen
        // while the real modal loop runs.
        QTimer::singleShot(0, &dialog, [&] {
            focused = WaitFor([&] { return QApplication::focusWidget() == p.SearchField; });
            QWidget* target = focused ? QApplication::focusWidget() : p.SearchField;
            QTest::keyClicks(target, QStringLiteral("paste"));
            // Enter on the keypad chooses the row just like Return.
            QTest::keyClick(target, Qt::Key_Enter);
        });
        dialog.setWindowModality(Qt::ApplicationModal);
        return dialog.exec();
    });
    const auto action = p.Run();
    EXPECT_TRUE(focused);
    EXPECT_FALSE(p.Panel->isVisible());
    ASSERT_TRUE(action);
    action();
    EXPECT_EQ(log.ran, QStringList{QStringLiteral("Paste")});
}

} // namespace
