#pragma once
// Warnings about the settings store, shown to the person: once the store cannot be used or
// saved, one warning alert on the main thread.
namespace platform {
void ShowSettingsWarningsAsAlerts();
}
