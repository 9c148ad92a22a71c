// The custom date and size range sheets and what Apply and Cancel do to the pane.
#include "UI/FileFinderView/RangeSheets.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "Services/Settings.h"
#include "UI/FileFinderView/RangeFormats.h"
#include "platform/Geometry.h"
#include "platform/Modal.h"
#include "platform/SymbolImage.h"

using platform::Frame;

namespace {

// These enum values serve as pop-up indexes: FinishRangeSheet selects them as the shown entry, and
// the dialogs store them as the pane's bucket.
constexpr int kCustomDate = int(DateRangeFilter::Custom);
constexpr int kCustomSize = int(SizeRangeFilter::Custom);
// A custom date range with no start of its own opens on the last 30 days.
constexpr int kDefaultRangeDays = 30;

void Place(QWidget* w, const Frame& f, double sheetHeight) { w->setGeometry(platform::ToQtRect(f, sheetHeight)); }

void SetUpSheet(QDialog* sheet, const QString& title, int w, int h) {
    // Titled only: no close, minimise or resize controls.
    sheet->setWindowFlags(Qt::Sheet | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sheet->setWindowTitle(title);
    // With a fixed size and the hints set above, the sheet cannot be resized, so the absolute
    // frames below stay valid.
    sheet->setFixedSize(w, h);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int px, Qt::Alignment align) {
    auto* label = new QLabel(text, parent);
    label->setFont(platform::SystemFont(px));
    label->setAlignment(align | Qt::AlignVCenter);
    // Labels take no mouse or keyboard interaction, so their text cannot be selected.
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

QPushButton* MakeSheetButton(QWidget* parent, const QString& title) {
    auto* b = new QPushButton(title, parent);
    b->setFont(platform::SystemFont());
    return b;
}

} // namespace

FileFinderView::CustomDateRangeSheet::CustomDateRangeSheet(FileFinderView* owner, bool right, QWidget* parent)
    : QDialog(parent), Right(right), PreviousBucket(owner->PaneFor(right).FilterDate) {
    constexpr double H = 148;
    SetUpSheet(this, QStringLiteral("Custom Date Range"), 340, int(H));
    const Pane& pane = owner->PaneFor(right);
    const QDate today = QDate::currentDate();
    // A pane with no stored bounds opens on the 30 days up to today; each missing end falls back
    // on its own.
    const QDate start = pane.FilterDateCustomFrom.value_or(today.addDays(-kDefaultRangeDays));
    const QDate end = pane.FilterDateCustomTo.value_or(today);

    Place(MakeLabel(this, QStringLiteral("From:"), platform::kSystemFontPx, Qt::AlignRight), {20, 104, 50, 20}, H);
    Place(MakeLabel(this, QStringLiteral("To:"), platform::kSystemFontPx, Qt::AlignRight), {20, 68, 50, 20}, H);
    auto makePicker = [&](const QDate& date, const Frame& f) {
        auto* picker = new QDateEdit(this);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        // Only dates whose year fits four digits can be stored and read back.
        picker->setDateRange(finder::kMinStorableDate, finder::kMaxStorableDate);
        picker->setDate(date);
        picker->setFont(platform::SystemFont());
        Place(picker, f, H);
        return picker;
    };
    FromPicker = makePicker(start, {76, 102, 212, 26});
    ToPicker = makePicker(end, {76, 66, 212, 26});
    auto makeCalendarButton = [&](QDateEdit* picker, const Frame& f) {
        auto* b = new QToolButton(this);
        b->setIcon(platform::SymbolImage(QStringLiteral("calendar")));
        b->setToolTip(QStringLiteral("Pick from calendar"));
        Place(b, f, H);
        // Each button captures its own picker, so the From button's calendar writes only to
        // FromPicker.
        connect(b, &QToolButton::clicked, this, [this, picker, b] { ShowCalendar(picker, b); });
        return b;
    };
    FromCalendarButton = makeCalendarButton(FromPicker, {294, 102, 26, 26});
    ToCalendarButton = makeCalendarButton(ToPicker, {294, 66, 26, 26});

    CancelButton = MakeSheetButton(this, QStringLiteral("Cancel"));
    Place(CancelButton, {150, 14, 80, 22}, H);
    ApplyButton = MakeSheetButton(this, QStringLiteral("Apply"));
    Place(ApplyButton, {240, 14, 80, 22}, H);
    // As the default button, Apply answers Return.
    ApplyButton->setDefault(true);
    // The codes passed to done reach the BeginSheet callback, which treats only kModalAccept as
    // Apply.
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(platform::kModalCancel); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { done(platform::kModalAccept); });
}

QDate FileFinderView::CustomDateRangeSheet::From() const {
    // interpretText commits the text still being typed, so Apply takes an edited date that has not
    // yet lost focus.
    FromPicker->interpretText();
    return FromPicker->date();
}

QDate FileFinderView::CustomDateRangeSheet::To() const {
    ToPicker->interpretText();
    return ToPicker->date();
}

QWidget* FileFinderView::CustomDateRangeSheet::ShowCalendar(QDateEdit* picker, QToolButton* anchor) {
    // A Qt::Popup closes on a click outside it, and WA_DeleteOnClose then frees it; parenting it
    // to the sheet ties its lifetime to the sheet's.
    auto* popover = new QWidget(this, Qt::Popup);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    auto* calendar = new QCalendarWidget(popover);
    // The calendar is limited to the picker's range, so it cannot select a date that could not be
    // stored.
    calendar->setDateRange(picker->minimumDate(), picker->maximumDate());
    calendar->setSelectedDate(picker->date());
    calendar->setGridVisible(false);
    calendar->setFocusPolicy(Qt::NoFocus);
    auto* box = new QVBoxLayout(popover);
    box->setContentsMargins(8, 8, 8, 8);
    box->addWidget(calendar);
    // Every selection change is written back to the picker at once, and the connection ends if the
    // picker is destroyed.
    connect(calendar, &QCalendarWidget::selectionChanged, picker, [picker, calendar] { picker->setDate(calendar->selectedDate()); });
    popover->adjustSize();
    // Anchored to the button's right-hand edge.
    const QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() / 2 - popover->height() / 2));
    popover->move(at);
    popover->show();
    return popover;
}

FileFinderView::CustomSizeRangeSheet::CustomSizeRangeSheet(FileFinderView* owner, bool right, QWidget* parent)
    : QDialog(parent), Right(right), PreviousBucket(owner->PaneFor(right).FilterSize) {
    constexpr double H = 168;
    SetUpSheet(this, QStringLiteral("Custom Size Range"), 310, int(H));
    const Pane& pane = owner->PaneFor(right);
    auto makeRow = [&](const QString& title, double y, const std::optional<int64_t>& bound, QLineEdit*& field, QComboBox*& unit) {
        Place(MakeLabel(this, title, platform::kSystemFontPx, Qt::AlignRight), {20, y, 68, 20}, H);
        // The stored bound picks both the text and the unit: no bound shows "" with MB selected,
        // and 2097152 shows "2" with MB.
        const finder::DialogSize shown = finder::FormatSizeForDialog(bound);
        field = new QLineEdit(shown.text, this);
        field->setFont(platform::SystemFont());
        field->setAlignment(Qt::AlignRight);
        Place(field, {94, y, 110, 22}, H);
        unit = owner->MakePopUp(this, {210, y, 80, 22}, H);
        // The items are added in factor order, so currentIndex can be passed straight to
        // ParseSizeFromDialog as the unit.
        for (int i = 0; i < finder::kSizeUnitCount; ++i) unit->addItem(finder::SizeUnitTitle(i));
        unit->setCurrentIndex(shown.unit);
    };
    makeRow(QStringLiteral("Minimum:"), 120, pane.FilterSizeCustomMin, MinimumField, MinimumUnit);
    makeRow(QStringLiteral("Maximum:"), 88, pane.FilterSizeCustomMax, MaximumField, MaximumUnit);
    Hint = MakeLabel(this, QStringLiteral("Leave empty for no limit"), platform::kSmallSystemFontPx, Qt::AlignLeft);
    QPalette pal = Hint->palette();
    // The hint is drawn in the disabled text colour.
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Disabled, QPalette::WindowText));
    Hint->setPalette(pal);
    Place(Hint, {94, 64, 196, 18}, H);

    CancelButton = MakeSheetButton(this, QStringLiteral("Cancel"));
    Place(CancelButton, {120, 14, 80, 22}, H);
    ApplyButton = MakeSheetButton(this, QStringLiteral("Apply"));
    Place(ApplyButton, {210, 14, 80, 22}, H);
    ApplyButton->setDefault(true);
    connect(CancelButton, &QPushButton::clicked, this, [this] { done(platform::kModalCancel); });
    connect(ApplyButton, &QPushButton::clicked, this, [this] { done(platform::kModalAccept); });
}

std::optional<int64_t> FileFinderView::CustomSizeRangeSheet::Minimum() const {
    // Empty, unreadable or negative text gives nothing, which the pane stores as no limit.
    return finder::ParseSizeFromDialog(MinimumField->text(), MinimumUnit->currentIndex());
}

std::optional<int64_t> FileFinderView::CustomSizeRangeSheet::Maximum() const {
    return finder::ParseSizeFromDialog(MaximumField->text(), MaximumUnit->currentIndex());
}

namespace {
// Both sheets end alike: Cancel puts the pop-up back; Apply stores the pane's new bucket with
// its bounds, rescans the pane and shows "Custom Range…".
void FinishRangeSheet(FileFinderView& view, bool date, bool right, bool applied, int previousBucket) {
    QComboBox* popup = date ? view.DatePopup : view.SizePopup;
    if (!applied) {
        // On Cancel, only the pop-up is reset; the pane's bucket and bounds were left unchanged by
        // the callback.
        popup->setCurrentIndex(previousBucket);
        return;
    }
    // Rescan snapshots the pane's fields, which the dialog callback has already set to Custom with
    // the new bounds.
    date ? view.StoreDateFilter(right) : view.StoreSizeFilter(right);
    view.Rescan(right);
    popup->setCurrentIndex(date ? kCustomDate : kCustomSize);
    view.UpdateResetButtonTint();
}
} // namespace

void FileFinderView::ShowCustomDateDialog(bool right) {
    QWidget* w = window();
    // When the view has no window, or is its own window, there is nothing to attach a sheet to,
    // and it returns without opening one.
    if (!w || w == this) return;
    auto* sheet = new CustomDateRangeSheet(this, right, w);
    OpenRangeSheet = sheet;
    platform::BeginSheet(*sheet, w, [this, sheet](int code) {
        // The sheet is deleted later rather than now, because From() and To() below still read its
        // pickers.
        sheet->deleteLater();
        const bool applied = code == platform::kModalAccept;
        if (applied) {
            Pane& pane = PaneFor(sheet->Right);
            pane.FilterDateCustomFrom = sheet->From();
            pane.FilterDateCustomTo = sheet->To();
            // The bucket becomes Custom only on Apply, before FinishRangeSheet rescans the pane.
            pane.FilterDate = kCustomDate;
        }
        FinishRangeSheet(*this, true, sheet->Right, applied, sheet->PreviousBucket);
    });
}

void FileFinderView::ShowCustomSizeDialog(bool right) {
    QWidget* w = window();
    if (!w || w == this) return;
    auto* sheet = new CustomSizeRangeSheet(this, right, w);
    OpenRangeSheet = sheet;
    platform::BeginSheet(*sheet, w, [this, sheet](int code) {
        sheet->deleteLater();
        const bool applied = code == platform::kModalAccept;
        if (applied) {
            Pane& pane = PaneFor(sheet->Right);
            // The two bounds are taken independently; nothing here checks that the minimum is at
            // most the maximum.
            pane.FilterSizeCustomMin = sheet->Minimum();
            pane.FilterSizeCustomMax = sheet->Maximum();
            pane.FilterSize = kCustomSize;
        }
        FinishRangeSheet(*this, false, sheet->Right, applied, sheet->PreviousBucket);
    });
}
