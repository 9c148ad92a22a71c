#include "UI/Alert.h"

#include "platform/Dispatch.h"

void Alert::Run() {
    // Always queued, also on the main thread, so the caller's work finishes first.
    platform::PostToMain([state = state_] {
        platform::ModalAlert alert;
        alert.SetMessageText(state->MessageText);
        alert.SetInformativeText(state->InformativeText);
        alert.SetStyle(state->Style);
        alert.AddButton(state->ButtonTitle);
        alert.Run();
    });
}
