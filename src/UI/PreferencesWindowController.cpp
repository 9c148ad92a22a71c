/*
 * Builds a preferences window whose controls sit at fixed places on a content widget of constant
 * size inside a scroll area. Frames are given bottom-up and flipped against kHeight. The
 * constructor loads the stored custom filters into Filters before the sections are built, because
 * the table model binds a reference to that list. Preset checkboxes write the hidden-preset set
 * straight to Settings. Custom filters are edited in Filters through the name and extension fields
 * and the table, and SaveFilters stores the whole list, resets the table and calls FiltersChanged.
 * The update checkbox writes its own setting directly.
 */
#include "UI/PreferencesWindowController.h"

#include "Services/Settings.h"
#include "UI/Alert.h"
#include "platform/Geometry.h"
#include "platform/ScreenFit.h"
#include "platform/Text.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTableView>
#include <QVBoxLayout>

namespace {
const QString kNameColumn = QStringLiteral("name");
const QString kExtsColumn = QStringLiteral("exts");

// (470 - 40) / 3 in single precision; each checkbox is 4 points narrower.
constexpr float kPresetPitch = (470.0f - 40.0f) / 3.0f;

// Strips every leading dot, so {".pdf", ".eml"} becomes "pdf, eml". ParseExtensions reads that
// form back into the same list.
QString JoinWithoutDots(const QStringList& extensions) {
    QStringList bare;
    for (const QString& e : extensions) {
        qsizetype i = 0;
        while (i < e.size() && e[i] == u'.') ++i;
        bare.append(e.mid(i));
    }
    return bare.join(QStringLiteral(", "));
}

bool IsLineBreak(QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); }
} // namespace

// The order fixes the grid, three per row: Folders, Images and PDFs fill the first row.
const std::array<PreferencesWindowController::PresetType, 9> PreferencesWindowController::PresetTypes = {{
    {"Folders", FileTypeFilter::Folders},
    {"Images", FileTypeFilter::Images},
    {"PDFs", FileTypeFilter::PDFs},
    {"Videos", FileTypeFilter::Videos},
    {"Audio", FileTypeFilter::Audio},
    {"Archives", FileTypeFilter::Archives},
    {"Apps", FileTypeFilter::Apps},
    {"Documents", FileTypeFilter::Documents},
    {"Other", FileTypeFilter::Other},
}};

PreferencesWindowController::PreferencesWindowController(QWidget* parent) : QWidget(parent, Qt::Window) {
    // Must come before BuildCustomFilterSection, whose table model keeps a reference to this list
    // rather than a copy.
    Filters = Settings::CustomTypeFilters();
    CreateWindow();
    BuildPresetSection();
    BuildCustomFilterSection();
    BuildUpdateSection();
}

void PreferencesWindowController::CreateWindow() {
    // Titled and closable only; closing hides, so the same window comes back as it was.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setWindowTitle(QStringLiteral("Preferences"));
    // The controls keep their places on a content view of the full size; on a screen too low
    // for it the window is shortened to fit and the content scrolls (the right margin leaves
    // room for the scroll bar). It is never wider or taller than that view.
    setMinimumSize(kWidth, kMinHeight);
    setMaximumSize(kWidth, kHeight);
    resize(kWidth, kHeight);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With resizing off, the content keeps its fixed kWidth by kHeight, so a shortened window
    // scrolls instead of squeezing the controls.
    scroll->setWidgetResizable(false);
    content_ = new QWidget;
    content_->setFixedSize(kWidth, kHeight);
    scroll->setWidget(content_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);

    // Closed from the keyboard too, as a window is on this desktop.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        auto* shortcut = new QShortcut(keys, this);
        // The shortcuts fire only while this window is active, not in the main window.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
}

// Callers give y from the bottom of the kHeight-tall content, and it is converted to Qt's top-down
// rectangle against that same height.
QRect PreferencesWindowController::Frame(double x, double y, double w, double h) const {
    return platform::ToQtRect({x, y, w, h}, kHeight);
}

QLabel* PreferencesWindowController::MakeLabel(const QString& text, const QRect& frame, int pixelSize, bool bold) {
    auto* label = new QLabel(text, content_);
    label->setGeometry(frame);
    label->setFont(platform::SystemFont(pixelSize, bold));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QLabel* PreferencesWindowController::SectionLabel(const QString& text, int top) {
    // The label's bottom-based y is kHeight - top - 16, so the 16-high label's top edge sits `top`
    // points below the content's top.
    return MakeLabel(text, Frame(20, kHeight - top - 16, 430, 16), platform::kSystemFontPx, true);
}

QLabel* PreferencesWindowController::HintLabel(const QString& text, int top) {
    QLabel* label = MakeLabel(text, Frame(20, kHeight - top - 14, 430, 14), platform::kSmallSystemFontPx, false);
    QPalette pal = label->palette();
    // Hint text takes the palette's disabled text colour so it reads as dimmed.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::WindowText));
    label->setPalette(pal);
    return label;
}

QLabel* PreferencesWindowController::FieldLabel(const QString& text, int x, int top, int width) {
    return MakeLabel(text, Frame(x, kHeight - top - 14, width, 14), platform::kSmallSystemFontPx, false);
}

void PreferencesWindowController::BuildPresetSection() {
    SectionLabel(QStringLiteral("Filter types"), 20);
    HintLabel(QStringLiteral("Uncheck a preset to hide it from the filter bar. All Types is always shown."), 40);
    const std::set<FileTypeFilter> hidden = Settings::HiddenTypeFilters();
    for (size_t i = 0; i < PresetTypes.size(); ++i) {
        const PresetType preset = PresetTypes[i];
        // For example, i = 4 gives column 1 and row 1, so x = 20 + 143.33 and y = 454. Each row is
        // 24 points lower than the one before.
        const int column = int(i % 3), row = int(i / 3);
        auto* box = new QCheckBox(QString::fromLatin1(preset.Label), content_);
        box->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
        box->setGeometry(Frame(20 + column * kPresetPitch, 478 - row * 24, kPresetPitch - 4, 20));
        // A checked box means the preset is shown, so the box is unchecked only when the preset is
        // in the hidden set.
        box->setChecked(!hidden.count(preset.Value));
        connect(box, &QCheckBox::clicked, this, [this, box, value = preset.Value] {
            // Read afresh: the filter bar may have changed the set meanwhile.
            std::set<FileTypeFilter> set = Settings::HiddenTypeFilters();
            // By the time clicked fires, the box already holds its new state.
            if (box->isChecked()) set.erase(value);
            else set.insert(value);
            Settings::SetHiddenTypeFilters(set);
            if (FiltersChanged) FiltersChanged();
        });
        PresetChecks.append(box);
    }
}

void PreferencesWindowController::BuildCustomFilterSection() {
    SectionLabel(QStringLiteral("Custom filter types"), 152);
    HintLabel(QStringLiteral("Filter by your own file extensions, shown after the presets in the filter bar."), 172);

    // The model reads Filters live through its reference. After Filters changes, Reload must be
    // called or the view shows stale rows.
    FiltersSource = new FiltersTableSource(Filters, this);
    FiltersTable = new QTableView(content_);
    FiltersTable->setModel(FiltersSource);
    FiltersTable->setGeometry(Frame(20, 214, 430, 150));
    FiltersTable->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FiltersTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FiltersTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    FiltersTable->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells are never edited in place; changes go through the two fields and Add / Update.
    FiltersTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FiltersTable->setAlternatingRowColors(true);
    FiltersTable->setShowGrid(false);
    FiltersTable->setWordWrap(false);
    FiltersTable->setTextElideMode(Qt::ElideRight);
    FiltersTable->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    FiltersTable->verticalHeader()->hide();
    FiltersTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FiltersTable->verticalHeader()->setDefaultSectionSize(20);
    FiltersTable->horizontalHeader()->setSectionsClickable(false);
    FiltersTable->setColumnWidth(0, 130);
    FiltersTable->setColumnWidth(1, 280);
    // Rows are selected whole and one at a time, so a double-click selects the row that
    // LoadSelectedIntoFields then reads.
    connect(FiltersTable, &QTableView::doubleClicked, this, [this] { LoadSelectedIntoFields(); });

    FieldLabel(QStringLiteral("Name"), 20, 356, 140);
    NameField = new QLineEdit(content_);
    NameField->setGeometry(Frame(20, 164, 140, 22));
    NameField->setPlaceholderText(QStringLiteral("e.g. Receipts"));
    FieldLabel(QStringLiteral("Extensions (comma-separated)"), 172, 356, 278);
    ExtensionsField = new QLineEdit(content_);
    ExtensionsField->setGeometry(Frame(172, 164, 278, 22));
    ExtensionsField->setPlaceholderText(QStringLiteral("e.g. pdf, eml, receipt"));

    const auto button = [this](const QString& title, double x, double width, void (PreferencesWindowController::*action)()) {
        auto* b = new QPushButton(title, content_);
        b->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
        b->setGeometry(Frame(x, 132, width, 24));
        connect(b, &QPushButton::clicked, this, action);
        return b;
    };
    button(QStringLiteral("Add / Update"), 14, 130, &PreferencesWindowController::AddOrUpdateFilter);
    button(QStringLiteral("Remove Selected"), 146, 140, &PreferencesWindowController::RemoveSelectedFilter);
    HintLabel(QStringLiteral("Double-click a row to edit it."), 436);
}

void PreferencesWindowController::BuildUpdateSection() {
    SectionLabel(QStringLiteral("Updates"), 472);
    NotifyCheck = new QCheckBox(QStringLiteral("Notify me about new releases"), content_);
    NotifyCheck->setFont(platform::SystemFont(platform::kSmallSystemFontPx));
    NotifyCheck->setGeometry(Frame(20, 46, 260, 20));
    // The checkbox is the inverse of the stored no-reminders flag and writes that inverse back on
    // each click.
    NotifyCheck->setChecked(!Settings::NoUpdateReminders());
    connect(NotifyCheck, &QCheckBox::clicked, this, [this] { Settings::SetNoUpdateReminders(!NotifyCheck->isChecked()); });
}

void PreferencesWindowController::ShowAndFocus() {
    // Only the first show centres the window; later shows leave it wherever it was.
    if (!HasBeenCentred) {
        HasBeenCentred = true;
        platform::CentreOnScreen(this);
    }
    // A minimised window stays minimised through show(): it is restored first.
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// For example, "  Re|ceipts\n" becomes "Receipts ", which trims to "Receipts".
QString PreferencesWindowController::SanitizeName(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'|') continue;
        out.append(IsLineBreak(c) ? QChar(u' ') : c);
    }
    return out.trimmed();
}

QStringList PreferencesWindowController::ParseExtensions(const QString& text) {
    QStringList out;
    // Extensions pasted one per line are separated there as well.
    QStringList pieces;
    qsizetype start = 0;
    // The loop runs one past the end so the last piece is flushed. Any run of commas, semicolons,
    // spaces or line breaks splits the text, and the i > start test drops the empty pieces between
    // adjacent separators.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != u',' && text[i] != u';' && text[i] != u' ' && !IsLineBreak(text[i])) continue;
        if (i > start) pieces.append(text.mid(start, i - start));
        start = i + 1;
    }
    for (const QString& raw : pieces) {
        QString piece = raw.trimmed();
        qsizetype i = 0;
        while (i < piece.size() && piece[i] == u'*') ++i;
        piece.remove(0, i);
        i = 0;
        while (i < piece.size() && piece[i] == u'.') ++i;
        piece.remove(0, i);
        // Invariant lower case, one code unit at a time.
        for (QChar& c : piece) c = QChar(QChar::toLower(c.unicode()));
        if (piece.isEmpty() || piece.contains(u'.') || piece.contains(u'|')) continue;
        piece.prepend(u'.');
        if (!out.contains(piece)) out.append(piece);
    }
    return out;
}

void PreferencesWindowController::AddOrUpdateFilter() {
    const QString name = SanitizeName(NameField->text());
    const QStringList extensions = ParseExtensions(ExtensionsField->text());
    // On invalid input the alert is shown and the fields keep their text so it can be corrected.
    if (name.isEmpty() || extensions.isEmpty()) {
        Alert alert;
        alert.MessageText = QStringLiteral("Invalid filter");
        alert.InformativeText = QStringLiteral("Enter a name and at least one file extension (e.g. \"pdf, eml\").");
        alert.Style = platform::Warning;
        alert.Run();
        return;
    }
    auto existing = std::find_if(Filters.begin(), Filters.end(),
                                 [&](const CustomTypeFilter& f) { return platform::EqualsOrdinalIgnoreCase(f.Name, name); });
    if (existing != Filters.end()) {
        existing->Name = name;
        existing->Extensions = extensions;
    } else {
        Filters.append(CustomTypeFilter{name, extensions});
    }
    // The fields are cleared only after a filter has been accepted.
    NameField->setText(QString());
    ExtensionsField->setText(QString());
    SaveFilters();
}

int PreferencesWindowController::SelectedRow() const {
    const QModelIndexList rows = FiltersTable->selectionModel()->selectedRows();
    // Single selection allows at most one selected row; with none selected, -1 is returned.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PreferencesWindowController::RemoveSelectedFilter() {
    const int row = SelectedRow();
    // The bounds check also covers a selection that no longer matches the list.
    if (row < 0 || row >= Filters.size()) return;
    Filters.removeAt(row);
    SaveFilters();
}

void PreferencesWindowController::LoadSelectedIntoFields() {
    const int row = SelectedRow();
    if (row < 0 || row >= Filters.size()) return;
    NameField->setText(Filters[row].Name);
    ExtensionsField->setText(JoinWithoutDots(Filters[row].Extensions));
}

void PreferencesWindowController::SaveFilters() {
    Settings::SetCustomTypeFilters(Filters);
    // Filters was changed in place beneath the model, so the model is reset for the table to fetch
    // every row again.
    FiltersSource->Reload();
    if (FiltersChanged) FiltersChanged();
}

PreferencesWindowController::FiltersTableSource::FiltersTableSource(QList<CustomTypeFilter>& filters, QObject* parent)
    : QAbstractTableModel(parent), Filters(filters) {}

QString PreferencesWindowController::FiltersTableSource::GetViewForItem(const QString& column, int row) const {
    if (row < 0 || row >= Filters.size()) return {};
    const CustomTypeFilter& filter = Filters[row];
    // Any column key other than kNameColumn yields the extensions, shown with their leading dots.
    return column == kNameColumn ? filter.Name : filter.Extensions.join(QStringLiteral(", "));
}

void PreferencesWindowController::FiltersTableSource::Reload() {
    // An empty reset is enough because the rows are read from the referenced list on demand.
    beginResetModel();
    endResetModel();
}

int PreferencesWindowController::FiltersTableSource::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : GetRowCount();
}

int PreferencesWindowController::FiltersTableSource::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant PreferencesWindowController::FiltersTableSource::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    // Column 0 is the name, and every other column shows the extensions.
    return GetViewForItem(index.column() == 0 ? kNameColumn : kExtsColumn, index.row());
}

QVariant PreferencesWindowController::FiltersTableSource::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // Every section other than 0 is labelled Extensions.
    return section == 0 ? QStringLiteral("Name") : QStringLiteral("Extensions");
}
