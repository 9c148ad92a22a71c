// corvalume-bench copy SRC DST: the copy engine copies the folder SRC to the new path DST
// exactly as a copy run does (measure first, then copy with progress), like `cp -r SRC DST`.
#include "BenchCommand.h"

#include "UI/FileFinderView/CopyEngine.h"
#include "platform/Path.h"

#include <chrono>
#include <cstdio>

namespace {
int RunCopy(const std::vector<std::string>& args) {
    if (args.size() != 2) { std::fprintf(stderr, "usage: corvalume-bench copy SRC DST\n"); return 2; }
    const QString src = platform::DecodePath(args[0]), dst = platform::DecodePath(args[1]);
    if (platform::Exists(dst)) { std::fprintf(stderr, "%s exists already\n", args[1].c_str()); return 2; }
    const auto start = std::chrono::steady_clock::now();
    copyengine::Progress progress;
    const copyengine::Totals totals = copyengine::MeasureItem(src, {});
    progress.totalBytes = totals.bytes;
    progress.totalFiles = totals.files;
    const double measured = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int64_t reports = 0;
    // Stands in for the runner's throttled reporter: it is called after every step.
    progress.report = [&](int64_t, int64_t, int32_t, int32_t, const QString&) { ++reports; };
    const auto result = copyengine::CopyItem(src, dst, progress);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%d files, %lld bytes in %.3f s, measuring %.3f s (%lld reports)%s\n", progress.doneFiles,
                 static_cast<long long>(progress.doneBytes), seconds, measured, static_cast<long long>(reports),
                 result.complete ? "" : ", incomplete");
    return result.complete ? 0 : 1;
}

bench::Register reg("copy", "SRC DST", RunCopy);
} // namespace
