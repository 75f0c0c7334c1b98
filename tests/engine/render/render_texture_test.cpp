// RenderTexture: creation rules and the pool of temporaries.
#include "engine/render/render_texture.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/core/frame_loop.h"

namespace engine {
namespace {

TEST(RenderTexture, ReleasedTemporaryComesBackWithItsPixelsAndUnreturnedOnesAreCounted) {
  FrameLoop loop;
  auto a = RenderTexture::GetTemporary(16, 16);
  a->SetPixel(3, 4, Color(1, 0, 0, 1));
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 1);
  RenderTexture::ReleaseTemporary(a);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), 1);
  auto b = RenderTexture::GetTemporary(16, 16);
  // An equal description gives back the very same object, and its pixels are not cleared, so
  // callers that need a blank target must clear it themselves.
  EXPECT_EQ(b, a);
  EXPECT_EQ(b->GetPixel(3, 4), Color(1, 0, 0, 1));
  auto c = RenderTexture::GetTemporary(16, 16, 0, RenderTextureFormat::ARGBHalf);  // another description
  EXPECT_NE(c, b);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 2);
  RenderTexture::ReleaseTemporary(b);
  RenderTexture::ReleaseTemporary(b);  // twice: logged, ignored
  RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(4, 4, 0));
  // Of the two in use, b went back and c is still out. The second release of b and the target that
  // never came from the pool must not lower the count further.
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 1);
  // A size of zero gives null and not an empty target.
  EXPECT_EQ(RenderTexture::GetTemporary(0, 16), nullptr);
}

TEST(RenderTexture, DescriptionIsFixedOnceCreatedAndReleaseDropsThePixels) {
  FrameLoop loop;
  RenderTexture rt(32, 16, 24, RenderTextureFormat::ARGB32, RenderTextureReadWrite::sRGB);
  EXPECT_TRUE(rt.sRGB());
  EXPECT_FALSE(rt.IsCreated());
  // Allowed because nothing has been created yet. After Create the setters return false and leave
  // the description as it was.
  EXPECT_TRUE(rt.SetWidth(64));
  EXPECT_TRUE(rt.Create());
  EXPECT_FALSE(rt.SetWidth(8));
  EXPECT_FALSE(rt.SetFormat(RenderTextureFormat::R8));
  EXPECT_EQ(rt.width(), 64);
  rt.ClearPixels(Color(0, 0, 1, 1));
  rt.Release();
  EXPECT_FALSE(rt.IsCreated());
  EXPECT_EQ(rt.GetPixel(0, 0), Color(0, 0, 0, 0));  // recreated empty on use
}

TEST(RenderTexture, EngineResetForgetsActiveAndPool) {
  {
    FrameLoop loop;
    // Left unreturned and active on purpose, so the next FrameLoop has something to forget.
    RenderTexture::SetActive(RenderTexture::GetTemporary(8, 8));
    EXPECT_NE(RenderTexture::active(), nullptr);
  }
  FrameLoop loop;
  EXPECT_EQ(RenderTexture::active(), nullptr);
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
}

TEST(RenderTexture, ADestroyedTemporaryLeavesThePoolAndItsPlace) {
  FrameLoop loop;
  auto a = RenderTexture::GetTemporary(8, 8);
  auto b = RenderTexture::GetTemporary(8, 8);
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ReleaseTemporary(b);
  ASSERT_EQ(RenderTexture::temporaryPooledCount(), 2);
  Object::DestroyImmediate(a.get());
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), 1);
  // The pool's places go to live targets: as many as it keeps, none taken by the destroyed one.
  std::vector<std::shared_ptr<RenderTexture>> out;
  // The heights differ, so no two share a description, and none matches the pooled 8 x 8 target,
  // which therefore stays where it is.
  for (size_t i = 0; i < RenderTexture::kMaxPooled; ++i) out.push_back(RenderTexture::GetTemporary(4, 4 + int(i)));
  // Destroying a target that is in use lowers the in-use count without a release, and nothing is
  // added to the pool.
  for (const auto& t : out) Object::DestroyImmediate(t.get());
  EXPECT_EQ(RenderTexture::temporaryInUseCount(), 0);
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), 1);
  EXPECT_EQ(RenderTexture::GetTemporary(8, 8), b);
}

TEST(RenderTexture, TheFreePoolIsBoundedByBytes) {
  FrameLoop loop;
  // 1024 x 1024 targets hold 4 MiB each: the pool keeps as many as fit its bytes, the newest.
  const size_t each = size_t(1024) * 1024 * 4, fit = RenderTexture::kMaxPooledBytes / each;
  // Makes sure that the byte limit is reached before the limit on the number of targets; otherwise
  // the checks below would test the wrong one.
  ASSERT_LT(fit, RenderTexture::kMaxPooled);
  std::vector<std::shared_ptr<RenderTexture>> out;
  // One more than fits. The depth argument differs each time, so each request has its own
  // description and can be asked for again by it.
  for (size_t i = 0; i <= fit; ++i) out.push_back(RenderTexture::GetTemporary(1024, 1024, int(i)));  // each its own
  for (const auto& t : out) RenderTexture::ReleaseTemporary(t);
  EXPECT_EQ(RenderTexture::temporaryPooledCount(), int(fit));
  // The vector still holds the old target, so a new one cannot reuse its address and the pointer
  // comparison is reliable.
  EXPECT_NE(RenderTexture::GetTemporary(1024, 1024, 0), out[0]) << "the oldest went first";
  EXPECT_EQ(RenderTexture::GetTemporary(1024, 1024, int(fit)), out[fit]);
  // One larger than the whole budget is not kept at all.
  auto huge = RenderTexture::GetTemporary(8192, 4096);
  RenderTexture::ReleaseTemporary(huge);
  EXPECT_NE(RenderTexture::GetTemporary(8192, 4096), huge);
}

}  // namespace
}  // namespace engine
