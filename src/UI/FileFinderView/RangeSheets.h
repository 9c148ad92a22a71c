#pragma once
// The sheets that edit one pane's custom date range and custom size range. Apply (stop
// code 1) hands the bounds to the view; Cancel (0) changes nothing.
#include <QDate>
#include <QDialog>
#include <cstdint>
#include <optional>

#include "UI/FileFinderView/FileFinderView.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class FileFinderView::CustomDateRangeSheet : public QDialog {
public:
    CustomDateRangeSheet(FileFinderView* owner, bool right, QWidget* parent);

    const bool Right;
    // The pane's date bucket when the sheet opened.
    const int PreviousBucket;
    QDateEdit* FromPicker;
    QDateEdit* ToPicker;
    QToolButton* FromCalendarButton;
    QToolButton* ToCalendarButton;
    QPushButton* CancelButton;
    QPushButton* ApplyButton;

    // The pickers' dates, with any text still being typed taken in.
    QDate From() const;
    QDate To() const;
    // The transient calendar beside a picker; it closes itself on a click elsewhere.
    QWidget* ShowCalendar(QDateEdit* picker, QToolButton* anchor);
};

class FileFinderView::CustomSizeRangeSheet : public QDialog {
public:
    CustomSizeRangeSheet(FileFinderView* owner, bool right, QWidget* parent);

    const bool Right;
    const int PreviousBucket;
    QLineEdit* MinimumField;
    QComboBox* MinimumUnit;
    QLineEdit* MaximumField;
    QComboBox* MaximumUnit;
    QLabel* Hint;
    QPushButton* CancelButton;
    QPushButton* ApplyButton;

    std::optional<int64_t> Minimum() const;
    std::optional<int64_t> Maximum() const;
};
