#pragma once
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Each subcommand registers itself from its own file, so adding one touches nothing else.
// Commands that need no window (search, list, copy) are built into corvalume-bench, which
// links the core alone and starts a QCoreApplication; the ones that build real views live
// in corvalume-bench-gui, which corvalume-bench hands every other command to.
namespace bench {
using Command = std::function<int(const std::vector<std::string>& args)>;
struct CommandInfo { std::string usage; Command run; };
std::map<std::string, CommandInfo>& Commands();
// The registered commands, one "corvalume-bench NAME USAGE" line each, to standard error.
void PrintUsage();
// DIR made absolute with links resolved; empty (after saying so) when it is not a folder.
QString RealFolder(const std::string& dir);
// Settings of a fresh user, not the person's own, for a command that builds a real view:
// a file in the temporary folder ($TMPDIR), removed by RemoveFreshSettings.
void UseFreshSettings(const char* command);
// Waits for the settings file's last flush and removes it; the mains call it once the
// command has ended, however it ended.
void RemoveFreshSettings();
// A "Key:" line of /proc/self/status in kB ("VmRSS:", "VmHWM:"); 0 when absent.
long StatusKb(const char* key);
// Forgets the resident peak, so VmHWM measures from here.
void ResetPeak();
struct Register {
    Register(const std::string& name, const std::string& usage, Command run) {
        Commands()[name] = {usage, std::move(run)};
    }
};
}
