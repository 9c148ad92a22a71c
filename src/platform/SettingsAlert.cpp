/*
 * Registers a UserDefaults warning presenter that shows each message and its informative text as a
 * warning modal alert with one OK button.
 */
#include "platform/SettingsAlert.h"

#include "platform/Dispatch.h"
#include "platform/Modal.h"
#include "platform/UserDefaults.h"

namespace platform {

void ShowSettingsWarningsAsAlerts() {
    UserDefaults::SetWarningPresenter([](const QString& message, const QString& text) {
        // The strings are captured by value because the posted job may run after the presenter's
        // arguments are gone.
        PostToMain([message, text] {
            ModalAlert alert;
            alert.SetMessageText(message);
            alert.SetInformativeText(text);
            alert.SetStyle(Warning);
            alert.AddButton(QStringLiteral("OK"));
            alert.Run();
        });
    });
}

} // namespace platform
