// Private: the free lists that tween objects are carved from.
//
// Sizes are rounded up to 64-byte classes; each class keeps a free list refilled from 64 KiB slabs.
// Freed blocks go back to their class and are handed out again, so once a burst of tweens has been
// created, creating as many again allocates nothing. Slabs are never returned (the tween count of a game
// peaks early and stays). Blocks are 64-byte aligned, so a tween's first fields share one cache line.
// Main thread only.
#pragma once

#include <cstddef>

namespace Tweening::TweenMemory {

void* Allocate(size_t size);
void Free(void* p, size_t size) noexcept;
// Blocks handed out and not yet freed (for tests and benchmarks).
size_t LiveBlocks();

}  // namespace Tweening::TweenMemory
