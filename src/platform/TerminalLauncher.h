#pragma once
// Opens a terminal window in a folder: $TERMINAL (else x-terminal-emulator) first, then the
// first installed of a few well-known terminals. Started detached, no shell in between.
#include <QString>
#include <QStringList>

namespace platform {

// The programs tried, in order, for the current environment (for tests and the log).
QStringList TerminalCandidates();
// True when one of them started with folder as its working directory.
bool OpenTerminal(const QString& folder);

} // namespace platform
