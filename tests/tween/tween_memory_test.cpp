/*
 * Checks that TweenMemory reuses freed blocks, keeps addresses on 64-byte boundaries and also
 * serves sizes beyond its slabs.
 */
#include "tween/tween_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Tweening {
namespace {

TEST(TweenMemory, HandsFreedBlocksOutAgainAlignedToCacheLines) {
  // More than the small slabs hold, so the large slabs are used as well.
  constexpr int kCount = 6000;
  // The counter covers the whole process, so the test compares against its starting value.
  const size_t live = TweenMemory::LiveBlocks();
  std::vector<void*> first;
  for (int i = 0; i < kCount; ++i) first.push_back(TweenMemory::Allocate(384));
  EXPECT_EQ(TweenMemory::LiveBlocks(), live + kCount);
  for (void* p : first) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  for (void* p : first) TweenMemory::Free(p, 384);
  std::vector<void*> second;
  for (int i = 0; i < kCount; ++i) second.push_back(TweenMemory::Allocate(384));
  // Blocks may come back in another order, so sorting compares the two sets of addresses.
  std::sort(first.begin(), first.end());
  std::sort(second.begin(), second.end());
  EXPECT_EQ(first, second);
  for (void* p : second) TweenMemory::Free(p, 384);
  EXPECT_EQ(TweenMemory::LiveBlocks(), live);
}

TEST(TweenMemory, LargeObjectsGoToTheHeap) {
  void* p = TweenMemory::Allocate(5000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
  TweenMemory::Free(p, 5000);
  // Freeing null does nothing.
  TweenMemory::Free(nullptr, 64);
}

}  // namespace
}  // namespace Tweening
