// corvalume-bench duplicate DIR: a real FileFinderView on the offscreen platform shows DIR;
// Ctrl+A and Ctrl+D duplicate every entry beside itself. Prints the time from Ctrl+D until
// the duplication has ended and DIR shows twice its rows, the longest the main thread was
// kept from its 5 ms probe meanwhile ("stall"), and the main thread's share of the processor.
// DIR keeps the copies.
#include <cstdio>

#include "BenchCommand.h"
#include "TwoPanes.h"

namespace {

int Run(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: corvalume-bench duplicate DIR\n");
        return 2;
    }
    const QString folder = bench::RealFolder(args[0]);
    if (folder.isEmpty()) return 1;
    bench::UseFreshSettings("duplicate");

    FileFinderView view;
    view.resize(1000, 700);
    view.show();
    FileFinderView::FileOutlineView* outline = view.LeftOutline();
    view.SetFolder(folder, true);
    bench::WaitUntil([&] { return view.LeftFolder() == folder && outline->NumberOfRows() > 1 && bench::Idle(); });
    bench::Settle(300);
    const int entries = outline->NumberOfRows() - 1;
    outline->setFocus();
    bench::CtrlKey(outline, Qt::Key_A);
    bench::Settle(100);

    bench::Probe probe;
    const auto [ms, stall, firstFile] = bench::TimeCtrlKey(probe, outline, Qt::Key_D, [&] {
        bench::WaitUntil([&] { return outline->NumberOfRows() == 2 * entries + 1 && bench::Idle(); });
    });
    std::printf("duplicate: %d entries, %.1f ms until the duplication ended and DIR showed its rows, worst main-thread lateness %.1f ms "
                "(ending %.0f ms after Ctrl+D), most main-thread work between two ticks %.1f ms\n",
                entries, ms, stall, probe.WorstAt(), probe.WorstBusy());
    std::printf("duplicate first file: started %.1f ms after Ctrl+D\n", firstFile);
    probe.PrintCpu("duplicate");
    return 0;
}

bench::Register registerDuplicate("duplicate", "DIR", Run);

} // namespace
