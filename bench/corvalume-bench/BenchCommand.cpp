#include "BenchCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
    const QString name = QStringLiteral("corvalume-bench-%1-%2.conf").arg(QLatin1String(command)).arg(QCoreApplication::applicationPid());
    platform::UserDefaults::UseFile(QDir::temp().filePath(name));
}

long StatusKb(const char* key) {
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    long value = 0;
    const size_t n = std::strlen(key);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, n) == 0) value = std::atol(line + n);
    std::fclose(f);
    return value;
}

void ResetPeak() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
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
