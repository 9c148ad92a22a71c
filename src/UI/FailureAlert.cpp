#include "UI/FailureAlert.h"

#include "UI/Alert.h"
#include "platform/Log.h"

void ShowFailures(const QString& message, const FailureList& failures) {
    const QStringList lines = failures.Lines();
    if (lines.isEmpty()) return;
    for (const QString& line : lines) platform::Log(message + QLatin1Char(' ') + line);
    Alert alert;
    alert.MessageText = message;
    alert.InformativeText = lines.join(QLatin1Char('\n'));
    alert.Style = platform::Warning;
    alert.Run();
}
