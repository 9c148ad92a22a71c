// The go-to prompt's panel: the input, the "can't be found" line, the suggestion list and
// the Go and Cancel buttons, with the keys that move through and accept suggestions.
#include "UI/FileFinderView/GoToFolderPrompt.h"

#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include "Services/Settings.h"
#include "UI/FileFinderView/SystemColors.h"
#include "platform/Dispatch.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/ScreenFit.h"
#include "platform/Path.h"
#include "platform/ShownText.h"
#include "platform/Volumes.h"

using Prompt = FileFinderView::GoToFolderPrompt;

namespace {

// Starting size of the panel; LayoutPanel places every control from the current width and height,
// so the same layout serves any size at or above the minimum.
constexpr int kPanelWidth = 480, kPanelHeight = 362;
// At the minimum the list keeps room: its height is h − 122, so 202 gives an 80-point list, and a
// 360 width leaves the input and list 328 wide.
constexpr int kMinPanelWidth = 360, kMinPanelHeight = 202;
// Returned as each row's size hint; with uniform item sizes the list can use one row's height for
// all.
constexpr int kRowHeight = 22;
// Buttons are at least this wide, and this much wider than their title.
constexpr int kMinButtonWidth = 82, kButtonPadding = 8, kButtonGap = 10;

// The hint plus padding, but never under the minimum: a 40-wide hint gives max(48, 82) = 82, a
// 90-wide hint gives 98.
int ButtonWidth(QPushButton* button) { return std::max(button->sizeHint().width() + kButtonPadding, kMinButtonWidth); }

// Exact duplicates removed, first occurrence kept in place.
QStringList WithoutDuplicates(const QStringList& folders) {
    // Order comes from out and the set only records what was seen, so ["/a", "/b", "/a"] becomes
    // ["/a", "/b"]; the match is exact, so "/a" and "/a/" both stay.
    QStringList out;
    QSet<QString> seen;
    for (const QString& f : folders)
        if (!seen.contains(f)) {
            seen.insert(f);
            out << f;
        }
    return out;
}

} // namespace

int Prompt::SuggestionSource::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invisible root has rows, one per suggestion.
    return parent.isValid() ? 0 : int(owner_->Suggestions.size());
}

QVariant Prompt::SuggestionSource::data(const QModelIndex& index, int role) const {
    // Rows past the end of Suggestions answer with an empty value rather than indexing out of
    // range.
    if (!index.isValid() || index.row() >= owner_->Suggestions.size()) return {};
    // One line per row; the tooltip shows the path as it is.
    if (role == Qt::DisplayRole) return platform::OneLine(Abbreviate(owner_->Suggestions[index.row()], HomeFolder()));
    if (role == Qt::ToolTipRole) return platform::ToolTipText(Abbreviate(owner_->Suggestions[index.row()], HomeFolder()));
    if (role == Qt::SizeHintRole) return QSize(0, kRowHeight);
    return {};
}

// Initialised on the first call and then shared, so the home folder is looked up once per process.
const QString& Prompt::HomeFolder() {
    static const QString home = platform::HomeFolder();
    return home;
}

Prompt::GoToFolderPrompt(const QString& currentFolder, const QStringList& extraFolders, bool fileMode, QWidget* parentWindow)
    : CurrentFolder(currentFolder), Extras(WithoutDuplicates(extraFolders)), FileMode(fileMode) {
    BuildPanel(parentWindow);
}

// The guard turns null if the window already deleted the panel, so this deletes only a live one.
Prompt::~GoToFolderPrompt() {
    // The panel belongs to the window too, which may have taken it down already.
    delete panelGuard_.data();
}

void Prompt::BuildPanel(QWidget* parentWindow) {
    // A title bar without the default system buttons; the panel closes through Go, Cancel or
    // Escape.
    Panel = new QDialog(parentWindow, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    panelGuard_ = Panel;
    Panel->setObjectName(QStringLiteral("GoToFolderPrompt"));
    Panel->setWindowTitle(FileMode ? QStringLiteral("Go to File") : QStringLiteral("Go to Folder"));
    Panel->setMinimumSize(kMinPanelWidth, kMinPanelHeight);
    Panel->resize(kPanelWidth, kPanelHeight);

    Input = new QLineEdit(Panel);
    Input->setPlaceholderText(QStringLiteral("Path, ~/folder, or folder name"));
    // The prompt sees the input's key presses first, so arrows, Tab, Return and Escape never reach
    // the line edit.
    Input->installEventFilter(this);

    ErrorLabel = new QLabel(Panel);
    ErrorLabel->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    ErrorLabel->setTextFormat(Qt::PlainText);
    QPalette red = ErrorLabel->palette();
    red.setColor(QPalette::WindowText, finder::kSystemRed);
    ErrorLabel->setPalette(red);

    // Parented to the prompt rather than the panel, so the model lives exactly as long as the
    // prompt.
    Source = new SuggestionSource(this);
    Table = new QListView(Panel);
    Table->setModel(Source);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setTextElideMode(Qt::ElideMiddle);
    Table->setUniformItemSizes(true);
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    GoButton = new QPushButton(QStringLiteral("Go"), Panel);
    GoButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), Panel);
    // Only Go is the default button, so Return never triggers Cancel even when Cancel has focus.
    CancelButton->setAutoDefault(false);

    // textEdited fires for user edits only, not setText, which is why AcceptCompletion and Run
    // refresh themselves.
    QObject::connect(Input, &QLineEdit::textEdited, this, [this] { RefreshSuggestions(); });
    QObject::connect(Table, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (!index.isValid()) return;
        // The clicked row is selected first because Go takes the selected row before looking at
        // the typed text.
        Table->setCurrentIndex(index);
        Table->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
        Go();
    });
    QObject::connect(GoButton, &QPushButton::clicked, this, [this] { Go(); });
    QObject::connect(CancelButton, &QPushButton::clicked, Panel, [this] { Panel->done(platform::kModalCancel); });
    // Resize events of the panel reach eventFilter, which lays the controls out again.
    Panel->installEventFilter(this);
    LayoutPanel();
}

void Prompt::LayoutPanel() {
    const double w = Panel->width(), h = Panel->height();
    // Frames keep their distances to the top (input, error line), grow with the panel (list)
    // or stay in the bottom-right corner (buttons).
    Input->setGeometry(platform::ToQtRect({16, h - 40, w - 32, 24}, h));
    ErrorLabel->setGeometry(platform::ToQtRect({16, h - 60, w - 32, 16}, h));
    Table->setGeometry(platform::ToQtRect({16, 54, w - 32, h - 122}, h));
    // Widths come from the current size hints, so a longer title widens its button and moves
    // Cancel left.
    const int goWidth = ButtonWidth(GoButton), cancelWidth = ButtonWidth(CancelButton);
    const double goX = w - 16 - goWidth;
    GoButton->setGeometry(platform::ToQtRect({goX, 16, double(goWidth), 28}, h));
    CancelButton->setGeometry(platform::ToQtRect({goX - kButtonGap - cancelWidth, 16, double(cancelWidth), 28}, h));
}

bool Prompt::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Panel && event->type() == QEvent::Resize) {
        LayoutPanel();
        // False lets the panel handle the resize as well.
        return false;
    }
    if (watched != Input || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is dropped so keypad Enter and arrows count as unmodified; any other
    // modifier lets the key through to the input.
    const auto mods = key->modifiers() & ~Qt::KeypadModifier;
    if (mods != Qt::NoModifier) return false;
    switch (key->key()) {
    case Qt::Key_Down: MoveSelection(+1); return true;
    case Qt::Key_Up: MoveSelection(-1); return true;
    // Consuming Tab keeps focus in the input instead of moving it to the next control.
    case Qt::Key_Tab: AcceptCompletion(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter: Go(); return true;
    case Qt::Key_Escape: Panel->done(platform::kModalCancel); return true;
    default: return false;
    }
}

QString Prompt::InputText() const { return Input->text().trimmed(); }

int Prompt::SelectedRow() const {
    const QModelIndexList rows = Table->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

bool Prompt::IsAcceptable(const QString& path) const {
    // Only absolute paths: a relative one would be read against the process's own folder.
    if (!path.startsWith(u'/')) return false;
    const auto st = platform::Stat(path);
    return st && (st->isDir || FileMode);
}

void Prompt::RefreshSuggestions() {
    ErrorLabel->clear();
    const QString text = InputText();
    // The folder the text points into decides whether the cached listing can be reused.
    const auto [parent, partial] = SplitParentPartial(text, CurrentFolder, HomeFolder());
    std::vector<Scored> matches = InMemoryMatches(text, Extras, DeepCandidates);
    // The listing is reused only when it is of the same folder; otherwise the in-memory matches
    // show now and a listing starts, unless one for this folder is already pending.
    if (ListingParent && *ListingParent == parent) {
        const std::vector<Scored> listed = ScoreEntries(ListingEntries, partial, Settings::ShowHiddenFiles());
        matches.insert(matches.end(), listed.begin(), listed.end());
        Publish(matches);
        return;
    }
    Publish(matches);
    if (PendingListingParent != parent) StartListing(parent);
}

void Prompt::Publish(const std::vector<Scored>& matches) {
    Suggestions = RankSuggestions(matches);
    Source->Reload();
    // No row stays selected after a refresh, so Go goes by the typed text until an arrow key picks
    // a row.
    Table->clearSelection();
    Table->setCurrentIndex({});
}

void Prompt::MoveSelection(int delta) {
    const int count = int(Suggestions.size());
    if (count == 0) return;
    const int selected = SelectedRow();
    // With 5 rows and none selected, Down picks row 0 and Up row 4; from row 4, Down stays at 4.
    const int row = selected < 0 ? (delta > 0 ? 0 : count - 1) : std::clamp(selected + delta, 0, count - 1);
    const QModelIndex index = Source->index(row);
    Table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    Table->scrollTo(index);
}

void Prompt::AcceptCompletion() {
    if (Suggestions.isEmpty()) return;
    // With nothing selected, Tab completes the top suggestion.
    const int row = std::max(SelectedRow(), 0);
    const QString& path = Suggestions[row];
    QString text = Abbreviate(path, HomeFolder());
    // A folder gets a trailing slash; the refresh below then ranks suggestions for the completed
    // text.
    if (platform::IsDirectory(path) && !text.endsWith(u'/')) text += u'/';
    Input->setText(text);
    Input->setCursorPosition(int(text.size()));
    RefreshSuggestions();
}

void Prompt::ShowNotFound(const QString& shown) {
    ErrorLabel->setText(u'"' + shown + QStringLiteral("\" can't be found."));
}

// Order: the selected row, then the typed path, then the top suggestion, and only then the error
// line.
void Prompt::Go() {
    if (const int row = SelectedRow(); row >= 0) {
        Finish(Suggestions[row]);
        return;
    }
    QString r = ResolveTyped(Input->text(), CurrentFolder, HomeFolder());
    // Blank text closes the prompt as cancelled.
    if (r.isEmpty()) {
        Panel->done(platform::kModalCancel);
        return;
    }
    if (!FileMode && r.startsWith(u'/')) {
        // A typed file in folder mode stands for the folder holding it.
        if (const auto st = platform::Stat(r); st && !st->isDir) r = platform::ParentPath(r);
    }
    if (IsAcceptable(r)) {
        Finish(r);
        return;
    }
    // A path that is not acceptable falls back to the best suggestion when there is one.
    if (!Suggestions.isEmpty()) {
        Finish(Suggestions.first());
        return;
    }
    ShowNotFound(InputText());
}

void Prompt::Finish(const QString& path) {
    // Checked again at the moment of choosing, so a path that no longer exists shows the error
    // instead of closing.
    if (!IsAcceptable(path)) {
        ShowNotFound(Abbreviate(path, HomeFolder()));
        return;
    }
    Result = path;
    Panel->done(platform::kModalAccept);
}

std::optional<QString> Prompt::Run() {
    // No current folder leaves the input empty; otherwise it starts at the folder, abbreviated and
    // ending in a slash.
    if (CurrentFolder.isEmpty()) Input->clear();
    else {
        QString prefill = Abbreviate(CurrentFolder, HomeFolder());
        if (!prefill.endsWith(u'/')) prefill += u'/';
        Input->setText(prefill);
    }
    StartDeepScan();
    PruneMissingExtrasAsync();
    RefreshSuggestions();
    const QPointer<QLineEdit> input(Input);
    // Posted so it runs once the event loop is going, after the panel is shown; the QPointer skips
    // it if the input is gone.
    platform::PostToMain(this, [input] {
        if (!input) return;
        input->setFocus(Qt::OtherFocusReason);
        input->selectAll();
    });
    // Over the window it belongs to, else on the screen.
    if (const QWidget* owner = Panel->parentWidget() ? Panel->parentWidget()->window() : nullptr; owner && owner->isVisible())
        platform::CentreOver(Panel, owner);
    else
        platform::CentreOnScreen(Panel);
    const int code = platform::RunModal(*Panel);
    Panel->hide();
    // Both are needed: only Finish sets Result and closes with accept, so any other close returns
    // nothing.
    if (code == platform::kModalAccept && Result) return Result;
    return std::nullopt;
}
