#include "platform/Memory.h"

#include <malloc.h>

namespace platform {

namespace {
constexpr int kLargeBlock = 1024 * 1024;
}

void KeepLargeBlocksOutOfTheHeap() { ::mallopt(M_MMAP_THRESHOLD, kLargeBlock); }

} // namespace platform
