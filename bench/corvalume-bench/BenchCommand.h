#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

// Each subcommand registers itself from its own file, so adding one touches nothing else.
namespace bench {
using Command = std::function<int(const std::vector<std::string>& args)>;
struct CommandInfo { std::string usage; Command run; };
std::map<std::string, CommandInfo>& Commands();
struct Register {
    Register(const std::string& name, const std::string& usage, Command run) { Commands()[name] = {usage, std::move(run)}; }
};
}
