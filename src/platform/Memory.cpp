#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

namespace {
// Lists of a million rows are far above it; those of a folder of a hundred thousand stay
// below and are reused from the heap when the folder is loaded again.
constexpr int kLargeBlock = 8 * 1024 * 1024;
}

void KeepLargeBlocksOutOfTheHeap() { ::mallopt(M_MMAP_THRESHOLD, kLargeBlock); }

} // namespace platform
