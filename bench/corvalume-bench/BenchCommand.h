#pragma once
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Each subcommand registers itself from its own file, so adding one touches nothing else.
namespace bench {
using Command = std::function<int(const std::vector<std::string>& args)>;
// widgets: the command builds real views and needs a QApplication; else a QCoreApplication
// keeps the platform plugin's start out of what is timed.
struct CommandInfo { std::string usage; Command run; bool widgets = true; };
std::map<std::string, CommandInfo>& Commands();
// DIR made absolute with links resolved; empty (after saying so) when it is not a folder.
QString RealFolder(const std::string& dir);
// Settings of a fresh user, not the person's own, for a command that builds a real view.
void UseFreshSettings(const char* command);
struct Register {
    Register(const std::string& name, const std::string& usage, Command run, bool widgets = true) {
        Commands()[name] = {usage, std::move(run), widgets};
    }
};
}
