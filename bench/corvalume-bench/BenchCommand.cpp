#include "BenchCommand.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/Path.h"
#include "platform/UserDefaults.h"

namespace bench {
QString RealFolder(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    const QString folder = real ? platform::DecodePath(std::string_view(real)) : QString();
    std::free(real);
    if (!folder.isEmpty() && platform::IsDirectory(folder)) return folder;
    std::fprintf(stderr, "not a folder: %s\n", dir.c_str());
    return {};
}

void UseFreshSettings(const char* command) {
    platform::UserDefaults::UseFile(QStringLiteral("/tmp/corvalume-bench-%1-%2.conf").arg(QLatin1String(command)).arg(QCoreApplication::applicationPid()));
}

std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}

void PrintUsage() {
    std::fprintf(stderr, "usage:\n");
    for (auto& [name, info] : Commands()) std::fprintf(stderr, "  corvalume-bench %s %s\n", name.c_str(), info.usage.c_str());
}
}
