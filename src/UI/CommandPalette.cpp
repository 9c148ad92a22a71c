/*
 * Implements the command palette: a dialog with a search field above a two-column table of titles
 * and shortcuts. Each text change calls Refilter, which scores every command against the trimmed
 * query, lists the matches in Visible by descending score with ties in their given order, rebuilds
 * the table and selects its first row. KeyHook catches the field's keys to move the selection,
 * choose or cancel. Choose copies the selected command into Chosen and accepts, and Run returns
 * Chosen's action only after an accept.
 */
#include "UI/CommandPalette.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QTableWidget>
#include <algorithm>

#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/ScreenFit.h"
#include "platform/Text.h"

namespace {

// The search field's editing keys that drive the list; every other key edits the text.
class KeyHook : public QObject {
public:
    explicit KeyHook(CommandPalette* palette) : palette_(palette) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only key presses are intercepted; all other events go on unchanged.
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        // Only plain Up and Down move the list; with Shift, Ctrl or Alt they edit the text.
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        switch (key->key()) {
        case Qt::Key_Down:
            if (!plain) break;
            palette_->MoveSelection(+1);
            return true;
        case Qt::Key_Up:
            if (!plain) break;
            palette_->MoveSelection(-1);
            return true;
        case Qt::Key_Return:
        // Returning true keeps the field from handling the key as well.
        case Qt::Key_Enter: palette_->Choose(); return true;
        // Closing with the cancel code makes Run return null.
        case Qt::Key_Escape: palette_->Panel->done(platform::kModalCancel); return true;
        default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    CommandPalette* palette_;
};

} // namespace

int CommandPalette::Score(const QString& title, const QString& query) {
    const int length = int(title.size());
    // "Open File" against "op" scores 3000 - 9 = 2991.
    if (platform::StartsWithOrdinalIgnoreCase(title, query)) return 3000 - length;
    const qsizetype at = platform::IndexOfOrdinalIgnoreCase(title, query);
    // "Open File" against "file" matches at 5: 2000 - 50 - 9 = 1941.
    if (at >= 0) return 2000 - 10 * int(at) - length;
    qsizetype from = 0;
    for (const QChar c : query) {
        if (c == u' ') continue;
        const char16_t wanted = platform::UpperUnit(c.unicode());
        while (from < title.size() && platform::UpperUnit(title[from].unicode()) != wanted) ++from;
        // Running off the end of the title before every letter is found means no match; "of" finds
        // O at 0 and F at 5, scoring 1000 - 9 = 991.
        if (from == title.size()) return kNoMatch;
        // Stepping past the match means a repeated query letter needs a second occurrence later in
        // the title.
        ++from;
    }
    return 1000 - length;
}

CommandPalette::CommandPalette(std::vector<Command> commands) : AllCommands(std::move(commands)) {
    // The palette owns its dialog through panel_, and the dialog has no parent window.
    panel_ = std::make_unique<QDialog>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    Panel = panel_.get();
    Panel->setObjectName(QStringLiteral("CommandPalette"));
    Panel->setWindowTitle(QStringLiteral("Commands"));
    Panel->setFixedSize(kContentWidth, kContentHeight);

    SearchField = new QLineEdit(Panel);
    SearchField->setPlaceholderText(QStringLiteral("Type a command…"));
    // y counts up from the bottom, so the field sits above the table.
    SearchField->setGeometry(platform::ToQtRect({16, 304, 408, 24}, kContentHeight));

    Table = new QTableWidget(0, 2, Panel);
    Table->setGeometry(platform::ToQtRect({16, 16, 408, 280}, kContentHeight));
    Table->horizontalHeader()->hide();
    Table->verticalHeader()->hide();
    Table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    Table->setColumnWidth(0, kTitleColumnWidth);
    Table->setColumnWidth(1, kShortcutColumnWidth);
    // Runs after the default widths are set so that it can replace them.
    FitShortcutColumn();
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setShowGrid(false);
    Table->setWordWrap(false);
    Table->setTextElideMode(Qt::ElideRight);
    // Typing always goes to the search field, also after a click in the list.
    Table->setFocusPolicy(Qt::NoFocus);

    keyHook_ = std::make_unique<KeyHook>(this);
    // The filter sees each key before the field edits its text.
    SearchField->installEventFilter(keyHook_.get());
    QObject::connect(SearchField, &QLineEdit::textChanged, Panel, [this] { Refilter(); });
    QObject::connect(Table, &QTableWidget::cellDoubleClicked, Panel, [this](int row, int) {
        if (row < 0) return;
        SelectRow(row);
        Choose();
    });
}

CommandPalette::~CommandPalette() {
    // The hook goes first: the panel's teardown must not reach a half-destroyed palette.
    if (SearchField) SearchField->removeEventFilter(keyHook_.get());
}

// Example: a shortcut needing 100 pixels widens column 1 to 100 and shrinks column 0 to 308 + 76 -
// 100 = 284; the two always sum to 384.
void CommandPalette::FitShortcutColumn() {
    // Key names are longer here than the original's glyphs ("Ctrl+Backspace"): the shortcut
    // column takes the room its longest text needs, out of the title column.
    const QFontMetrics metrics(Table->font());
    // Leaves room for the focus-frame margin plus one pixel on each side of the text.
    const int margins = 2 * (Table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, Table) + 1);
    int widest = 0;
    for (const Command& command : AllCommands) widest = std::max(widest, metrics.horizontalAdvance(command.Shortcut) + margins);
    const int shortcut = std::max(kShortcutColumnWidth, widest);
    Table->setColumnWidth(1, shortcut);
    Table->setColumnWidth(0, kTitleColumnWidth + kShortcutColumnWidth - shortcut);
}

void CommandPalette::Refilter() {
    // Holds pointers into AllCommands, which is const, so they stay valid for the palette's
    // lifetime.
    Visible.clear();
    const QString q = SearchField->text().trimmed();
    // An empty query lists every command in its given order.
    if (q.isEmpty()) {
        for (const Command& command : AllCommands) Visible.push_back(&command);
    } else {
        std::vector<std::pair<int, const Command*>> scored;
        for (const Command& command : AllCommands) {
            const int score = Score(command.Title, q);
            if (score != kNoMatch) scored.emplace_back(score, &command);
        }
        // The stable sort keeps commands with equal scores in AllCommands order.
        std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [score, command] : scored) Visible.push_back(command);
    }

    // The old selection is cleared first so that no stale row stays chosen after the rebuild.
    Table->clearSelection();
    Table->setRowCount(int(Visible.size()));
    const QColor secondary = Table->palette().color(QPalette::PlaceholderText);
    for (int row = 0; row < int(Visible.size()); ++row) {
        auto* title = new QTableWidgetItem(Visible[row]->Title);
        title->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        auto* shortcut = new QTableWidgetItem(Visible[row]->Shortcut);
        shortcut->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        shortcut->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        shortcut->setForeground(secondary);
        Table->setItem(row, 0, title);
        Table->setItem(row, 1, shortcut);
    }
    // The top match starts selected so Return picks it; with no rows nothing is selected and
    // Choose does nothing.
    if (!Visible.empty()) SelectRow(0);
}

void CommandPalette::SelectRow(int row) {
    Table->selectRow(row);
    // The current cell moves with the selection so both point at the same row.
    Table->setCurrentCell(row, 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Table->scrollToItem(Table->item(row, 0));
}

void CommandPalette::MoveSelection(int delta) {
    const int count = int(Visible.size());
    if (count == 0) return;
    const QModelIndexList selected = Table->selectionModel()->selectedRows();
    int row;
    // With nothing selected, Down starts at the top and Up at the bottom.
    if (selected.isEmpty()) row = delta > 0 ? 0 : count - 1;
    else row = std::clamp(selected.first().row() + delta, 0, count - 1);
    SelectRow(row);
}

void CommandPalette::Choose() {
    const QModelIndexList selected = Table->selectionModel()->selectedRows();
    if (selected.isEmpty()) return;
    const int row = selected.first().row();
    // A selected row outside Visible is ignored.
    if (row < 0 || row >= int(Visible.size())) return;
    // The command is copied into Chosen, so its action does not depend on Visible after the dialog
    // closes.
    Chosen = *Visible[row];
    Panel->done(platform::kModalAccept);
}

std::function<void()> CommandPalette::Run() {
    Refilter();
    // Posted so focus is set once the window is up inside the modal loop.
    platform::PostToMain(Panel, [this] {
        Panel->activateWindow();
        SearchField->setFocus(Qt::OtherFocusReason);
    });
    platform::CentreOnScreen(Panel, QApplication::activeWindow());
    const int code = platform::RunModal(*Panel);
    Panel->hide();
    // The action is returned only for an accept with a choice, and the caller runs it after the
    // modal loop has ended.
    if (code == platform::kModalAccept && Chosen) return Chosen->Run;
    return nullptr;
}
