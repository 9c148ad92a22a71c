#pragma once
// The command palette: a small modal window listing commands, filtered by a fuzzy score of
// the typed text. Run hands the chosen command's action back; the caller runs it once the
// palette is gone, so the command acts on the main window with no modal loop in the way.
#include <QString>
#include <climits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QDialog;
class QLineEdit;
class QObject;
class QTableWidget;

class CommandPalette {
public:
    struct Command {
        Command(QString title, QString shortcut, std::function<void()> run)
            : Title(std::move(title)), Shortcut(std::move(shortcut)), Run(std::move(run)) {}
        QString Title;
        // Display text only: a key hint, "✓" for an active filter choice, or empty.
        QString Shortcut;
        std::function<void()> Run;
    };

    static constexpr int kNoMatch = INT_MIN;
    static constexpr int kContentWidth = 440;
    static constexpr int kContentHeight = 344;
    static constexpr int kRowHeight = 22;
    static constexpr int kTitleColumnWidth = 308;
    static constexpr int kShortcutColumnWidth = 76;

    explicit CommandPalette(std::vector<Command> commands);
    ~CommandPalette();
    CommandPalette(const CommandPalette&) = delete;
    CommandPalette& operator=(const CommandPalette&) = delete;

    // Runs the palette modally; the chosen command's action, or null when it was cancelled.
    std::function<void()> Run();

    // Title against a non-empty query, ignoring case (ordinal): a prefix scores 3000, a
    // substring at i 2000 - 10 i, the query's letters in order (spaces skipped) 1000; each
    // less the title's length. kNoMatch otherwise.
    static int Score(const QString& title, const QString& query);

    const std::vector<Command> AllCommands;
    std::vector<const Command*> Visible;
    QDialog* Panel = nullptr;
    QLineEdit* SearchField = nullptr;
    QTableWidget* Table = nullptr;
    std::optional<Command> Chosen;

    void Refilter();
    void MoveSelection(int delta);
    void Choose();

private:
    void SelectRow(int row);
    void FitShortcutColumn();
    std::unique_ptr<QDialog> panel_;
    std::unique_ptr<QObject> keyHook_;
};
