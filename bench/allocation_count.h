// The count of heap allocations kept by bench/allocation_counter.h (included by one file of the binary):
//
//   const long before = bench::Allocations();  ...work...  allocs += bench::Allocations() - before;
#pragma once

#include <atomic>

namespace bench {
inline std::atomic<long> g_allocations{0};
inline long Allocations() { return g_allocations.load(std::memory_order_relaxed); }
}  // namespace bench
