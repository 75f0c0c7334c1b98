// Private: the free lists that tween objects are carved from.
//
// Sizes are rounded up to 64-byte classes; each class keeps a free list refilled from slabs: 64 KiB ones
// for the first sixteen, 2 MiB ones (marked for huge pages) after that, since a pass over tens of thousands
// of tweens otherwise spends much of its time on address translation. Freed blocks go back to their class
// and are handed out again, so once a burst of tweens has been created, creating as many again allocates
// nothing. Slabs are never returned (the tween count of a game peaks early and stays). Blocks are 64-byte
// aligned, which the tween's cache-line layout relies on. Main thread only.
#pragma once

#include <cstddef>

namespace Tweening::TweenMemory {

void* Allocate(size_t size);
void Free(void* p, size_t size) noexcept;
// Blocks handed out and not yet freed, their bytes, and the bytes of every slab taken from the heap (for tests
// and benchmarks: heap bytes - SlabBytes() + LiveBytes() is what the live objects hold).
size_t LiveBlocks();
size_t LiveBytes();
size_t SlabBytes();

}  // namespace Tweening::TweenMemory
