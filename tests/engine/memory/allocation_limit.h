// A limit on the memory the whole process may hold, for tests of memory running out that must run on
// the sanitizer build too (where an address-space limit does not bind the sanitizer's allocator). The
// binary that links this replaces operator new and delete; the Lua runtime's allocations come through
// SystemResize once it is installed with engine::lua::SetSystemAllocator. Past the limit, new throws
// std::bad_alloc and SystemResize refuses, as a full system would.
#pragma once

#include <cstddef>

namespace memory_test {

// From now on, at most `more` bytes beyond what is held now. Main thread, while nothing else allocates.
void LimitTo(long long more);
void Unlimit();
// Bytes held through operator new and SystemResize (a block counts its usable size).
long long Held();
// realloc, and free for a size of 0, under the limit.
void* SystemResize(void* ptr, std::size_t size);

}  // namespace memory_test
