#include "BenchCommand.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Memory.h"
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
}

int main(int argc, char** argv) {
    if (argc < 2 || !bench::Commands().count(argv[1])) {
        std::fprintf(stderr, "usage:\n");
        for (auto& [name, info] : bench::Commands()) std::fprintf(stderr, "  corvalume-bench %s %s\n", name.c_str(), info.usage.c_str());
        return 2;
    }
    const bench::CommandInfo& command = bench::Commands()[argv[1]];
    // As the application does, so memory figures are the application's.
    platform::KeepLargeBlocksOutOfTheHeap();
    // Some subcommands drive real widgets; the offscreen platform needs no display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app(command.widgets ? new QApplication(argc, argv) : new QCoreApplication(argc, argv));
    std::vector<std::string> args(argv + 2, argv + argc);
    return command.run(args);
}
