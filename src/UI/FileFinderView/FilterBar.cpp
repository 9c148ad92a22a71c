// The filter bar: the shared controls always show and edit the active pane's filters;
// every edit is stored at once and rescans that pane.
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <optional>

#include "Services/Settings.h"
#include "UI/FileFinderView/Breadcrumbs.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FocusableCheckButton.h"
#include "UI/SearchField.h"
#include "UI/FileFinderView/FilterSelection.h"
#include "UI/FileFinderView/LayoutFrames.h"
#include "UI/FileFinderView/RangeFormats.h"
#include "UI/FileFinderView/SystemColors.h"
#include "platform/Path.h"
#include "platform/Volumes.h"
#include "platform/SymbolImage.h"

namespace {

// The date pop-up's index for its Custom entry. ChooseBucket checks a chosen index against it to
// open the range sheet instead of storing a bucket, and SetDateFilter does not move the pop-up to
// it.
constexpr int kCustomDate = int(DateRangeFilter::Custom);
// The size pop-up's index for its Custom entry, used the same way by ChooseBucket and
// SetSizeFilter.
constexpr int kCustomSize = int(SizeRangeFilter::Custom);
// Name of the property set on each custom-kind button to hold its kind name.
// UpdateTypeButtonStates reads it back: a built-in button has no such property, so its QVariant is
// invalid.
const char* const kCustomTypeNameProperty = "customTypeName";

// The settings keys of one pane: the right pane's are the left ones with "Right" in front.
struct FilterKeys {
    // Each field points to a static getter or setter of Settings. A caller picks one table with
    // KeysFor and calls through it without branching on the pane again.
    QString (*search)();
    void (*setSearch)(const QString&);
    int (*date)();
    void (*setDate)(int);
    int (*size)();
    void (*setSize)(int);
    QString (*types)();
    void (*setTypes)(const QString&);
    QStringList (*customTypes)();
    void (*setCustomTypes)(const QStringList&);
    QString (*dateFrom)();
    void (*setDateFrom)(const QString&);
    QString (*dateTo)();
    void (*setDateTo)(const QString&);
    QString (*sizeMin)();
    void (*setSizeMin)(const QString&);
    QString (*sizeMax)();
    void (*setSizeMax)(const QString&);
    // The recursive flag has only a setter here; nothing in this table reads it back.
    void (*setRecursive)(bool);
};

// Returns one of two function-static tables. Each is built on its first call and lives for the
// rest of the program, so the returned reference stays valid.
const FilterKeys& KeysFor(bool right) {
    // The entries are assigned in FilterKeys' field order. Swapping two entries of the same type
    // would still compile but wire the wrong setting.
    static const FilterKeys left{
        &Settings::FilterSearch, &Settings::SetFilterSearch, &Settings::FilterDate, &Settings::SetFilterDate,
        &Settings::FilterSize, &Settings::SetFilterSize, &Settings::FilterTypes, &Settings::SetFilterTypes,
        &Settings::FilterCustomTypes, &Settings::SetFilterCustomTypes, &Settings::FilterDateCustomFrom,
        &Settings::SetFilterDateCustomFrom, &Settings::FilterDateCustomTo, &Settings::SetFilterDateCustomTo,
        &Settings::FilterSizeCustomMin, &Settings::SetFilterSizeCustomMin, &Settings::FilterSizeCustomMax,
        &Settings::SetFilterSizeCustomMax, &Settings::SetSearchRecursive};
    static const FilterKeys rightKeys{
        &Settings::RightFilterSearch, &Settings::SetRightFilterSearch, &Settings::RightFilterDate,
        &Settings::SetRightFilterDate, &Settings::RightFilterSize, &Settings::SetRightFilterSize,
        &Settings::RightFilterTypes, &Settings::SetRightFilterTypes, &Settings::RightFilterCustomTypes,
        &Settings::SetRightFilterCustomTypes, &Settings::RightFilterDateCustomFrom,
        &Settings::SetRightFilterDateCustomFrom, &Settings::RightFilterDateCustomTo,
        &Settings::SetRightFilterDateCustomTo, &Settings::RightFilterSizeCustomMin,
        &Settings::SetRightFilterSizeCustomMin, &Settings::RightFilterSizeCustomMax,
        &Settings::SetRightFilterSizeCustomMax, &Settings::SetRightSearchRecursive};
    return right ? rightKeys : left;
}

// Maps each built-in kind to the symbol name given to platform::SymbolImage. The switch names
// every enumerator; the final return is reached only for a value outside them and gives an empty
// name.
const char* TypeSymbol(FileTypeFilter t) {
    switch (t) {
    case FileTypeFilter::All: return "square.grid.2x2";
    case FileTypeFilter::Folders: return "folder";
    case FileTypeFilter::Images: return "photo";
    case FileTypeFilter::PDFs: return "doc.richtext";
    case FileTypeFilter::Videos: return "film";
    case FileTypeFilter::Audio: return "waveform";
    case FileTypeFilter::Archives: return "archivebox";
    case FileTypeFilter::Apps: return "app.dashed";
    case FileTypeFilter::Documents: return "doc.text";
    case FileTypeFilter::Other: return "questionmark.circle";
    }
    return "";
}

// Duplicate names collapse into one entry. The set is used only to test membership when selections
// are pruned or stored filters are validated.
QSet<QString> KnownNames(const QList<CustomTypeFilter>& filters) {
    QSet<QString> names;
    for (const CustomTypeFilter& f : filters) names.insert(f.Name);
    return names;
}

// Copies the pane's nine filter fields into the struct the finder helpers take. SearchRecursive is
// not included and is passed separately where it matters.
finder::PaneFilterValues ValuesOf(const FileFinderView::Pane& pane) {
    return {pane.FilterSearch, pane.FilterTypes, pane.FilterCustomTypes, pane.FilterDate, pane.FilterSize,
            pane.FilterDateCustomFrom, pane.FilterDateCustomTo, pane.FilterSizeCustomMin, pane.FilterSizeCustomMax};
}

// Writes every filter field back, but not SearchRecursive. A reset through Assign keeps the
// recursive checkbox unless the caller also clears it, as ResetAllFilters does.
void Assign(FileFinderView::Pane& pane, const finder::PaneFilterValues& v) {
    pane.FilterSearch = v.search;
    pane.FilterTypes = v.types;
    pane.FilterCustomTypes = v.customTypes;
    pane.FilterDate = v.date;
    pane.FilterSize = v.size;
    pane.FilterDateCustomFrom = v.dateFrom;
    pane.FilterDateCustomTo = v.dateTo;
    pane.FilterSizeCustomMin = v.sizeMin;
    pane.FilterSizeCustomMax = v.sizeMax;
}

// The wheel over the filter bar: a pop-up would pick its next item at every turn (and
// store it, rescan, open the range sheet), so turns pass it by; over the kind strip, which
// only scrolls sideways, a vertical wheel scrolls it sideways.
class FilterBarWheel : public QObject {
public:
    FilterBarWheel(QScrollArea* strip, QObject* parent) : QObject(parent), strip_(strip) {
        // BuildTypeButtons looks for this name among FilterBarView's direct children, so the
        // filter is created only once.
        setObjectName(QStringLiteral("FilterBarWheel"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every event other than a wheel passes through to the watched object.
        if (event->type() != QEvent::Wheel) return false;
        // A wheel over the date or size pop-up is swallowed, so the combo box never sees it.
        if (watched != strip_->viewport()) return true;  // a pop-up
        // A horizontal bar takes a vertical wheel as a sideways scroll.
        QCoreApplication::sendEvent(strip_->horizontalScrollBar(), event);
        return true;
    }

private:
    // Its viewport is the only watched object whose wheel events are forwarded rather than
    // swallowed.
    QScrollArea* strip_;
};

} // namespace

// ----- Type strip ---------------------------------------------------------------------

void FileFinderView::BuildTypeButtons() {
    // BuildTypeButtons runs again on every ReloadTypeFilterBar. The name lookup reuses the
    // existing filter instead of installing another one on each rebuild.
    if (!FilterBarView->findChild<FilterBarWheel*>(QStringLiteral("FilterBarWheel"), Qt::FindDirectChildrenOnly)) {
        auto* wheel = new FilterBarWheel(TypeStripScrollView, FilterBarView);
        for (QObject* target : std::initializer_list<QObject*>{DatePopup, SizePopup, TypeStripScrollView->viewport()})
            target->installEventFilter(wheel);
    }
    // Old buttons are hidden immediately so they vanish at once. deleteLater frees them only when
    // control returns to the event loop, so events already queued for them can still be delivered.
    for (QToolButton* b : TypeStripView->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        b->hide();
        b->deleteLater();
    }
    // The maps and the strip list are emptied so nothing keeps referring to the buttons being
    // deleted.
    TypeButtons.clear();
    CustomTypeButtons.clear();
    typeStripButtons_.clear();
    const std::set<FileTypeFilter> hidden = Settings::HiddenTypeFilters();
    for (const FileTypeFilter t : AllFileTypeFilters()) {
        // All is always shown, even when the settings list it as hidden.
        if (t != FileTypeFilter::All && hidden.count(t)) continue;
        const QIcon image = platform::SymbolImage(QString::fromLatin1(TypeSymbol(t)));
        QToolButton* b = MakeTypeButton(Label(t), image);
        connect(b, &QToolButton::clicked, this, [this, t] { OnTypeButtonClicked(t); });
        TypeButtons[t] = b;
        typeStripButtons_.emplace_back(b);
    }
    // Looked up only when a custom kind needs it: a name the theme lacks ("tag-symbolic" in
    // Adwaita) sends the lookup through every parent theme, reading hicolor's long index.
    std::optional<QIcon> tag;
    // Custom-kind buttons are appended after the built-in ones, so they follow them in the strip.
    for (const CustomTypeFilter& filter : CustomTypeFilters) {
        if (!tag) tag = platform::SymbolImage(QStringLiteral("tag"));
        QToolButton* b = MakeTypeButton(filter.Name, *tag);
        const QString name = filter.Name;
        b->setProperty(kCustomTypeNameProperty, name);
        connect(b, &QToolButton::clicked, this, [this, name] { OnCustomTypeButtonClicked(name); });
        CustomTypeButtons[name] = b;
        typeStripButtons_.emplace_back(b);
    }
    // Before the first layout pass there is no strip to place them in yet.
    if (laidOutSize_.isValid()) PlaceTypeButtons();
}

void FileFinderView::PlaceTypeButtons() {
    // Each button is as wide as its title and symbol are drawn in our font (the estimate of
    // 6.5 points a letter is too narrow for some titles). When the symbols would push buttons
    // out of the strip's room, the buttons show their titles alone, so every kind is seen
    // whole at the usual window size; what still does not fit scrolls, as before.
    std::vector<QToolButton*> buttons;
    // A QPointer turns null once its button is deleted, so buttons destroyed since the last build
    // are skipped.
    for (const QPointer<QToolButton>& b : typeStripButtons_)
        if (b) buttons.push_back(b);
    // As a side effect, this sets each button's style before measuring it. The last call therefore
    // decides the style the buttons keep: after the widths(false) fallback, they stay text-only.
    auto widths = [&](bool symbols) {
        std::vector<int> w;
        for (QToolButton* b : buttons) {
            const bool hasSymbol = !b->icon().isNull();
            b->setToolButtonStyle(symbols && hasSymbol ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonTextOnly);
            w.push_back(b->sizeHint().width());
        }
        return w;
    };
    auto stripWidth = [](const std::vector<int>& w) {
        double x = finder::kTypeStripMargin;
        for (const int each : w) x += each + finder::kTypeButtonGap;
        return x;
    };
    // The strip's own size: a viewport not yet shown still has the size it was built with.
    const double room = TypeStripScrollView->maximumViewportSize().width();
    std::vector<int> w = widths(true);
    if (stripWidth(w) - finder::kTypeButtonGap > room) w = widths(false);
    // Buttons are laid out left to right from the margin, each one advancing x by its width plus
    // the gap.
    double x = finder::kTypeStripMargin;
    for (size_t i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(platform::ToQtRect({x, finder::kTypeButtonY, double(w[i]), finder::kTypeButtonHeight}, finder::kFilterBarHeight));
        buttons[i]->show();
        x += w[i] + finder::kTypeButtonGap;
    }
    // The strip is sized to where a next button would start, trailing gap included, so the scroll
    // area can reach the last button. ceil keeps a fractional end from clipping it.
    TypeStripView->resize(int(std::ceil(x)), int(finder::kFilterBarHeight));
}

// Only the active pane's selections are shown. The other pane's appear when SyncFilterUIToPane
// runs for it.
void FileFinderView::UpdateTypeButtonStates() {
    const Pane& pane = PaneFor(IsRightActive());
    for (auto& [type, button] : TypeButtons) {
        const bool on = finder::TypeButtonOn(pane.FilterTypes, type);
        button->setChecked(on);
        StyleTypeButton(button, on);
    }
    // Every button of a name shows the same state, also when two kinds share it.
    for (QToolButton* b : TypeStripView->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
        const QVariant name = b->property(kCustomTypeNameProperty);
        if (!name.isValid()) continue;
        const bool on = finder::CustomTypeButtonOn(pane.FilterTypes, pane.FilterCustomTypes, name.toString());
        b->setChecked(on);
        StyleTypeButton(b, on);
    }
    // Changing a kind changes HasActiveFilters, so the reset button's tint has to follow.
    UpdateResetButtonTint();
}

// Both the built-in and the custom selections are stored together, because either toggle can
// change both sets.
void FileFinderView::PersistTypeSelections(bool right) {
    const Pane& pane = PaneFor(right);
    KeysFor(right).setTypes(finder::FormatTypes(pane.FilterTypes));
    KeysFor(right).setCustomTypes(finder::FormatCustomTypes(pane.FilterCustomTypes));
}

void FileFinderView::OnTypeButtonClicked(FileTypeFilter type) {
    const bool right = IsRightActive();
    Pane& pane = PaneFor(right);
    // Both sets are passed in, so toggling a built-in kind may also change the custom selection.
    finder::ToggleType(pane.FilterTypes, pane.FilterCustomTypes, type);
    // The choice is stored and shown on the buttons before the rescan begins.
    PersistTypeSelections(right);
    UpdateTypeButtonStates();
    Rescan(right);
}

void FileFinderView::OnCustomTypeButtonClicked(const QString& name) {
    const bool right = IsRightActive();
    Pane& pane = PaneFor(right);
    finder::ToggleCustomType(pane.FilterTypes, pane.FilterCustomTypes, name);
    PersistTypeSelections(right);
    UpdateTypeButtonStates();
    Rescan(right);
}

// Pruning happens in both panes because a selected kind may have been hidden or removed from the
// custom list. Only after that are the buttons rebuilt and the panes rescanned.
void FileFinderView::ReloadTypeFilterBar() {
    CustomTypeFilters = Settings::CustomTypeFilters();
    const std::set<FileTypeFilter> hidden = Settings::HiddenTypeFilters();
    const QSet<QString> known = KnownNames(CustomTypeFilters);
    for (const bool right : {false, true}) {
        Pane& pane = PaneFor(right);
        finder::PruneTypeSelections(pane.FilterTypes, pane.FilterCustomTypes, hidden, known);
        PersistTypeSelections(right);
    }
    BuildTypeButtons();
    UpdateTypeButtonStates();
    Rescan(false);
    // The left pane is always rescanned; the right pane only while dual-pane mode is on.
    if (DualPane) Rescan(true);
}

// ----- Storing ------------------------------------------------------------------------

void FileFinderView::StoreDateFilter(bool right) {
    const Pane& pane = PaneFor(right);
    const FilterKeys& keys = KeysFor(right);
    // The bucket index is stored along with both custom bounds, formatted by FormatDateSetting,
    // even when the bucket is not Custom.
    keys.setDate(pane.FilterDate);
    keys.setDateFrom(finder::FormatDateSetting(pane.FilterDateCustomFrom));
    keys.setDateTo(finder::FormatDateSetting(pane.FilterDateCustomTo));
}

void FileFinderView::StoreSizeFilter(bool right) {
    const Pane& pane = PaneFor(right);
    const FilterKeys& keys = KeysFor(right);
    keys.setSize(pane.FilterSize);
    keys.setSizeMin(finder::FormatSizeSetting(pane.FilterSizeCustomMin));
    keys.setSizeMax(finder::FormatSizeSetting(pane.FilterSizeCustomMax));
}

// Writes every setting of the pane, the recursive flag included. ResetAllFilters uses this to
// store the defaults.
void FileFinderView::StorePaneFilters(bool right) {
    const Pane& pane = PaneFor(right);
    KeysFor(right).setSearch(pane.FilterSearch);
    StoreDateFilter(right);
    StoreSizeFilter(right);
    PersistTypeSelections(right);
    KeysFor(right).setRecursive(pane.SearchRecursive);
}

// ----- Launch -------------------------------------------------------------------------

namespace {
// Validates a pane's saved filters; what fails is reset and the reset stored. The
// recursive flag is read at construction and left alone.
void LoadSavedFilters(FileFinderView& view, bool right) {
    const FilterKeys& keys = KeysFor(right);
    finder::StoredFilters stored;
    stored.date = keys.date();
    stored.size = keys.size();
    stored.types = keys.types();
    stored.customTypes = keys.customTypes();
    stored.search = keys.search();
    stored.dateFrom = keys.dateFrom();
    stored.dateTo = keys.dateTo();
    stored.sizeMin = keys.sizeMin();
    stored.sizeMax = keys.sizeMax();
    FileFinderView::Pane& pane = view.PaneFor(right);
    // Values come back only when the whole stored set passes, checked against the current custom
    // names and hidden kinds. One bad field discards all of them.
    if (auto values = finder::ValidateStoredFilters(stored, KnownNames(view.CustomTypeFilters), Settings::HiddenTypeFilters())) {
        Assign(pane, *values);
        return;
    }
    // Everything but the checkbox goes back to the defaults, stored at once.
    Assign(pane, finder::PaneFilterValues{});
    // Search is cleared directly because no store helper covers it alone.
    keys.setSearch(QString());
    view.StoreDateFilter(right);
    view.StoreSizeFilter(right);
    view.PersistTypeSelections(right);
}
} // namespace

// Only the left pane is loaded here, and the shared controls are set from its values. The right
// pane's filters are loaded in RestoreDualPane.
void FileFinderView::ApplySavedFilters() {
    LoadSavedFilters(*this, false);
    DatePopup->setCurrentIndex(left_.FilterDate);
    SizePopup->setCurrentIndex(left_.FilterSize);
    SearchBox->setText(left_.FilterSearch);
    UpdateTypeButtonStates();
}

void FileFinderView::RestoreDualPane() {
    const QString stored = Settings::RightFolder();
    QString folder;
    // The saved right folder is used only while it still names a directory. Otherwise the
    // Downloads folder is used, or the home folder if Downloads is not a directory.
    if (!stored.isEmpty() && platform::IsDirectory(stored)) {
        folder = stored;
    } else {
        const QString downloads = platform::DownloadsFolder();
        folder = platform::IsDirectory(downloads) ? downloads : platform::HomeFolder();
    }
    right_.Folder = folder;
    // The filters are loaded after the folder is set and before ToggleDualPane brings the pane up.
    LoadSavedFilters(*this, true);
    DualPaneButton->setChecked(true);
    ToggleDualPane();
}

// ----- Handlers -----------------------------------------------------------------------

void FileFinderView::OnSearchTextEdited(const QString& text) {
    const bool right = IsRightActive();
    Pane& pane = PaneFor(right);
    pane.FilterSearch = text;
    KeysFor(right).setSearch(text);
    // A blank search collapses the pane's expanded folders before the rescan.
    if (finder::IsBlank(text)) CollapseAllInternal(right);
    Rescan(right);
    UpdateResetButtonTint();
}

void FileFinderView::OnRecursiveCheckboxClicked(bool on) {
    const bool right = IsRightActive();
    Pane& pane = PaneFor(right);
    pane.SearchRecursive = on;
    KeysFor(right).setRecursive(on);
    // The recursive flag only affects a search, so without search text there is nothing to rescan.
    if (!finder::IsBlank(pane.FilterSearch)) Rescan(right);
    UpdateResetButtonTint();
}

namespace {
// A pop-up choice: Custom opens the range sheet and changes nothing yet; any other bucket
// becomes the active pane's, stored at once.
void ChooseBucket(FileFinderView& view, bool date, int index) {
    const bool right = view.IsRightActive();
    if (index == (date ? kCustomDate : kCustomSize)) {
        date ? view.ShowCustomDateDialog(right) : view.ShowCustomSizeDialog(right);
        return;
    }
    // An index that is neither Custom nor a defined bucket changes nothing.
    if (!(date ? IsDefinedDateRangeFilter(index) : IsDefinedSizeRangeFilter(index))) return;
    FileFinderView::Pane& pane = view.PaneFor(right);
    (date ? pane.FilterDate : pane.FilterSize) = index;
    (date ? KeysFor(right).setDate : KeysFor(right).setSize)(index);
    view.Rescan(right);
    view.UpdateResetButtonTint();
}
} // namespace

void FileFinderView::OnDatePopupChosen(int index) { ChooseBucket(*this, true, index); }
void FileFinderView::OnSizePopupChosen(int index) { ChooseBucket(*this, false, index); }

void FileFinderView::SetDateFilter(int value) {
    // The pop-up is moved only for a defined, non-Custom value. OnDatePopupChosen still runs for
    // every value, so Custom opens the range sheet.
    if (value != kCustomDate && IsDefinedDateRangeFilter(value)) DatePopup->setCurrentIndex(value);
    OnDatePopupChosen(value);
}

void FileFinderView::SetSizeFilter(int value) {
    // Same as SetDateFilter, for the size pop-up and its range sheet.
    if (value != kCustomSize && IsDefinedSizeRangeFilter(value)) SizePopup->setCurrentIndex(value);
    OnSizePopupChosen(value);
}

bool FileFinderView::HasActiveFilters() const {
    const Pane& pane = PaneFor(IsRightActive());
    return finder::HasActiveFilters(ValuesOf(pane), pane.SearchRecursive);
}

void FileFinderView::UpdateResetButtonTint() {
    // A null QColor clears the tint. The button pointer is checked because it may not exist yet.
    if (ResetFiltersButton) SetContentTint(ResetFiltersButton, HasActiveFilters() ? finder::kSystemRed : QColor());
}

// Resets only the active pane and also clears its recursive flag, unlike the reset in
// LoadSavedFilters.
void FileFinderView::ResetAllFilters() {
    const bool right = IsRightActive();
    Pane& pane = PaneFor(right);
    Assign(pane, finder::PaneFilterValues{});
    pane.SearchRecursive = false;
    StorePaneFilters(right);
    // The controls are set after storing, so they show the defaults that were just written.
    SearchBox->setText(QString());
    DatePopup->setCurrentIndex(0);
    SizePopup->setCurrentIndex(0);
    RecursiveCheckbox->setChecked(false);
    UpdateTypeButtonStates();
    Rescan(right);
}

// Pushes one pane's filters into the shared controls. Call it whenever the active pane changes, so
// the controls edit that pane.
void FileFinderView::SyncFilterUIToPane(bool right) {
    const Pane& pane = PaneFor(right);
    SearchBox->setText(pane.FilterSearch);
    DatePopup->setCurrentIndex(pane.FilterDate);
    SizePopup->setCurrentIndex(pane.FilterSize);
    RecursiveCheckbox->setChecked(pane.SearchRecursive);
    UpdateTypeButtonStates();
    UpdatePaneAccent();
    RefreshStatusLabel();
}
