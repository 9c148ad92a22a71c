// corvalume-bench search ROOT TEXT: the recursive search of a pane, as the browser runs it
// with every other filter off and hidden entries shown.
#include "BenchCommand.h"

#include "Services/FileScannerService.h"
#include "platform/Path.h"

#include <cstdio>

namespace {
int Search(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: corvalume-bench search ROOT TEXT\n");
        return 2;
    }
    const auto files = FileScannerService::GetFiles(platform::DecodePath(args[0]), QString::fromUtf8(args[1]),
                                                    FileTypeFilter::All, DateRangeFilter::All, SizeRangeFilter::All,
                                                    std::nullopt, std::nullopt, std::nullopt, std::nullopt, true, true);
    std::printf("%zu\n", files.size());
    return 0;
}
bench::Register r("search", "ROOT TEXT", Search);
} // namespace
