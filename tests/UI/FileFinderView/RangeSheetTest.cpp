// The custom range sheets on a shown window, answered by the modal responder.
#include <gtest/gtest.h>

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>

#include "Services/Settings.h"
#include "UI/FileFinderView/RangeSheets.h"
#include "WindowFixture.h"

using windowtest::WindowedView;
using DateSheet = FileFinderView::CustomDateRangeSheet;
using SizeSheet = FileFinderView::CustomSizeRangeSheet;

namespace {

// Compares the tint ContentTint reports for a tool button with QColor(255, 59, 48); the tests
// expect it on the reset button once a custom range has been applied.
bool Red(QToolButton* b) { return FileFinderView::ContentTint(b) == QColor(255, 59, 48); }

TEST(RangeSheet, DateSheetOpensOnTheLast30DaysAndApplies) {
    WindowedView w;
    FileFinderView& v = *w.view;
    QDate shownFrom, shownTo;
    QString title;
    {
        // While in scope, the responder answers each modal dialog in the user's place; its return
        // value is the dialog's result, 1 accepting the sheet and 0 cancelling it, as the cancel
        // test below shows.
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            auto& sheet = dynamic_cast<DateSheet&>(d);
            title = sheet.windowTitle();
            shownFrom = sheet.FromPicker->date();
            shownTo = sheet.ToPicker->date();
            EXPECT_EQ(sheet.FromCalendarButton->toolTip(), "Pick from calendar");
            EXPECT_EQ(sheet.size(), QSize(340, 148));
            // Apply sits 20 px from the right edge (340 − 80 − 20 = 240) and 14 px above the
            // bottom (148 − 14 − 22 = 112).
            EXPECT_EQ(sheet.ApplyButton->geometry(), QRect(240, 148 - 14 - 22, 80, 22));
            sheet.FromPicker->setDate(QDate(2024, 3, 10));
            sheet.ToPicker->setDate(QDate(2024, 3, 1));
            return 1;
        });
        // The token taken before the sheet opens must differ afterwards: applying a range starts a
        // new scan of the pane passed as false.
        const void* scan = w.ScanToken(false);
        v.DatePopup->setFocus();
        QTest::keyClick(v.DatePopup, Qt::Key_End); // "Custom Range…"
        EXPECT_NE(w.ScanToken(false), scan);
    }
    EXPECT_EQ(title, "Custom Date Range");
    // With no dates applied yet, the sheet offers today and the day 30 days before it.
    EXPECT_EQ(shownTo, QDate::currentDate());
    EXPECT_EQ(shownFrom, QDate::currentDate().addDays(-30));
    const auto& pane = v.PaneFor(false);
    // Crossed bounds are kept as given.
    EXPECT_EQ(pane.FilterDate, 13);
    EXPECT_EQ(pane.FilterDateCustomFrom, QDate(2024, 3, 10));
    EXPECT_EQ(pane.FilterDateCustomTo, QDate(2024, 3, 1));
    // Settings keep the popup index and both bounds, the bounds as the text FormatDateSetting
    // produces.
    EXPECT_EQ(Settings::FilterDate(), 13);
    EXPECT_EQ(Settings::FilterDateCustomFrom(), "2024-03-10");
    EXPECT_EQ(Settings::FilterDateCustomTo(), "2024-03-01");
    EXPECT_EQ(v.DatePopup->currentIndex(), 13);
    EXPECT_TRUE(Red(v.ResetFiltersButton));

    // Reopened, it shows the applied dates; text typed and not yet committed counts.
    testsupport::ScopedModalResponder again([&](QDialog& d) {
        auto& sheet = dynamic_cast<DateSheet&>(d);
        EXPECT_EQ(sheet.FromPicker->date(), QDate(2024, 3, 10));
        sheet.ToPicker->findChild<QLineEdit*>()->setText("2025-01-31");
        return 1;
    });
    // Choosing the custom index while it is already selected opens the sheet again rather than
    // doing nothing.
    v.SetDateFilter(13);
    EXPECT_EQ(Settings::FilterDateCustomTo(), "2025-01-31");
}

// Returning 0 cancels: the date popup, the pane and the settings keep index 3, the size sheet
// likewise leaves index 2, and no scan starts.
TEST(RangeSheet, CancelPutsThePopUpBack) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetDateFilter(3);
    v.SetSizeFilter(2);
    testsupport::ScopedModalResponder cancel([](QDialog&) { return 0; });
    const void* scan = w.ScanToken(false);
    v.DatePopup->setFocus();
    QTest::keyClick(v.DatePopup, Qt::Key_End);
    EXPECT_EQ(v.DatePopup->currentIndex(), 3);
    EXPECT_EQ(v.PaneFor(false).FilterDate, 3);
    EXPECT_EQ(Settings::FilterDate(), 3);
    v.SetSizeFilter(7);
    EXPECT_EQ(v.SizePopup->currentIndex(), 2);
    EXPECT_EQ(Settings::FilterSize(), 2);
    EXPECT_EQ(w.ScanToken(false), scan);
}

// The pane's bound is set directly before the sheet opens: 10485760 bytes is exactly 10 MB, so it
// shows "10" with MB, and the empty maximum keeps MB as its default unit; later 1500 is not a
// whole number of KB, so it shows in bytes.
TEST(RangeSheet, SizeSheetShowsBoundsInTheirLargestUnit) {
    WindowedView w;
    FileFinderView& v = *w.view;
    auto& pane = v.PaneFor(false);
    pane.FilterSizeCustomMin = 10485760;
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto& sheet = dynamic_cast<SizeSheet&>(d);
        EXPECT_EQ(sheet.windowTitle(), "Custom Size Range");
        EXPECT_EQ(sheet.MinimumField->text(), "10");
        EXPECT_EQ(sheet.MinimumUnit->currentText(), "MB");
        EXPECT_EQ(sheet.MaximumField->text(), "");
        EXPECT_EQ(sheet.MaximumUnit->currentText(), "MB");
        EXPECT_EQ(sheet.Hint->text(), "Leave empty for no limit");
        EXPECT_EQ(sheet.MinimumUnit->count(), 4);
        return 0;
    });
    v.SetSizeFilter(7);
    pane.FilterSizeCustomMin = 1500;
    testsupport::ScopedModalResponder second([&](QDialog& d) {
        EXPECT_EQ(dynamic_cast<SizeSheet&>(d).MinimumField->text(), "1500");
        EXPECT_EQ(dynamic_cast<SizeSheet&>(d).MinimumUnit->currentText(), "B");
        return 0;
    });
    v.SetSizeFilter(7);
}

TEST(RangeSheet, SizeSheetAppliesTypedBounds) {
    struct Case { const char* min; int minUnit; const char* max; int maxUnit; const char* storedMin; const char* storedMax; };
    // Each case types both bounds with unit indexes and checks the stored byte texts: "1.5" GB is
    // 1610612736 and "1,024" KB is 1048576, while text that does not parse, such as "abc" or "-5",
    // stores an empty bound; the filter index stays 7 even with both bounds empty.
    const Case cases[] = {
        {"1.5", 3, "", 2, "1610612736", ""},
        {"1,024", 1, "abc", 0, "1048576", ""},
        {"-5", 0, "2", 2, "", "2097152"},
        {"", 2, "", 2, "", ""},
    };
    for (const Case& c : cases) {
        WindowedView w;
        FileFinderView& v = *w.view;
        testsupport::ScopedModalResponder answer([&](QDialog& d) {
            auto& sheet = dynamic_cast<SizeSheet&>(d);
            sheet.MinimumField->setText(c.min);
            sheet.MinimumUnit->setCurrentIndex(c.minUnit);
            sheet.MaximumField->setText(c.max);
            sheet.MaximumUnit->setCurrentIndex(c.maxUnit);
            return 1;
        });
        v.SetSizeFilter(7);
        EXPECT_EQ(Settings::FilterSize(), 7) << c.min;
        EXPECT_EQ(Settings::FilterSizeCustomMin(), c.storedMin) << c.min;
        EXPECT_EQ(Settings::FilterSizeCustomMax(), c.storedMax) << c.max;
        EXPECT_EQ(v.PaneFor(false).FilterSize, 7);
        EXPECT_EQ(v.SizePopup->currentIndex(), 7);
        EXPECT_TRUE(Red(v.ResetFiltersButton));
    }
    // Custom with no bounds is stored as such and reads back as Any Size.
    WindowedView w;
    // A new window reads back the settings left by the last case, custom with both bounds empty.
    w.view->ApplySavedFilters();
    EXPECT_EQ(w.view->PaneFor(false).FilterSize, 0);
}

TEST(RangeSheet, RightPaneKeysAndCalendar) {
    testsupport::TempDir dir;
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.Path(), true);
    v.DualPaneButton->click();
    v.RightPaneActive = true;
    // Makes the right pane's filters the ones the popups show and edit, so SetDateFilter below
    // applies to that pane.
    v.SyncFilterUIToPane(true);
    testsupport::ScopedModalResponder answer([&](QDialog& d) {
        auto& sheet = dynamic_cast<DateSheet&>(d);
        // The calendar copies its choice into the picker beside its button.
        QWidget* popover = sheet.ShowCalendar(sheet.ToPicker, sheet.ToCalendarButton);
        auto* calendar = popover->findChild<QCalendarWidget*>();
        EXPECT_NE(calendar, nullptr);
        // Guarded so a missing calendar fails the expectation above instead of dereferencing null.
        if (calendar) calendar->setSelectedDate(QDate(2023, 12, 24));
        EXPECT_EQ(sheet.ToPicker->date(), QDate(2023, 12, 24));
        popover->close();
        return 1;
    });
    v.SetDateFilter(13);
    // The range goes only to the right pane's settings; the left pane's index stays 0 in Settings
    // and in its pane.
    EXPECT_EQ(Settings::RightFilterDate(), 13);
    EXPECT_EQ(Settings::RightFilterDateCustomTo(), "2023-12-24");
    EXPECT_EQ(Settings::FilterDate(), 0);
    EXPECT_EQ(v.PaneFor(false).FilterDate, 0);
}

} // namespace
