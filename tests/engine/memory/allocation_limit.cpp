/*
 * Counts the heap bytes taken through the replaced operator new and through SystemResize, and
 * refuses a request that would pass the cap. Take and Give do the counting behind every operator
 * here, and New turns a refusal into std::bad_alloc. Blocks are counted by malloc_usable_size on
 * the way in and out, so the total stays right without a table of sizes.
 */
#include "tests/engine/memory/allocation_limit.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace memory_test {
namespace {

std::atomic<long long> g_held{0};
std::atomic<long long> g_cap{-1};  // -1: no limit

bool Fits(long long more) {
  const long long cap = g_cap.load(std::memory_order_relaxed);
  return cap < 0 || g_held.load(std::memory_order_relaxed) + more <= cap;
}

void* Take(std::size_t n) {
  if (!Fits(static_cast<long long>(n))) return nullptr;
  // malloc(0) may return null, which New would report as memory running out; one byte gives a real
  // block.
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p != nullptr) g_held += static_cast<long long>(malloc_usable_size(p));
  return p;
}

void Give(void* p) {
  if (p == nullptr) return;
  // The size has to be read before free, while the block is still valid.
  g_held -= static_cast<long long>(malloc_usable_size(p));
  std::free(p);
}

void* New(std::size_t n) {
  void* p = Take(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

}  // namespace

void LimitTo(long long more) {
  // LimitTo(0) puts the cap at what is held now, so growth waits until something is freed.
  g_cap = g_held.load() + more;
}
void Unlimit() {
  g_cap = -1;
}
long long Held() {
  return g_held.load();
}

void* SystemResize(void* ptr, std::size_t size) {
  if (size == 0) {
    Give(ptr);
    return nullptr;
  }
  const long long old = ptr != nullptr ? static_cast<long long>(malloc_usable_size(ptr)) : 0;
  // Only growth asks for room: with no room left, a block of 100 usable bytes may shrink to 40 but
  // not grow to 200.
  if (static_cast<long long>(size) > old && !Fits(static_cast<long long>(size) - old)) return nullptr;
  void* p = std::realloc(ptr, size);
  // A failed realloc leaves the old block alive, so its bytes stay counted.
  if (p != nullptr) g_held += static_cast<long long>(malloc_usable_size(p)) - old;
  return p;
}

}  // namespace memory_test

// The replaced operators (the aligned ones stay the library's: they come and go in their own pairs).
void* operator new(std::size_t n) {
  return memory_test::New(n);
}
void* operator new[](std::size_t n) {
  return memory_test::New(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return memory_test::Take(n);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return memory_test::Take(n);
}
void operator delete(void* p) noexcept {
  memory_test::Give(p);
}
void operator delete[](void* p) noexcept {
  memory_test::Give(p);
}
void operator delete(void* p, std::size_t) noexcept {
  memory_test::Give(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  memory_test::Give(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
  memory_test::Give(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
  memory_test::Give(p);
}
