// The filter bar on a shown window: the shared controls edit the active pane, store every
// change at once and rescan; saved filters are validated at launch.
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QLineEdit>
#include <QScrollBar>
#include <QWheelEvent>

#include "Services/Settings.h"
#include "UI/FileFinderView/RangeSheets.h"
#include "WindowFixture.h"
#include "WindowHost.h"
#include "platform/UserDefaults.h"
#include "platform/Path.h"
#include "platform/Volumes.h"

using F = FileTypeFilter;
using windowtest::WindowedView;

namespace {

// The reset button's content tint is compared with one exact colour; the tests read a match as "a
// filter is on", since it is off at launch, on after filtering and off again after a reset.
bool Red(QToolButton* b) { return FileFinderView::ContentTint(b) == QColor(255, 59, 48); }

TEST(FilterBarView, TypeButtonsFollowTheSelectionRules) {
    // Custom kinds are stored before the window is built, so the bar creates a button for
    // "Receipts" as it lays itself out.
    Settings::SetCustomTypeFilters({{"Receipts", {".pdf"}}});
    WindowedView w;
    FileFinderView& v = *w.view;
    // PaneFor(false) is the left pane; PaneFor(true) is the right one, whose filters are stored
    // under the Right settings keys.
    auto& pane = v.PaneFor(false);
    ASSERT_TRUE(v.TypeButtons.count(F::Images) && v.CustomTypeButtons.contains("Receipts"));
    // A custom kind wears the tag symbol, which is looked up only once a custom kind exists.
    EXPECT_FALSE(v.CustomTypeButtons["Receipts"]->icon().isNull());
    EXPECT_TRUE(v.TypeButtons[F::All]->isChecked());
    EXPECT_FALSE(Red(v.ResetFiltersButton));

    // The scan token is compared only by identity: a different pointer afterwards means a new scan
    // of that pane was started.
    const void* scan = w.ScanToken(false);
    QTest::mouseClick(v.TypeButtons[F::Images], Qt::LeftButton);
    QTest::mouseClick(v.TypeButtons[F::Videos], Qt::LeftButton);
    EXPECT_EQ(pane.FilterTypes, (std::set{F::Images, F::Videos}));
    // The chosen kinds are stored as their numbers joined by commas; Images then Videos gives
    // "2,4", following the set's order.
    EXPECT_EQ(Settings::FilterTypes(), "2,4");
    EXPECT_NE(w.ScanToken(false), scan);
    EXPECT_FALSE(v.TypeButtons[F::All]->isChecked());
    EXPECT_TRUE(v.TypeButtons[F::Images]->isChecked());
    EXPECT_TRUE(v.TypeButtons[F::Images]->property("styledOn").toBool());
    EXPECT_TRUE(Red(v.ResetFiltersButton));

    // A custom kind is kept in its own set beside FilterTypes, and the stored list names it by
    // title.
    QTest::mouseClick(v.CustomTypeButtons["Receipts"], Qt::LeftButton);
    EXPECT_EQ(pane.FilterCustomTypes, (QSet<QString>{"Receipts"}));
    EXPECT_EQ(Settings::FilterCustomTypes(), (QStringList{"Receipts"}));
    EXPECT_TRUE(v.CustomTypeButtons["Receipts"]->isChecked());

    // All clears the built-in kinds and the custom kinds alike, and both stored values follow at
    // once, "0" for the kinds and an empty list.
    QTest::mouseClick(v.TypeButtons[F::All], Qt::LeftButton);
    EXPECT_EQ(pane.FilterTypes, (std::set{F::All}));
    EXPECT_TRUE(pane.FilterCustomTypes.isEmpty());
    EXPECT_EQ(Settings::FilterTypes(), "0");
    EXPECT_TRUE(Settings::FilterCustomTypes().isEmpty());
    EXPECT_FALSE(v.CustomTypeButtons["Receipts"]->isChecked());
    EXPECT_FALSE(Red(v.ResetFiltersButton));

    // The last custom kind switched off brings All back.
    v.OnCustomTypeButtonClicked("Receipts");
    // The first click turns Receipts on, which drops All, so the built-in set is empty while only
    // a custom kind is chosen.
    EXPECT_TRUE(pane.FilterTypes.empty());
    // The second click turns off the only custom kind; with nothing chosen anywhere, All is put
    // back rather than leaving an empty filter.
    v.OnCustomTypeButtonClicked("Receipts");
    EXPECT_EQ(pane.FilterTypes, (std::set{F::All}));
}

TEST(FilterBarView, StripButtonsAreLaidOutLeftToRight) {
    // A hidden kind gets no button at all, so the strip holds 9 buttons instead of the 10 shown
    // when nothing is hidden.
    Settings::SetHiddenTypeFilters({F::Apps});
    WindowedView w;
    FileFinderView& v = *w.view;
    EXPECT_EQ(v.TypeButtons.size(), 9u);
    EXPECT_FALSE(v.TypeButtons.count(F::Apps));
    QToolButton* all = v.TypeButtons[F::All];
    EXPECT_EQ(all->text(), "All Types");
    // Each as wide as its title and symbol are drawn, 4 points apart, from x = 8.
    int x = 8;
    // TypeButtons is walked in key order, and the expected positions assume this order is also the
    // left-to-right order on screen.
    for (const auto& [type, button] : v.TypeButtons) {
        EXPECT_EQ(button->geometry(), QRect(x, 7, button->sizeHint().width(), 24)) << button->text().toStdString();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon) << "room enough for the symbols";
        // With a first button 70 wide, the second starts at 8 + 70 + 4 = 82.
        x += button->width() + 4;
    }
    // The strip ends 4 points past the last button (x already includes that gap), and its height
    // is 7 + 24 + 7 = 38.
    EXPECT_EQ(v.TypeStripView->size(), QSize(x, 38));
}

// A kind's symbol wears the look of its state: blue while on, the title's colour once off
// again.
TEST(FilterBarView, SymbolsFollowTheirButtonsState) {
    WindowedView w;
    FileFinderView& v = *w.view;
    // A symbol counts as blue if any fairly opaque pixel of its 14-point pixmap is strongly blue
    // with little red.
    const auto blue = [](QToolButton* b) {
        const QImage image = b->icon().pixmap(14).toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (const QColor c = image.pixelColor(x, y); c.alpha() > 128 && c.blue() > 200 && c.red() < 60) return true;
        return false;
    };
    QToolButton* all = v.TypeButtons[F::All];
    QToolButton* images = v.TypeButtons[F::Images];
    ASSERT_EQ(all->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(blue(all));
    EXPECT_FALSE(blue(images));
    // Choosing Images unchecks All, so the blue moves from one symbol to the other.
    QTest::mouseClick(images, Qt::LeftButton);
    EXPECT_FALSE(blue(all));
    EXPECT_TRUE(blue(images));
    QTest::mouseClick(all, Qt::LeftButton);
    EXPECT_TRUE(blue(all));
    EXPECT_FALSE(blue(images));
}

// Where the symbols would push buttons out of the strip, the titles show alone, decided at
// the window's first show.
TEST(FilterBarView, TitlesAloneWhereTheSymbolsDoNotFit) {
    // At 820 points wide the ten buttons with symbols would not fit, so every title shows alone.
    WindowedView w(820, 560);
    FileFinderView& v = *w.view;
    ASSERT_EQ(v.TypeButtons.size(), 10u);
    for (const auto& [type, button] : v.TypeButtons)
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextOnly) << button->text().toStdString();
    // The 4 points allow the trailing gap after the last button.
    EXPECT_LE(v.TypeStripView->width(), v.TypeStripScrollView->viewport()->width() + 4);
}

TEST(FilterBarView, SearchFieldStoresAndRescansOnEveryEdit) {
    WindowedView w;
    FileFinderView& v = *w.view;
    const void* scan = w.ScanToken(false);
    // keyClicks sends one key at a time, so the search is stored and a rescan started after each
    // letter, not once at the end.
    QTest::keyClicks(v.SearchBox, "re");
    EXPECT_EQ(v.PaneFor(false).FilterSearch, "re");
    EXPECT_EQ(Settings::FilterSearch(), "re");
    EXPECT_NE(w.ScanToken(false), scan);
    EXPECT_TRUE(Red(v.ResetFiltersButton));
    scan = w.ScanToken(false);
    QTest::keyClick(v.SearchBox, Qt::Key_Backspace);
    // Each backspace is an edit of its own and rescans too.
    EXPECT_NE(w.ScanToken(false), scan);
    QTest::keyClick(v.SearchBox, Qt::Key_Backspace);
    EXPECT_EQ(Settings::FilterSearch(), "");
    EXPECT_FALSE(Red(v.ResetFiltersButton));

    // The field's clear button is an edit of the user's too.
    QTest::keyClicks(v.SearchBox, "zz");
    // The field has more than one tool button; the clear button is picked as the visible one
    // furthest right.
    QToolButton* clear = nullptr;
    for (QToolButton* b : v.SearchBox->findChildren<QToolButton*>()) // the rightmost: the magnifier leads
        if (b->isVisible() && (!clear || b->x() > clear->x())) clear = b;
    ASSERT_NE(clear, nullptr);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(v.PaneFor(false).FilterSearch, "");
    EXPECT_EQ(Settings::FilterSearch(), "");

    // A blank search closes the pane's open rows at once, before its rescan lands: the
    // tree a recursive search opened, and rows the user opened.
    testsupport::TempDir dir;
    // Two folders, each holding one file, so a search for "ap" matches only inside "a".
    dir.WriteFile("a/apple.txt");
    dir.WriteFile("b/pear.txt");
    v.SetFolder(dir.Path(), true);
    ASSERT_TRUE(w.WaitForScan(false));
    FileFinderView::FileOutlineView* o = v.LeftOutline();
    // Counts the rows currently expanded in the left outline.
    auto openRows = [o] {
        int open = 0;
        for (int r = 0; r < o->NumberOfRows(); ++r) open += o->IsItemExpanded(o->ItemAtRow(r).get());
        return open;
    };
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    // With recursive search on, "ap" finds apple.txt and opens its folder: one open row.
    QTest::keyClicks(v.SearchBox, "ap");
    ASSERT_TRUE(testsupport::WaitFor([&] { return openRows() == 1; }));
    {
        // Holding the scan pool keeps the rescan from finishing, so the closed rows prove the
        // collapse happens before the scan lands.
        BusyPool held(platform::ScanPool());
        QTest::keyClick(v.SearchBox, Qt::Key_Backspace);
        QTest::keyClick(v.SearchBox, Qt::Key_Backspace);
        EXPECT_EQ(openRows(), 0);
    }
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    // Recursive search is off again and the search blank, so the pane shows its flat listing of
    // three rows with nothing open.
    ASSERT_TRUE(testsupport::WaitFor([&] { return o->NumberOfRows() == 3 && openRows() == 0; }));
    // Row 1 is opened by hand to stand for a row the user opened.
    o->ExpandItem(o->ItemAtRow(1).get());
    ASSERT_EQ(openRows(), 1);
    {
        BusyPool held(platform::ScanPool());
        // Two spaces are not an empty string, but still count as a blank search and close the open
        // rows.
        QTest::keyClicks(v.SearchBox, "  ");
        EXPECT_EQ(openRows(), 0) << "white space only is blank too";
    }
    QTest::keyClick(v.SearchBox, Qt::Key_Backspace);
    QTest::keyClick(v.SearchBox, Qt::Key_Backspace);

    // Shown from code: nothing is stored and nothing rescans.
    v.PaneFor(false).FilterSearch = "code";
    scan = w.ScanToken(false);
    // Syncing only puts the pane's values into the controls; the stored setting and the scan token
    // stay as they were.
    v.SyncFilterUIToPane(false);
    EXPECT_EQ(v.SearchBox->text(), "code");
    EXPECT_EQ(Settings::FilterSearch(), "");
    EXPECT_EQ(w.ScanToken(false), scan);
}

TEST(FilterBarView, CheckboxAloneStoresWithoutRescanAndCountsAsFilter) {
    WindowedView w;
    FileFinderView& v = *w.view;
    const void* scan = w.ScanToken(false);
    // With an empty search the checkbox is stored but starts no scan, yet it still turns the reset
    // button red.
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    EXPECT_TRUE(v.PaneFor(false).SearchRecursive);
    EXPECT_TRUE(Settings::SearchRecursive());
    EXPECT_EQ(w.ScanToken(false), scan);
    EXPECT_TRUE(Red(v.ResetFiltersButton));
    v.SearchBox->setFocus();
    // The field must have focus for keyClicks to type into it.
    QTest::keyClicks(v.SearchBox, "x");
    scan = w.ScanToken(false);
    // With a search term present, switching recursion off does start a rescan.
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    EXPECT_FALSE(Settings::SearchRecursive());
    EXPECT_NE(w.ScanToken(false), scan);
}

TEST(FilterBarView, TabMovesFromSearchToCheckboxToPane) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SearchBox->setFocus();
    QTest::keyClick(v.SearchBox, Qt::Key_Tab);
    EXPECT_TRUE(v.RecursiveCheckbox->hasFocus());
    // Backtab with Shift goes back from the checkbox to the search field.
    QTest::keyClick(v.RecursiveCheckbox, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(v.SearchBox->hasFocus());
    QTest::keyClick(v.SearchBox, Qt::Key_Tab);
    // Past the checkbox, focus leaves the bar for the left pane's outline.
    QTest::keyClick(v.RecursiveCheckbox, Qt::Key_Tab);
    EXPECT_TRUE(v.LeftOutline()->hasFocus());
}

TEST(FilterBarView, PopUpsStoreTheBucket) {
    WindowedView w;
    FileFinderView& v = *w.view;
    v.DatePopup->setFocus();
    const void* scan = w.ScanToken(false);
    // Down on the focused pop-up selects the next bucket, index 1, which is stored and rescans
    // like a click.
    QTest::keyClick(v.DatePopup, Qt::Key_Down);
    EXPECT_EQ(v.PaneFor(false).FilterDate, 1);
    EXPECT_EQ(Settings::FilterDate(), 1);
    EXPECT_NE(w.ScanToken(false), scan);
    EXPECT_TRUE(Red(v.ResetFiltersButton));

    // The setters move the pop-up too, and ActiveSizeFilter reports the bucket now in force.
    v.SetSizeFilter(4);
    EXPECT_EQ(v.SizePopup->currentIndex(), 4);
    EXPECT_EQ(Settings::FilterSize(), 4);
    EXPECT_EQ(v.ActiveSizeFilter(), 4);
    v.SetDateFilter(0);
    EXPECT_EQ(v.DatePopup->currentIndex(), 0);
    EXPECT_EQ(Settings::FilterDate(), 0);
}

TEST(FilterBarView, ResetClearsAndStoresEverything) {
    WindowedView w;
    FileFinderView& v = *w.view;
    QTest::keyClicks(v.SearchBox, "abc");
    v.OnTypeButtonClicked(F::PDFs);
    {
        // Custom bounds through the sheets: the date ones stay stored under a preset bucket.
        testsupport::ScopedModalResponder apply([](QDialog& d) {
            if (auto* date = dynamic_cast<FileFinderView::CustomDateRangeSheet*>(&d)) {
                date->FromPicker->setDate(QDate(2024, 3, 1));
                date->ToPicker->setDate(QDate(2024, 3, 31));
            } else if (auto* size = dynamic_cast<FileFinderView::CustomSizeRangeSheet*>(&d)) {
                size->MinimumField->setText("1");
                size->MaximumField->setText("2");
            }
            return 1;
        });
        // Bucket 13 opens the custom date sheet; bucket 3 then picks a preset, while the custom
        // dates stay stored.
        v.SetDateFilter(13);
        v.SetDateFilter(3);
        // Size bucket 7 opens the custom size sheet, which stores 1 and 2 as its bounds.
        v.SetSizeFilter(7);
    }
    // Confirms the custom bounds reached the settings, so the checks after the reset mean
    // something.
    ASSERT_FALSE(Settings::FilterDateCustomFrom().isEmpty());
    ASSERT_FALSE(Settings::FilterSizeCustomMax().isEmpty());
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    QTest::mouseClick(v.ResetFiltersButton, Qt::LeftButton);
    const auto& pane = v.PaneFor(false);
    EXPECT_EQ(pane.FilterSearch, "");
    EXPECT_EQ(pane.FilterTypes, (std::set{F::All}));
    EXPECT_EQ(pane.FilterDate, 0);
    EXPECT_EQ(pane.FilterSize, 0);
    // All four custom bounds must be unset in the pane, not merely hidden.
    EXPECT_FALSE(pane.FilterDateCustomFrom || pane.FilterDateCustomTo || pane.FilterSizeCustomMin || pane.FilterSizeCustomMax);
    EXPECT_FALSE(pane.SearchRecursive);
    EXPECT_EQ(Settings::FilterSearch(), "");
    EXPECT_EQ(Settings::FilterTypes(), "0");
    EXPECT_EQ(Settings::FilterDate(), 0);
    EXPECT_EQ(Settings::FilterSize(), 0);
    // Each of the four stored bounds is cleared to an empty string, the date ones included,
    // although the date bucket had moved to a preset.
    for (const QString& bound : {Settings::FilterDateCustomFrom(), Settings::FilterDateCustomTo(), Settings::FilterSizeCustomMin(),
                                 Settings::FilterSizeCustomMax()})
        EXPECT_EQ(bound, "");
    EXPECT_FALSE(Settings::SearchRecursive());
    EXPECT_EQ(v.SearchBox->text(), "");
    EXPECT_EQ(v.DatePopup->currentIndex(), 0);
    EXPECT_EQ(v.SizePopup->currentIndex(), 0);
    EXPECT_FALSE(v.RecursiveCheckbox->isChecked());
    EXPECT_TRUE(v.TypeButtons[F::All]->isChecked());
    EXPECT_FALSE(Red(v.ResetFiltersButton));
}

TEST(FilterBarView, InvalidSavedFiltersAreResetAndStored) {
    // Two malformed kind lists: one with an empty entry, and "2,12", which the test also expects
    // to be rejected.
    for (const char* types : {"2,,4", "2,12"}) {
        Settings::SetFilterTypes(types);
        Settings::SetFilterSearch("kept?");
        Settings::SetFilterDate(5);
        Settings::SetSearchRecursive(true);
        WindowedView w;
        // Saved filters are read only when ApplySavedFilters is called, not by building the
        // window.
        w.view->ApplySavedFilters();
        const auto& pane = w.view->PaneFor(false);
        EXPECT_EQ(pane.FilterTypes, (std::set{F::All})) << types;
        EXPECT_EQ(pane.FilterSearch, "");
        EXPECT_EQ(pane.FilterDate, 0);
        EXPECT_EQ(Settings::FilterTypes(), "0");
        EXPECT_EQ(Settings::FilterSearch(), "");
        EXPECT_EQ(Settings::FilterDate(), 0);
        // A bad saved kind list resets every saved filter except recursion.
        EXPECT_TRUE(Settings::SearchRecursive()); // the checkbox is not part of the reset
        EXPECT_EQ(w.view->SearchBox->text(), "");
        EXPECT_EQ(w.view->DatePopup->currentIndex(), 0);
    }
    Settings::SetFilterTypes("0");
    Settings::SetFilterSearch("q");
    // Valid kinds with size bucket 8 saved: the test expects the same full reset, so one bad value
    // clears the search too.
    Settings::SetFilterSize(8);
    WindowedView w;
    w.view->ApplySavedFilters();
    EXPECT_EQ(w.view->PaneFor(false).FilterSearch, "");
    EXPECT_EQ(Settings::FilterSize(), 0);
}

TEST(FilterBarView, ValidSavedFiltersAreShown) {
    Settings::SetCustomTypeFilters({{"Logs", {".log"}}});
    Settings::SetHiddenTypeFilters({F::Audio});
    // "2,5" asks for Images and Audio; Audio is hidden, so only Images survives.
    Settings::SetFilterTypes("2,5");
    // "Gone" names no defined custom kind and is dropped; "Logs" is kept.
    Settings::SetFilterCustomTypes({"Logs", "Gone"});
    Settings::SetFilterSearch("report");
    // Date bucket 13 with only a start date is kept as shown: From set, To unset.
    Settings::SetFilterDate(13);
    Settings::SetFilterDateCustomFrom("2024-03-01");
    // Size bucket 7 with no stored bounds cannot be used, so the pane falls back to 0 while the
    // stored 7 is left as it was.
    Settings::SetFilterSize(7);
    WindowedView w;
    FileFinderView& v = *w.view;
    v.ApplySavedFilters();
    const auto& pane = v.PaneFor(false);
    EXPECT_EQ(pane.FilterTypes, (std::set{F::Images})); // Audio is hidden
    EXPECT_EQ(pane.FilterCustomTypes, (QSet<QString>{"Logs"}));
    EXPECT_EQ(pane.FilterDate, 13);
    EXPECT_EQ(pane.FilterDateCustomFrom, QDate(2024, 3, 1));
    EXPECT_FALSE(pane.FilterDateCustomTo);
    EXPECT_EQ(pane.FilterSize, 0); // no readable bound: Any Size for this run
    EXPECT_EQ(Settings::FilterSize(), 7);
    EXPECT_EQ(v.SearchBox->text(), "report");
    EXPECT_EQ(v.DatePopup->currentIndex(), 13);
    EXPECT_EQ(v.SizePopup->currentIndex(), 0);
    EXPECT_TRUE(v.TypeButtons[F::Images]->isChecked());
    EXPECT_TRUE(v.CustomTypeButtons["Logs"]->isChecked());
    EXPECT_TRUE(Red(v.ResetFiltersButton));
}

TEST(FilterBarView, PreferencesChangePrunesBothPanes) {
    Settings::SetCustomTypeFilters({{"Logs", {".log"}}, {"Raw", {".raw"}}});
    WindowedView w;
    FileFinderView& v = *w.view;
    v.OnTypeButtonClicked(F::Images);
    v.OnCustomTypeButtonClicked("Logs");
    // The right pane's kinds are set directly, so only ReloadTypeFilterBar can prune them.
    v.PaneFor(true).FilterTypes = {F::Images};
    // Images is hidden and the custom kind "Logs" is removed, taking away everything either pane
    // had chosen.
    Settings::SetHiddenTypeFilters({F::Images});
    Settings::SetCustomTypeFilters({{"Raw", {".raw"}}});
    // Rebuilding the bar drops choices whose buttons no longer exist; a pane left with nothing
    // falls back to All and stores "0".
    v.ReloadTypeFilterBar();
    EXPECT_EQ(v.PaneFor(false).FilterTypes, (std::set{F::All}));
    EXPECT_TRUE(v.PaneFor(false).FilterCustomTypes.isEmpty());
    EXPECT_EQ(v.PaneFor(true).FilterTypes, (std::set{F::All}));
    EXPECT_EQ(Settings::FilterTypes(), "0");
    EXPECT_EQ(Settings::RightFilterTypes(), "0");
    EXPECT_FALSE(v.TypeButtons.count(F::Images));
    EXPECT_FALSE(v.CustomTypeButtons.contains("Logs"));
    EXPECT_TRUE(v.CustomTypeButtons.contains("Raw"));
}

TEST(FilterBarView, RestoreDualPaneLoadsTheRightPane) {
    testsupport::TempDir dir;
    Settings::SetRightFolder(dir.Path());
    // Stored right-pane filters: kind "3", the PDFs kind as the check below shows, and size bucket
    // 7 with a custom maximum.
    Settings::SetRightFilterTypes("3");
    Settings::SetRightFilterSearch("inv");
    Settings::SetRightFilterSize(7);
    Settings::SetRightFilterSizeCustomMax("1048576");
    WindowedView w;
    FileFinderView& v = *w.view;
    v.ApplySavedFilters();
    // The left pane gets a folder of its own before the dual pane is restored.
    v.SetFolder(dir.MakeDir("left"), true);
    v.RestoreDualPane();
    EXPECT_TRUE(v.DualPane);
    EXPECT_TRUE(Settings::DualPane());
    EXPECT_TRUE(v.DualPaneButton->isChecked());
    EXPECT_EQ(v.RightFolder(), dir.Path());
    // Restoring opens the right folder without leaving a history entry.
    EXPECT_TRUE(v.PaneFor(true).History.isEmpty());
    const auto& right = v.PaneFor(true);
    EXPECT_EQ(right.FilterTypes, (std::set{F::PDFs}));
    EXPECT_EQ(right.FilterSearch, "inv");
    EXPECT_EQ(right.FilterSize, 7);
    // The stored maximum "1048576" is read back as the number 1048576.
    EXPECT_EQ(right.FilterSizeCustomMax, 1048576);
    // The left pane stays active and its filters stay in the controls.
    EXPECT_FALSE(v.IsRightActive());
    EXPECT_EQ(v.SearchBox->text(), "");
    EXPECT_TRUE(v.LeftAccentBar->isVisible());

    // A stored right folder that is gone: the download folder, else home.
    Settings::SetRightFolder(dir("gone"));
    WindowedView w2;
    w2.view->RestoreDualPane();
    const QString downloads = platform::DownloadsFolder();
    // The fallback is the downloads folder when it exists as a folder, else the home folder.
    EXPECT_EQ(w2.view->RightFolder(), platform::IsDirectory(downloads) ? downloads : platform::HomeFolder());
}

TEST(FilterBarView, ControlsFollowTheActivePane) {
    testsupport::TempDir dir;
    WindowedView w;
    FileFinderView& v = *w.view;
    v.SetFolder(dir.Path(), true);
    // Clicking the dual-pane button creates the right pane; "left" is then typed while the left
    // pane is still active.
    v.DualPaneButton->click();
    QTest::keyClicks(v.SearchBox, "left");
    // Activating the right pane by hand and syncing loads its empty filters into the shared
    // controls.
    v.RightPaneActive = true;
    v.SyncFilterUIToPane(true);
    EXPECT_EQ(v.SearchBox->text(), "");
    EXPECT_TRUE(v.RightAccentBar->isVisible());
    EXPECT_FALSE(v.LeftAccentBar->isVisible());
    EXPECT_FALSE(Red(v.ResetFiltersButton));
    const void* leftScan = w.ScanToken(false);
    QTest::keyClicks(v.SearchBox, "r");
    // Audio is stored for the right pane as "5".
    v.OnTypeButtonClicked(F::Audio);
    v.SetDateFilter(3);
    QTest::mouseClick(v.RecursiveCheckbox, Qt::LeftButton);
    EXPECT_EQ(v.PaneFor(true).FilterSearch, "r");
    EXPECT_EQ(Settings::RightFilterSearch(), "r");
    EXPECT_EQ(Settings::RightFilterTypes(), "5");
    EXPECT_EQ(Settings::RightFilterDate(), 3);
    EXPECT_TRUE(Settings::RightSearchRecursive());
    EXPECT_EQ(v.PaneFor(false).FilterSearch, "left");
    EXPECT_EQ(v.PaneFor(false).FilterTypes, (std::set{F::All}));
    EXPECT_EQ(Settings::FilterSearch(), "left");
    EXPECT_EQ(Settings::FilterDate(), 0);
    EXPECT_FALSE(Settings::SearchRecursive());
    // Edits made while the right pane is active neither change nor rescan the left pane.
    EXPECT_EQ(w.ScanToken(false), leftScan);

    v.RightPaneActive = false;
    v.SyncFilterUIToPane(false);
    EXPECT_EQ(v.SearchBox->text(), "left");
    EXPECT_EQ(v.DatePopup->currentIndex(), 0);
    EXPECT_FALSE(v.RecursiveCheckbox->isChecked());
    EXPECT_TRUE(v.TypeButtons[F::All]->isChecked());
}

// A wheel event at the widget's centre, as the pointer resting over it sends.
void Wheel(QWidget* target, QPoint angle) {
    // The centre is taken in the widget's own coordinates, and the global point is mapped from it.
    const QPointF at = QRectF(target->rect()).center();
    // An angle-only wheel: no pixel delta, no buttons or modifiers, no scroll phase, not inverted.
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), angle, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    // sendEvent delivers at once, so the checks after it see the result.
    QApplication::sendEvent(target, &wheel);
}

// The wheel turns past the pop-ups without choosing anything (and never opens a range sheet:
// the strict responder would fail the test).
TEST(FilterBarView, WheelOverTheDateAndSizePopUpsSelectsNothing) {
    WindowedView w(820, 560);
    FileFinderView& v = *w.view;
    const void* scan = w.ScanToken(false);
    for (QComboBox* popup : {v.DatePopup, v.SizePopup}) {
        // Each 120 is one notch; the list mixes notches down and up with multi-notch jumps of
        // three and ten.
        for (const int dy : {-120, -120, -120, 120, -360, -1200}) Wheel(popup, QPoint(0, dy));
        // Every pop-up still shows bucket 0, so no bucket was chosen and no sheet opened.
        EXPECT_EQ(popup->currentIndex(), 0);
    }
    EXPECT_EQ(v.PaneFor(false).FilterDate, 0);
    EXPECT_EQ(v.PaneFor(false).FilterSize, 0);
    EXPECT_EQ(Settings::FilterDate(), 0);
    EXPECT_EQ(Settings::FilterSize(), 0);
    EXPECT_EQ(w.ScanToken(false), scan);
}

// With custom kinds the kind buttons overflow their strip at the default window width; a
// plain vertical wheel over them brings the last ones into view.
TEST(FilterBarView, VerticalWheelScrollsTheKindStripSideways) {
    // Three custom kinds on top of the ten built-in ones overflow the strip at 820 points.
    Settings::SetCustomTypeFilters({{"Receipts", {".pdf"}}, {"Invoices", {".odt"}}, {"Drawings", {".svg"}}});
    WindowedView w(820, 560);
    FileFinderView& v = *w.view;
    QScrollBar* bar = v.TypeStripScrollView->horizontalScrollBar();
    // The test needs a scroll range; with a maximum of 0 there is nothing to check.
    ASSERT_GT(bar->maximum(), 0) << "the strip fits: nothing to scroll";
    QToolButton* last = v.CustomTypeButtons["Drawings"];
    // A button counts as visible only if its whole rectangle, mapped into viewport coordinates,
    // lies inside the viewport.
    const auto visible = [&](QToolButton* b) {
        const QRect r(b->mapTo(v.TypeStripScrollView->viewport(), QPoint(0, 0)), b->size());
        return v.TypeStripScrollView->viewport()->rect().contains(r);
    };
    ASSERT_FALSE(visible(last));
    // Sent to the viewport: a button passes the windowing system's wheel on to it, but Qt
    // passes on no wheel event a program sends.
    for (int i = 0; i < 20; ++i) Wheel(v.TypeStripScrollView->viewport(), QPoint(0, -120));
    // Twenty notches are enough to reach the end of the range.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(visible(last));
    // Wheel up scrolls back to the start.
    for (int i = 0; i < 20; ++i) Wheel(v.TypeStripScrollView->viewport(), QPoint(0, 120));
    // As many notches up bring the strip back to its start, showing the All button whole.
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(visible(v.TypeButtons[F::All]));
}

} // namespace
