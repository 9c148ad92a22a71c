// The delegate's preferences window: made once, shown again as it was, and filter changes
// reach the browser view's filter bar.
#include "app/AppDelegate.h"
#include "Services/Settings.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/PreferencesWindowController.h"
#include "TestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

TEST(AppDelegatePreferences, OneWindowShownAgainAndFiltersReachTheView) {
    AppDelegate app;
    app.DidFinishLaunching();
    app.ShowPreferences();
    PreferencesWindowController* prefs = app.Preferences.data();
    ASSERT_TRUE(prefs);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prefs));

    // The name and extensions typed here become one custom type filter only when AddOrUpdateFilter
    // runs, and it must reach the browser view's list at once.
    prefs->NameField->setText(QStringLiteral("Receipts"));
    prefs->ExtensionsField->setText(QStringLiteral("pdf"));
    prefs->AddOrUpdateFilter();
    ASSERT_EQ(app.BrowserView->CustomTypeFilters.size(), 1);
    EXPECT_EQ(app.BrowserView->CustomTypeFilters[0].Name, "Receipts");

    // Typed but never added, so after reopening it shows whether the window kept its fields or was
    // built anew.
    prefs->NameField->setText(QStringLiteral("half typed"));
    const QPoint where = prefs->pos();
    prefs->close();
    EXPECT_FALSE(prefs->isVisible());
    app.ShowPreferences();
    // The same pointer shows ShowPreferences reuses the closed window instead of making a second
    // one.
    EXPECT_EQ(app.Preferences.data(), prefs);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_EQ(prefs->pos(), where);
    EXPECT_EQ(prefs->NameField->text(), "half typed");
    // Still one filter: the half-typed name was never added.
    EXPECT_EQ(prefs->Filters.size(), 1);
}

} // namespace
