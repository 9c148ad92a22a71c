// corvalume-bench-gui: every command, with a QApplication on the offscreen platform (no
// display needed) for the ones that build real views.
#include "BenchCommand.h"

#include <QApplication>

#include "platform/Memory.h"

int main(int argc, char** argv) {
    if (argc < 2 || !bench::Commands().count(argv[1])) {
        bench::PrintUsage();
        return 2;
    }
    const bench::CommandInfo& command = bench::Commands()[argv[1]];
    // As the application does, so memory figures are the application's.
    platform::KeepLargeBlocksOutOfTheHeap();
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::vector<std::string> args(argv + 2, argv + argc);
    const int status = command.run(args);
    bench::RemoveFreshSettings();
    return status;
}
