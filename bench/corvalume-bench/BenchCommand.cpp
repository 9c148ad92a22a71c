#include "BenchCommand.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/Path.h"
#include "platform/UserDefaults.h"

namespace bench {
// realpath with a null buffer allocates the result, freed below; it yields null for a missing
// path, and then the empty folder leads to the message, as does a path that resolves to something
// other than a directory.
QString RealFolder(const std::string& dir) {
    char* real = ::realpath(dir.c_str(), nullptr);
    const QString folder = real ? platform::DecodePath(std::string_view(real)) : QString();
    std::free(real);
    if (!folder.isEmpty() && platform::IsDirectory(folder)) return folder;
    std::fprintf(stderr, "not a folder: %s\n", dir.c_str());
    return {};
}

namespace {
// A function-local static shared by UseFreshSettings and RemoveFreshSettings; empty means no fresh
// settings file is in use.
QString& FreshSettingsFile() {
    static QString path;
    return path;
}

// A flush still on its way would write the file again after it was removed. Stores of older
// trees (built by responsiveness.sh) write at once and have nothing to wait for.
template <class Store>
void WaitForFlush(Store& store) {
    // The requires-expression is checked at compile time, so for a store type with no Flush member
    // this compiles to nothing.
    if constexpr (requires { store.Flush(); }) store.Flush();
}
}

void UseFreshSettings(const char* command) {
    // The process id keeps simultaneous runs apart, e.g. command "drop" in process 4242 gives
    // corvalume-bench-drop-4242.conf.
    const QString name = QStringLiteral("corvalume-bench-%1-%2.conf").arg(QLatin1String(command)).arg(QCoreApplication::applicationPid());
    FreshSettingsFile() = QDir::temp().filePath(name);
    platform::UserDefaults::UseFile(FreshSettingsFile());
}

void RemoveFreshSettings() {
    // Makes the call a no-op when UseFreshSettings never ran or the file was already removed.
    if (FreshSettingsFile().isEmpty()) return;
    WaitForFlush(platform::UserDefaults::Standard());
    // If the path cannot be encoded, the file is left in place but the path is still forgotten.
    if (const auto bytes = platform::EncodePath(FreshSettingsFile())) ::unlink(bytes->c_str());
    FreshSettingsFile().clear();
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
        // On Linux, writing 5 to clear_refs resets the peak resident size that VmHWM reports.
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A function-local static, so Register objects in other files can add entries during static
// initialization whatever order those files initialize in.
std::map<std::string, CommandInfo>& Commands() {
    static std::map<std::string, CommandInfo> commands;
    return commands;
}

void PrintUsage() {
    std::fprintf(stderr, "usage:\n");
    // The map is ordered, so commands are listed alphabetically.
    for (auto& [name, info] : Commands()) std::fprintf(stderr, "  corvalume-bench %s %s\n", name.c_str(), info.usage.c_str());
}
}
