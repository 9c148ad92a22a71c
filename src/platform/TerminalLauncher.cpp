/*
 * Builds the ordered list of terminals to try, then starts each in turn until one launches in the
 * folder, logging every failure.
 */
#include "platform/TerminalLauncher.h"

#include "platform/Launch.h"
#include "platform/Log.h"

#include <cstdlib>

namespace platform {

QStringList TerminalCandidates() {
    QStringList programs;
    const char* preferred = std::getenv("TERMINAL");
    // An unset or empty TERMINAL falls back to x-terminal-emulator, which is added without
    // checking that it is installed.
    programs.push_back(preferred && preferred[0] ? QString::fromLocal8Bit(preferred) : QStringLiteral("x-terminal-emulator"));
    // The second attempt: the first well-known terminal that is installed and not tried yet.
    for (const char* name : {"gnome-terminal", "konsole", "xfce4-terminal", "xterm"}) {
        const QString program = QString::fromLatin1(name);
        // Skips a name already in the list and any that FindExecutable cannot find. The break
        // keeps one fallback at most, so the list holds one or two programs.
        if (programs.contains(program) || FindExecutable(program).isEmpty()) continue;
        programs.push_back(program);
        break;
    }
    return programs;
}

bool OpenTerminal(const QString& folder) {
    for (const QString& program : TerminalCandidates()) {
        LaunchRequest request;
        request.kind = LaunchRequest::Kind::Program;
        request.program = program;
        request.workingDirectory = folder;
        const LaunchResult result = Launch(request);
        if (result.ok) return true;
        Log(QStringLiteral("Terminal ") + program + QStringLiteral(" could not be started: ") + result.error);
    }
    return false;
}

} // namespace platform
