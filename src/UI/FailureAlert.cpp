/*
 * Turns a FailureList into one log entry per line and one queued warning alert. The lines and the
 * full flag are read now, on the calling thread, and copied into the posted closure, so the list
 * may change or go away before the alert runs.
 */
#include "UI/FailureAlert.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/Modal.h"

void ShowFailures(const QString& message, const FailureList& failures, const QString& gerund) {
    const QStringList lines = failures.Lines();
    if (lines.isEmpty()) return;
    const bool full = failures.Full();
    // When full is set, message is ignored; with an empty gerund the title reads "The operation
    // stopped because the destination is full."
    const QString title = full ? (gerund.isEmpty() ? QStringLiteral("The operation") : gerund) +
                                     QStringLiteral(" stopped because the destination is full.")
                               : message;
    for (const QString& line : lines) platform::Log(title + QLatin1Char(' ') + line);
    // Queued, also on the main thread, so the caller's work finishes first.
    platform::PostToMain([title, lines, full] {
        platform::ModalAlert alert;
        alert.SetMessageText(title);
        // Several items may be stopped at once: each is listed.
        if (full)
            alert.SetInformativeText(lines.size() == 1 ? QStringLiteral("What was finished stays. The unfinished item was removed; its source is untouched.")
                                                       : QStringLiteral("What was finished stays. The unfinished items were removed; their sources are untouched."));
        alert.SetInformativeLines(lines);
        alert.SetStyle(platform::Warning);
        alert.AddButton(QStringLiteral("OK"));
        alert.Run();
    });
}
