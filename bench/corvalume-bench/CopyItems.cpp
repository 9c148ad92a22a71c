// corvalume-bench copyitems SRC DST: the copy engine copies each entry of the folder SRC into
// the empty folder DST as one request of many items, the way a paste of every row does
// (names freed in item order, a vanished source left out), to set beside `copy` of the folder.
// With DST the same folder as SRC, each entry is duplicated beside itself as Ctrl+D does.
#include "BenchCommand.h"

#include "UI/FileFinderView/CopyEngine.h"
#include "platform/Path.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace {
int RunCopyItems(const std::vector<std::string>& args) {
    if (args.size() != 2) { std::fprintf(stderr, "usage: corvalume-bench copyitems SRC DST\n"); return 2; }
    const QString src = platform::DecodePath(args[0]), dst = platform::DecodePath(args[1]);
    if (!platform::IsDirectory(dst)) { std::fprintf(stderr, "%s is not a folder\n", args[1].c_str()); return 2; }
    std::vector<platform::DirEntry> entries;
    if (!platform::ReadDirectory(src, entries)) { std::fprintf(stderr, "%s cannot be listed\n", args[0].c_str()); return 2; }
    // The pane lists its rows by name: the clipboard holds them in that order.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const auto start = std::chrono::steady_clock::now();
    std::vector<copyengine::Item> items;
    items.reserve(entries.size());
    for (const auto& e : entries) {
        const QString name = platform::DecodePath(e.name);
        items.push_back({platform::JoinPath(src, name), platform::JoinPath(dst, name), copyengine::Existing::KeepBoth, {}});
    }
    const bool duplicate = args[0] == args[1];
    copyengine::ItemsRequest request;
    request.freeNames = true;
    request.skipMissing = !duplicate;
    request.logPrefix = duplicate ? QStringLiteral("Duplicate error: ") : QStringLiteral("Paste error: ");
    copyengine::Progress progress;
    int64_t reports = 0;
    // Stands in for the runner's throttled reporter: it is called after every step.
    progress.report = [&](int64_t, int64_t, int32_t, int32_t, const QString&) { ++reports; };
    // When the first file started: the items looked at before it are the engine's part of a
    // paste's wait for its first byte.
    std::atomic<int64_t> firstNs{-1};
    copyengine::SetFileStartHookForTests([&](const QString&, std::stop_token) {
        int64_t none = -1;
        if (firstNs.compare_exchange_strong(none, (std::chrono::steady_clock::now() - start).count())) copyengine::SetFileStartHookForTests({});
    });
    bool stopped = false;
    try {
        copyengine::TransferItems(items, request, progress);
    } catch (const copyengine::OperationCancelled&) {
        stopped = true;
    }
    copyengine::SetFileStartHookForTests({});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const qsizetype failed = progress.failures ? progress.failures->Lines().size() : 0;
    std::fprintf(stderr, "%zu items, %d files, %lld bytes in %.3f s (%lld reports, %lld failures)%s\n", items.size(), progress.doneFiles,
                 static_cast<long long>(progress.doneBytes), seconds, static_cast<long long>(reports), static_cast<long long>(failed), stopped ? ", stopped" : "");
    std::fprintf(stderr, "first file started %.1f ms after the list was read\n", double(firstNs.load()) / 1e6);
    return stopped || failed ? 1 : 0;
}

bench::Register reg("copyitems", "SRC DST|DIR DIR", RunCopyItems);
} // namespace
