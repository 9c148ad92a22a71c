// The application delegate's preferences window: made on first use, then shown again.
#include "app/AppDelegate.h"

#include "UI/FileFinderView/FileFinderView.h"
#include "UI/PreferencesWindowController.h"

void AppDelegate::ShowPreferences() {
    // A window of its own that closes with the main window.
    if (!Preferences) Preferences = new PreferencesWindowController(MainWindow.data());
    Preferences->FiltersChanged = [self = QPointer<AppDelegate>(this)] {
        if (self && self->BrowserView) self->BrowserView->ReloadTypeFilterBar();
    };
    Preferences->ShowAndFocus();
}
