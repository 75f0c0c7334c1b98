#include "tween/tween_memory.h"

#include <sanitizer/asan_interface.h>

#include <sys/mman.h>

#include <new>
#include <vector>

namespace Tweening::TweenMemory {
namespace {

constexpr size_t kLine = 64;
constexpr size_t kSlab = 64 * 1024;
constexpr size_t kHugeSlab = 2 * 1024 * 1024;
constexpr size_t kSmallSlabs = 16;  // a game with few tweens never takes a large slab
constexpr size_t kClasses = 16;  // up to 1 KiB; larger objects go to the general heap

struct FreeBlock {
  FreeBlock* next;
};

struct Pools {
  FreeBlock* free[kClasses] = {};
  std::vector<void*> slabs;
  size_t live = 0;
  size_t live_bytes = 0;
  size_t slab_bytes = 0;
};

// Never destroyed: tweens may be released by other statics during exit.
Pools& State() {
  static Pools* pools = new Pools;
  return *pools;
}

size_t ClassOf(size_t size) { return (size + kLine - 1) / kLine - 1; }

// A freed block keeps its link word readable; the rest is poisoned so a stale use shows under ASan.
void PoisonTail(FreeBlock* b, size_t block) {
  ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(b) + sizeof(FreeBlock), block - sizeof(FreeBlock));
}

}  // namespace

void* Allocate(size_t size) {
  const size_t c = ClassOf(size);
  if (c >= kClasses) return ::operator new(size, std::align_val_t(kLine));
  Pools& s = State();
  const size_t block = (c + 1) * kLine;
  if (!s.free[c]) {
    const size_t slab_size = s.slabs.size() < kSmallSlabs ? kSlab : kHugeSlab;
    char* slab;
    if (slab_size == kHugeSlab) {
      slab = static_cast<char*>(::operator new(slab_size, std::align_val_t(kHugeSlab)));
      madvise(slab, slab_size, MADV_HUGEPAGE);
    } else {
      slab = static_cast<char*>(::operator new(slab_size, std::align_val_t(kLine)));
    }
    s.slabs.push_back(slab);
    s.slab_bytes += slab_size;
    // Thread the slab front to back so consecutive tweens sit next to each other in memory.
    FreeBlock* head = nullptr;
    for (size_t off = (slab_size / block) * block; off >= block; off -= block) {
      auto* b = reinterpret_cast<FreeBlock*>(slab + off - block);
      b->next = head;
      PoisonTail(b, block);
      head = b;
    }
    s.free[c] = head;
  }
  FreeBlock* b = s.free[c];
  s.free[c] = b->next;
  ASAN_UNPOISON_MEMORY_REGION(b, block);
  ++s.live;
  s.live_bytes += block;
  return b;
}

void Free(void* p, size_t size) noexcept {
  if (!p) return;
  const size_t c = ClassOf(size);
  if (c >= kClasses) {
    ::operator delete(p, std::align_val_t(kLine));
    return;
  }
  Pools& s = State();
  auto* b = static_cast<FreeBlock*>(p);
  b->next = s.free[c];
  PoisonTail(b, (c + 1) * kLine);
  s.free[c] = b;
  --s.live;
  s.live_bytes -= (c + 1) * kLine;
}

size_t LiveBlocks() { return State().live; }
size_t LiveBytes() { return State().live_bytes; }
size_t SlabBytes() { return State().slab_bytes; }

}  // namespace Tweening::TweenMemory
