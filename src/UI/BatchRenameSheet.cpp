/*
 * Builds the batch-rename dialog and carries out its renames. The constructor stacks four option
 * panels in one frame and adds a preview table and the buttons. Every edit of a field, checkbox or
 * segment calls Refresh, which reads the controls into Options, computes the new names and listed
 * rows, reloads the PreviewDataSource, and has the PreviewDelegate recount duplicate and unusable
 * names; those counts decide whether Rename is enabled. Apply runs ApplyRenames over the given
 * paths with the current new names, closes the dialog and, on failure, shows an alert with one
 * line per failed rename or undo step.
 */
#include "UI/BatchRenameSheet.h"

#include "UI/Alert.h"
#include "platform/Geometry.h"
#include "platform/Log.h"
#include "platform/Modal.h"
#include "platform/Path.h"
#include "platform/Rename.h"
#include "platform/SystemColors.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace {

// Fixed dialog size in pixels; every Put position below is measured inside this frame.
constexpr int kWidth = 640;
constexpr int kHeight = 520;
// Preview rows are pinned to this height through the fixed vertical header.
constexpr int kRowHeight = 17;
// Both preview columns start at this width, so together they fill the 612-pixel table.
constexpr int kColumnWidth = 306;
// Neither preview column can be dragged narrower than this.
constexpr int kMinColumnWidth = 80;

// Places a widget by its frame in the bottom-left coordinates of its (already sized) parent.
void Put(QWidget* w, int x, int y, int width, int height) {
    // The parent's height is needed because y counts up from its bottom edge: a 22-high field at y
    // 100 in a 130-high panel lands 8 pixels below the panel's top.
    w->setGeometry(platform::ToQtRect(platform::Frame{double(x), double(y), double(width), double(height)}, w->parentWidget()->height()));
}

// One-line field, 22 pixels high, in the system font; text is the starting value and the
// placeholder shows only while the field is empty.
QLineEdit* MakeField(QWidget* parent, const QString& text, const QString& placeholder, int x, int y, int width) {
    auto* field = new QLineEdit(text, parent);
    field->setPlaceholderText(placeholder);
    field->setFont(platform::SystemFont());
    Put(field, x, y, width, 22);
    return field;
}

// Fixed 17-pixel-high label in plain text that cannot be selected or clicked; fontPx picks the
// system font size.
QLabel* PlainLabel(QWidget* parent, const QString& text, int y, int width, int x, int fontPx) {
    auto* label = new QLabel(text, parent);
    label->setFont(platform::SystemFont(fontPx));
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    Put(label, x, y, width, 17);
    return label;
}

} // namespace

// ---- Preview ------------------------------------------------------------------------------

void BatchRenameSheet::PreviewDataSource::Update(QStringList newNames, std::vector<int32_t> visible) {
    // A full reset is used because the number and order of listed rows can change on each refresh;
    // the view rereads everything after endResetModel.
    beginResetModel();
    NewNames = std::move(newNames);
    VisibleIndices = std::move(visible);
    endResetModel();
}

int BatchRenameSheet::PreviewDataSource::rowCount(const QModelIndex& parent) const {
    // One row per listed index, not one per original name, so rules can hide rows without touching
    // NewNames; a valid parent would ask for children, and a flat table has none.
    return parent.isValid() ? 0 : int(VisibleIndices.size());
}

int BatchRenameSheet::PreviewDataSource::columnCount(const QModelIndex& parent) const {
    // Column 0 holds the original name and column 1 the new name, matching ColumnIdentifier.
    return parent.isValid() ? 0 : 2;
}

QVariant BatchRenameSheet::PreviewDataSource::data(const QModelIndex& index, int role) const {
    // Only display text is served; other roles fall back to the view's defaults, and a row past
    // the listed count yields nothing.
    if (role != Qt::DisplayRole || !index.isValid() || size_t(index.row()) >= VisibleIndices.size()) return {};
    // The row goes through VisibleIndices to a position in both lists: row 0 listing index 7 reads
    // Originals[7] or NewNames[7].
    const int i = VisibleIndices[size_t(index.row())];
    return ColumnIdentifier(index.column()) == u"new" ? NewNames.value(i) : Originals.value(i);
}

QVariant BatchRenameSheet::PreviewDataSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Every section other than 1 is labelled as the original-name column.
    return section == 1 ? QStringLiteral("New Name") : QStringLiteral("Original Name");
}

void BatchRenameSheet::PreviewDelegate::UpdateDupes() {
    // Counts run over every entry in NewNames, listed or not, so a clash with a hidden row still
    // blocks Rename.
    DuplicateNames = DuplicateKeys(Source->NewNames);
    UnusableCount = int(std::count_if(Source->NewNames.cbegin(), Source->NewNames.cend(), IsUnusableName));
}

bool BatchRenameSheet::PreviewDelegate::IsFlagged(const QModelIndex& index) const {
    // Only the new-name column is ever coloured; original names keep the standard colour.
    if (!index.isValid() || PreviewDataSource::ColumnIdentifier(index.column()) != u"new") return false;
    const QString name = Source->NewNames.value(Source->VisibleIndices[size_t(index.row())]);
    // The lookup goes through DuplicateKey, so a name matches the set however its case differs.
    return DuplicateNames.contains(DuplicateKey(name)) || IsUnusableName(name);
}

void BatchRenameSheet::PreviewDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    // The base options come first and only the two text colours are replaced, so a flagged name
    // stays red in a selected row too.
    QStyledItemDelegate::initStyleOption(option, index);
    if (IsFlagged(index)) {
        option->palette.setColor(QPalette::Text, platform::kSystemRed);
        option->palette.setColor(QPalette::HighlightedText, platform::kSystemRed);
    }
}

// ---- Controls -----------------------------------------------------------------------------

BatchRenameSheet::SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent) : QWidget(parent) {
    // In the exclusive group at most one segment is checked; each button's id is its index, which
    // SelectedSegment and SetSelectedSegment rely on.
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (const QString& label : labels) {
        auto* segment = new QToolButton(this);
        // A button reads "&" as a mnemonic marker; the label shows it as written.
        segment->setText(QString(label).replace(u'&', QStringLiteral("&&")));
        segment->setCheckable(true);
        segment->setFont(platform::SystemFont());
        group->addButton(segment, int(segments_.size()));
        segments_.push_back(segment);
    }
    // The first segment starts checked, so each control has a choice before any click.
    segments_.front()->setChecked(true);
    // idClicked fires on clicks, not on setChecked, so SetSelectedSegment in code never runs
    // onChange.
    connect(group, &QButtonGroup::idClicked, this, [this](int) {
        if (onChange) onChange();
    });
}

void BatchRenameSheet::SegmentedControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Example: a 340-wide control with four segments offers 85 pixels each.
    const double n = double(segments_.size());
    // Equal widths while every label fits its share; otherwise each segment is as wide as
    // its label plus an equal share of the room left, so "Sentence case" shows whole.
    std::vector<double> widths(segments_.size(), width() / n);
    if (std::any_of(segments_.cbegin(), segments_.cend(), [&](const QToolButton* b) { return b->sizeHint().width() > width() / n; })) {
        double labels = 0;
        for (size_t i = 0; i < segments_.size(); ++i) labels += widths[i] = QFontMetricsF(segments_[i]->font()).horizontalAdvance(Label(int(i)));
        // When even the bare labels overflow, the equal split comes back and labels are clipped.
        if (labels <= width())
            for (double& w : widths) w += (width() - labels) / n;
        else
            std::fill(widths.begin(), widths.end(), width() / n);
    }
    // Edges are rounded from a running sum, not per width, so rounding never opens gaps or
    // overlaps; the last segment ends exactly at the right edge.
    double x = 0;
    for (size_t i = 0; i < segments_.size(); ++i) {
        const int left = int(std::lround(x));
        x += widths[i];
        const int right = i + 1 == segments_.size() ? width() : int(std::lround(x));
        segments_[i]->setGeometry(left, 0, right - left, height());
    }
}

QString BatchRenameSheet::SegmentedControl::Label(int i) const {
    // Reverses the && doubling done in the constructor, giving the label as it was passed in.
    return segments_[size_t(i)]->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
}

int BatchRenameSheet::SegmentedControl::SelectedSegment() const {
    for (size_t i = 0; i < segments_.size(); ++i)
        if (segments_[i]->isChecked()) return int(i);
    // -1 only when no segment is checked.
    return -1;
}

void BatchRenameSheet::SegmentedControl::SetSelectedSegment(int segment) {
    // The exclusive group unchecks the others; segment must be a valid index.
    segments_[size_t(segment)]->setChecked(true);
}

// Right-aligned so the text ends next to its field; the labels sit at x 0 with width 106 and their
// fields start at 110.
QWidget* BatchRenameSheet::MakeLabel(QWidget* parent, const QString& text, int y, int width, int x) {
    QLabel* label = PlainLabel(parent, text, y, width, x, platform::kSystemFontPx);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Smaller font in the placeholder colour marks the text as a section heading.
QWidget* BatchRenameSheet::MakeSectionLabel(QWidget* parent, const QString& text, int y, int width, int x) {
    QLabel* label = PlainLabel(parent, text, y, width, x, platform::kSmallSystemFontPx);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

// Two-segment control, used here for the Prefix and Suffix choices.
BatchRenameSheet::SegmentedControl* BatchRenameSheet::MakePairSeg(QWidget* parent, const QString& label0, const QString& label1, int x, int y,
                                                                  int width, int height) {
    auto* control = new SegmentedControl({label0, label1}, parent);
    Put(control, x, y, width, height);
    return control;
}

BatchRenameSheet::BatchRenameSheet(const QStringList& paths, std::function<void()> onDone, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), paths_(paths), onDone_(std::move(onDone)) {
    setWindowTitle(QStringLiteral("Rename %1 Items").arg(paths.size()));
    setFixedSize(kWidth, kHeight);
    setSizeGripEnabled(false);

    // Originals hold only the file name of each path, in path order; NewNames starts as a copy.
    Source = new PreviewDataSource(this);
    for (const QString& path : paths) Source->Originals << platform::FileName(path);
    Source->NewNames = Source->Originals;
    Delegate = new PreviewDelegate(Source, this);

    // The selected segment's index goes straight to ShowPanel as a panel index, so these labels
    // must stay in the order of the Panels slots.
    ModeControl = new SegmentedControl({QStringLiteral("Find & Replace"), QStringLiteral("Add Text"), QStringLiteral("Numbered"),
                                        QStringLiteral("Change Case")}, this);
    Put(ModeControl, 14, 458, 612, 28);
    // All four panels share one frame; ShowPanel decides which one is visible.
    for (QWidget*& panel : Panels) {
        panel = new QWidget(this);
        Put(panel, 14, 315, 612, 130);
    }

    QWidget* find = Panels[FindReplace];
    MakeLabel(find, QStringLiteral("Find:"), 102, 106, 0);
    FindField = MakeField(find, {}, QStringLiteral("text, or wildcards like _*.jpg"), 110, 100, 502);
    MakeLabel(find, QStringLiteral("Replace with:"), 70, 106, 0);
    ReplaceField = MakeField(find, {}, QStringLiteral("replacement, e.g. .jpg"), 110, 68, 502);
    CaseSensitiveBox = new QCheckBox(QStringLiteral("Case sensitive"), find);
    CaseSensitiveBox->setFont(platform::SystemFont());
    Put(CaseSensitiveBox, 110, 36, 180, 18);

    QWidget* add = Panels[AddText];
    MakeLabel(add, QStringLiteral("Text to add:"), 102, 106, 0);
    AddTextField = MakeField(add, {}, {}, 110, 100, 502);
    MakeLabel(add, QStringLiteral("Position:"), 70, 106, 0);
    AddPositionControl = MakePairSeg(add, QStringLiteral("Prefix"), QStringLiteral("Suffix"), 110, 68, 150, 24);
    // Add Text defaults to the second segment, while the number position keeps the first.
    AddPositionControl->SetSelectedSegment(Suffix);

    QWidget* numbered = Panels[Numbered];
    MakeLabel(numbered, QStringLiteral("Start at:"), 102, 106, 0);
    // Start and digit values stay text; ReadOptions passes them on unparsed.
    StartField = MakeField(numbered, QStringLiteral("1"), {}, 110, 100, 60);
    MakeLabel(numbered, QStringLiteral("Digits:"), 102, 60, 186);
    DigitsField = MakeField(numbered, QStringLiteral("2"), {}, 242, 100, 40);
    MakeLabel(numbered, QStringLiteral("Position:"), 70, 106, 0);
    NumberPositionControl = MakePairSeg(numbered, QStringLiteral("Prefix"), QStringLiteral("Suffix"), 110, 68, 150, 24);

    QWidget* caseMode = Panels[ChangeCase];
    MakeLabel(caseMode, QStringLiteral("Case:"), 102, 106, 0);
    CaseControl = new SegmentedControl({QStringLiteral("UPPERCASE"), QStringLiteral("lowercase"), QStringLiteral("Title Case"),
                                        QStringLiteral("Sentence case")}, caseMode);
    Put(CaseControl, 110, 100, 340, 24);

    MakeSectionLabel(this, QStringLiteral("Preview:"), 278, 612, 14);
    PreviewTable = new QTableView(this);
    // The table spans y 52 to 272, between the buttons at 12 and the heading at 278.
    Put(PreviewTable, 14, 52, 612, 220);
    PreviewTable->setModel(Source);
    PreviewTable->setItemDelegate(Delegate);
    PreviewTable->setFont(platform::SystemFont());
    PreviewTable->setAlternatingRowColors(true);
    PreviewTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the preview for the buttons instead of walking its cells.
    PreviewTable->setTabKeyNavigation(false);
    PreviewTable->setShowGrid(false);
    PreviewTable->setWordWrap(false);
    PreviewTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PreviewTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    PreviewTable->verticalHeader()->hide();
    PreviewTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The minimum is lowered as well so that it cannot hold rows above kRowHeight.
    PreviewTable->verticalHeader()->setMinimumSectionSize(kRowHeight);
    PreviewTable->verticalHeader()->setDefaultSectionSize(kRowHeight);
    QHeaderView* columns = PreviewTable->horizontalHeader();
    columns->setMinimumSectionSize(kMinColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // Without stretching, the two columns keep their widths until the user drags them.
    columns->setStretchLastSection(false);
    columns->resizeSection(0, kColumnWidth);
    columns->resizeSection(1, kColumnWidth);

    // Return presses the button that has the focus, Rename while neither has it.
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setAutoDefault(true);
    Put(CancelButton, 462, 12, 80, 28);
    RenameButton = new QPushButton(QStringLiteral("Rename"), this);
    RenameButton->setAutoDefault(true);
    RenameButton->setDefault(true);
    Put(RenameButton, 546, 12, 80, 28);
    connect(CancelButton, &QPushButton::clicked, this, &BatchRenameSheet::reject);
    // Rename goes through Apply, which checks again that the button is enabled.
    connect(RenameButton, &QPushButton::clicked, this, &BatchRenameSheet::Apply);

    // Changing mode shows its panel, which also refreshes the preview.
    ModeControl->onChange = [this] { ShowPanel(ModeControl->SelectedSegment()); };
    // Every option change recomputes the whole preview.
    for (SegmentedControl* control : {AddPositionControl, NumberPositionControl, CaseControl}) control->onChange = [this] { Refresh(); };
    for (QLineEdit* field : {FindField, ReplaceField, AddTextField, StartField, DigitsField})
        connect(field, &QLineEdit::textChanged, this, [this] { Refresh(); });
    connect(CaseSensitiveBox, &QCheckBox::toggled, this, [this] { Refresh(); });

    // This first Refresh sets the preview and the Rename button's state before the sheet is shown.
    ShowPanel(FindReplace);
    FindField->setFocus(Qt::OtherFocusReason);
}

void BatchRenameSheet::ShowPanel(int mode) {
    // A mode that matches no slot, such as -1, leaves every panel hidden.
    for (size_t i = 0; i < Panels.size(); ++i) Panels[i]->setVisible(int(i) == mode);
    // The mode picks the rule that computes the names, so the preview must be recomputed.
    Refresh();
}

BatchRenameRules::Options BatchRenameSheet::ReadOptions() const {
    Options o;
    o.mode = ModeControl->SelectedSegment();
    o.find = FindField->text();
    o.replace = ReplaceField->text();
    o.caseSensitive = CaseSensitiveBox->isChecked();
    o.addText = AddTextField->text();
    o.addPosition = AddPositionControl->SelectedSegment();
    o.startText = StartField->text();
    o.digitsText = DigitsField->text();
    o.numberPosition = NumberPositionControl->SelectedSegment();
    o.caseChoice = CaseControl->SelectedSegment();
    return o;
}

void BatchRenameSheet::Refresh() {
    const Options o = ReadOptions();
    auto [names, rows] = ComputeNamesAndRows(Source->Originals, o);
    // Update must come before UpdateDupes, since the delegate recounts from Source->NewNames.
    Source->Update(std::move(names), std::move(rows));
    Delegate->UpdateDupes();
    // Rename stays enabled only with no duplicate and no unusable name.
    RenameButton->setEnabled(Delegate->DuplicateNames.isEmpty() && Delegate->UnusableCount == 0);
}

// ---- Apply --------------------------------------------------------------------------------

QStringList BatchRenameSheet::ApplyRenames(const QStringList& paths, const QStringList& newNames) {
    std::vector<RenamePair> pairs;
    // Pairs are matched by position and the longer list's extra entries are ignored; a target
    // equal to the current path makes no pair.
    for (qsizetype i = 0; i < paths.size() && i < newNames.size(); ++i) {
        // Only the last path component changes; the entry stays in its own folder.
        const QString target = platform::JoinPath(platform::ParentPath(paths[i]), newNames[i]);
        if (target != paths[i]) pairs.push_back({paths[i], target});
    }
    QStringList lines;
    std::vector<RenamePair> done;
    for (const RenamePair& pair : pairs) {
        // Never replaces an entry; a change of case only steps through a temporary name.
        const QString error = platform::RenameEntry(pair.path, platform::FileName(pair.target));
        // A failure does not stop the loop; only successful pairs are recorded for the undo.
        if (error.isEmpty()) done.push_back(pair);
        else lines << platform::FileName(pair.path) + QStringLiteral(": ") + error;
    }
    // An empty list means every rename succeeded; nothing is undone or logged then.
    if (lines.isEmpty()) return lines;
    // The undo lines follow the failure lines.
    lines << UndoRenames(done);
    for (const QString& line : lines) platform::Log(QStringLiteral("Batch rename: ") + line);
    return lines;
}

QStringList BatchRenameSheet::UndoRenames(const std::vector<RenamePair>& done) {
    QStringList lines;
    // Reverse order: for a→b then c→a, a goes back to c before b goes back to a, so each restore
    // finds its name free.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        const QString error = platform::RenameEntry(it->target, platform::FileName(it->path));
        // A failed restore is reported and the remaining ones are still tried.
        if (!error.isEmpty())
            lines << QStringLiteral("could not restore %1 (left as %2): %3").arg(platform::FileName(it->path), platform::FileName(it->target), error);
    }
    return lines;
}

void BatchRenameSheet::Apply() {
    // Returns without renaming while a duplicate or unusable name remains.
    if (!RenameButton->isEnabled()) return;
    const QStringList failures = ApplyRenames(paths_, Source->NewNames);
    // The callback is copied to a local before the dialog is closed.
    const std::function<void()> onDone = onDone_;
    // Any failure closes the dialog as Rejected, so onDone does not run.
    done(failures.isEmpty() ? Accepted : Rejected);
    if (failures.isEmpty()) {
        if (onDone) onDone();
        return;
    }
    // The alert comes after the sheet has closed and lists each failure on its own line.
    Alert alert;
    alert.MessageText = QStringLiteral("Rename Failed");
    alert.InformativeText = failures.join(u'\n');
    alert.Style = platform::Critical;
    alert.Run();
}

void BatchRenameSheet::Show(QWidget* parent, const QStringList& paths, std::function<void()> onDone) {
    // Empty paths open nothing, and onDone is never called.
    if (paths.isEmpty()) return;
    auto* sheet = new BatchRenameSheet(paths, std::move(onDone), parent);
    // The guard becomes null if the sheet is deleted elsewhere, so the end callback never deletes
    // it a second time.
    QPointer<BatchRenameSheet> guard(sheet);
    platform::BeginSheet(*sheet, parent, [guard](int) {
        if (guard) guard->deleteLater();
    });
}
