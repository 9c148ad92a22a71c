// corvalume-bench load DIR: a real FileFinderView on the offscreen platform loads DIR until
// its rows are painted; prints the time per load with the cores the process kept busy over
// the loads, the heap kept per row, and the time to sort the loaded rows by name.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

#include "BenchCommand.h"
#include "MainThreadProbe.h"
#include "UI/FileFinderView/FileDataSource.h"
#include "UI/FileFinderView/FileFinderView.h"
#include "UI/FileFinderView/FileOutlineView.h"
#include "UI/FileFinderView/FsNode.h"
#include "platform/Path.h"
#include "platform/UserDefaults.h"

namespace {

size_t HeapInUse() { return mallinfo2().uordblks; }

double ProcessCpuMs() {
    timespec ts {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long RssKb() {
    FILE* f = std::fopen("/proc/self/statm", "r");
    long pages = 0, rss = 0;
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
        std::fclose(f);
    }
    return rss * (sysconf(_SC_PAGESIZE) / 1024);
}

// Loads folder into the left pane and waits until the new rows are installed and painted.
double LoadMs(FileFinderView& view, const QString& folder) {
    auto* outline = view.LeftOutline();
    int resets = 0;
    auto connection = QObject::connect(outline->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
    QElapsedTimer timer;
    timer.start();
    view.SetFolder(folder, true);
    bench::WaitUntil([&] { return resets > 0; });
    QCoreApplication::processEvents();
    outline->viewport()->repaint();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);
    return ms;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int Run(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: corvalume-bench load DIR\n");
        return 2;
    }
    const QString folder = bench::RealFolder(args[0]);
    if (folder.isEmpty()) return 1;
    bench::UseFreshSettings("load");

    FileFinderView view;
    view.resize(1000, 700);
    view.LeftOutline()->setGeometry(0, 0, 1000, 700);
    view.show();
    // Everything Qt sets up lazily (fonts, styles, the pools) is paid for by another folder first.
    LoadMs(view, QStringLiteral("/"));

    const size_t heapBefore = HeapInUse();
    const long rssBefore = RssKb();
    const double cpuBefore = ProcessCpuMs();
    std::vector<double> times{LoadMs(view, folder)};
    double cpu = ProcessCpuMs() - cpuBefore;
    const size_t heapAfter = HeapInUse();
    const long rssAfter = RssKb();
    const size_t rows = view.LeftRootNodes().size();
    for (int i = 0; i < 4; ++i) {
        const double before = ProcessCpuMs();
        times.push_back(LoadMs(view, folder));
        cpu += ProcessCpuMs() - before;
    }
    double wall = 0;
    for (double t : times) wall += t;

    std::printf("rows: %zu\n", rows);
    std::printf("load: first %.1f ms, median of %zu %.1f ms, best %.1f ms, %.1f cores\n", times[0], times.size(), Median(times),
                *std::min_element(times.begin(), times.end()), wall > 0 ? cpu / wall : 0.0);
    if (rows > 0) {
        std::printf("heap kept: %.0f bytes/row (%.1f MB)\n", double(heapAfter - heapBefore) / double(rows),
                    double(heapAfter - heapBefore) / 1048576.0);
        std::printf("rss growth: %.0f bytes/row\n", double(rssAfter - rssBefore) * 1024.0 / double(rows));
    }

    FileFinderView::NodeList plain(view.LeftRootNodes().begin(), view.LeftRootNodes().end());
    plain.erase(std::remove_if(plain.begin(), plain.end(), [](const auto& n) { return n->IsParentLink; }), plain.end());
    std::vector<double> sorts;
    for (bool ascending : {true, false, true, false, true}) {
        QElapsedTimer timer;
        timer.start();
        const auto sorted = FileFinderView::SortNodes(plain, QStringLiteral("name"), ascending, true, nullptr);
        sorts.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("sort by name: median %.1f ms for %zu rows\n", Median(sorts), plain.size());
    return 0;
}

bench::Register registerLoad("load", "DIR", Run);

} // namespace
