#pragma once
// Every program this process starts (zip, terminals) is started here, so each one gets the
// same clean start: standard input from /dev/null, no descriptor of ours beyond 0-2, no
// blocked signals, and the open-file limit the process itself started with.
#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

namespace platform {

// Raises the soft open-file limit to the hard one (deep copies keep a descriptor per level
// open) and remembers the original for the children. Called once at process start.
void RaiseOpenFileLimit();
// The limit children get: the one seen by the first RaiseOpenFileLimit, else the current one.
rlimit ChildOpenFileLimit();

// For children another library forks (GLib's desktop launches), run between its fork and
// exec: the signal state and open-file limit StartChild gives, and close-on-exec on every
// descriptor from 3 up (closed at exec; the library's own exec-error pipe still reports).
// Only system calls, so it is safe after fork.
void CleanChildBeforeExec(const rlimit& limit);

struct ChildStart {
    std::vector<std::string> argv;  // argv[0] is the program's path; no PATH search, no shell
    std::string workdir;            // empty: ours
    int stdoutFd = -1;              // -1: ours
    int stderrFd = -1;              // -1: ours
    // In its own session and not our child, so it outlives us and needs no reaping.
    bool detached = false;
    // Killed when the thread that started it ends (a killed app takes its zip along).
    bool endsWithStarter = false;
};

// Starts the program; returns its pid (0 when detached), or -1 with *error set to the errno
// of the step that failed (chdir or exec included).
pid_t StartChild(const ChildStart& start, int* error);

} // namespace platform
