// corvalume-bench list DIR: the flat listing of a pane with no filter, hidden entries shown.
#include "BenchCommand.h"

#include "Services/FileScannerService.h"
#include "platform/Path.h"

#include <cstdio>

namespace {
int List(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: corvalume-bench list DIR\n");
        return 2;
    }
    const auto files = FileScannerService::GetFiles(platform::DecodePath(args[0]), QString(), FileTypeFilter::All,
                                                    DateRangeFilter::All, SizeRangeFilter::All, std::nullopt,
                                                    std::nullopt, std::nullopt, std::nullopt, false, true);
    std::printf("%zu\n", files.size());
    return 0;
}
bench::Register r("list", "DIR", List);
} // namespace
