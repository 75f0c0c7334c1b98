// Counts every C++ heap allocation of a benchmark binary, so that a timed region can count its own:
//
//   const long before = bench::Allocations();  ...work...  allocs += bench::Allocations() - before;
//
// It replaces the global operator new and delete, so include it in exactly one file of a binary; the other
// files of that binary read the count through bench/allocation_count.h.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

#include "bench/allocation_count.h"

void* operator new(size_t size) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, std::align_val_t align) {
  bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  const size_t a = static_cast<size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
