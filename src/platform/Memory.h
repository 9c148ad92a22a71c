#pragma once
// How the process asks the allocator for memory.

namespace platform {

// Large blocks (a big folder's lists and their sort keys) come straight from the system and
// go back to it when freed. The allocator's own moving threshold would instead keep them in
// its heap once one such block was freed, where they stay resident.
void KeepLargeBlocksOutOfTheHeap();

} // namespace platform
