// Texture2D's block access and read-back: blocks partly outside touch only the inside.
#include "engine/render/texture_2d.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"
#include "engine/render/graphics.h"
#include "engine/render/render_texture.h"
#include "tests/engine/content/content_test_support.h"

namespace engine {
namespace {

struct BlockCase {
  const char* name;
  int x, y, w, h;
  int inside;  // pixels of the block inside the 8 x 4 texture
  bool logged;
};

const BlockCase kBlocks[] = {
    {"inside", 2, 1, 3, 2, 6, false},
    {"over the right edge", 6, 0, 4, 2, 4, true},
    {"below and left", -2, -1, 4, 3, 4, true},
    {"larger than the texture", -1, -1, 10, 6, 32, true},
    {"wholly outside", 20, 20, 2, 2, 0, true},
};

TEST(Texture2D, BlockPartlyOutsideTouchesOnlyTheInsideAndIsLogged) {
  FrameLoop loop;
  testing::LogCapture logs;
  for (const auto& c : kBlocks) {
    Texture2D t(8, 4);
    const size_t before = logs.size();
    ASSERT_TRUE(t.SetPixels(c.x, c.y, c.w, c.h, std::vector<Color>(size_t(c.w * c.h), Color::red))) << c.name;
    int red = 0;
    for (const Color& p : t.GetPixels()) red += p == Color::red;
    EXPECT_EQ(red, c.inside) << c.name;
    const std::vector<Color> back = t.GetPixels(c.x, c.y, c.w, c.h);
    ASSERT_EQ(back.size(), size_t(c.w * c.h)) << c.name;
    int back_red = 0;
    for (const Color& p : back) back_red += p == Color::red;
    EXPECT_EQ(back_red, c.inside) << c.name;  // the outside reads clear
    EXPECT_EQ(logs.size() > before, c.logged) << c.name;
  }
  Texture2D t(4, 4);
  EXPECT_FALSE(t.SetPixels(0, 0, 2, 2, std::vector<Color>(3)));  // wrong count: refused
  EXPECT_TRUE(t.GetPixels(0, 0, 0, 2).empty());
  EXPECT_TRUE(t.GetPixels(0, 0, 100000, 100000).empty());
}

TEST(Texture2D, ReadPixelsCopiesTheActiveTargetsRectangleAndClipsBothSides) {
  FrameLoop loop;
  testing::LogCapture logs;
  auto rt = std::make_shared<RenderTexture>(16, 16, 0);
  rt->ClearPixels(Color(0, 0, 1, 1));
  rt->SetPixel(3, 4, Color::red);
  RenderTexture::SetActive(rt);
  Texture2D t(8, 8);
  t.ReadPixels(Rect(2, 3, 4, 4), 0, 0);
  EXPECT_EQ(t.GetPixel(1, 1), Color::red);
  EXPECT_EQ(t.GetPixel(0, 0), Color(0, 0, 1, 1));
  EXPECT_EQ(t.GetPixel(4, 4), Color(0, 0, 0, 0));
  EXPECT_FALSE(logs.Contains("ReadPixels"));
  // A shape larger than its canvas: the source is clipped to the render texture, the rest to the texture.
  Texture2D big(8, 8);
  big.ReadPixels(Rect(12, 12, 100000, 100000), 2, 2);
  EXPECT_EQ(big.GetPixel(2, 2), Color(0, 0, 1, 1));
  EXPECT_EQ(big.GetPixel(5, 5), Color(0, 0, 1, 1));
  EXPECT_EQ(big.GetPixel(6, 6), Color(0, 0, 0, 0));  // past the source's edge
  EXPECT_TRUE(logs.Contains("Texture2D.ReadPixels")) << logs.All();
  // Without an active target the screen buffer is read.
  RenderTexture::SetActive(nullptr);
  Graphics::screenBuffer()->ClearPixels(Color::green);
  t.ReadPixels(Rect(0, 0, 2, 2), 0, 0);
  EXPECT_EQ(t.GetPixel(1, 1), Color::green);
}

TEST(Texture2D, ReadPixelsFromFarRectanglesCopiesNothingAndConvertsNothingOutOfRange) {
  FrameLoop loop;
  auto rt = std::make_shared<RenderTexture>(16, 16, 0);
  rt->ClearPixels(Color::red);
  RenderTexture::SetActive(rt);
  const Rect far[] = {Rect(3e9f, 0, 8, 8), Rect(0, -3e9f, 8, 8), Rect(0, 0, -3e9f, 8), Rect(-1e30f, 0, 3e9f, 3e9f),
                      Rect(0, 0, 8, 1e38f)};
  for (const Rect& r : far) {
    testing::LogCapture logs;
    Texture2D t(8, 8);
    t.ReadPixels(r, 0, 0);
    int red = 0;
    for (const Color& p : t.GetPixels()) red += p == Color::red;
    // Only the last reaches the source: its 8 x 16 inside part, cut to the texture.
    EXPECT_EQ(red, r.height > 1e37f ? 64 : 0) << r.x << " " << r.y << " " << r.width << " " << r.height;
    if (r.width > 0 && r.height > 0) EXPECT_TRUE(logs.Contains("Texture2D.ReadPixels")) << logs.All();
  }
  Texture2D t(8, 8);
  t.ReadPixels(Rect(0, 0, 8, 8), 2147483647, -2147483647 - 1);  // a destination as far as an int goes
  for (const Color& p : t.GetPixels()) EXPECT_EQ(p, Color(0, 0, 0, 0));
}

TEST(Texture2D, WholeAndBlockReadsShareOneLimitAndSizesHaveAPixelLimit) {
  FrameLoop loop;
  testing::LogCapture logs;
  Texture2D at_limit(4096, 4096);
  EXPECT_EQ(at_limit.GetPixels().size(), size_t(4096) * 4096);
  Texture2D over(4097, 4096);
  EXPECT_TRUE(over.GetPixels().empty());
  EXPECT_TRUE(logs.Contains("Texture2D.GetPixels: the 4097x4096 texture is more than")) << logs.All();
  EXPECT_TRUE(over.GetPixels(0, 0, 4097, 4096).empty()) << "as a block of the same size is";
  EXPECT_EQ(over.GetPixels(1, 0, 4096, 4096).size(), size_t(4096) * 4096);
  // Sides within the limit whose product is not.
  Texture2D wide(16384, 8192);
  EXPECT_EQ(wide.width(), 0);
  EXPECT_TRUE(logs.Contains("Texture2D.Reinitialize: bad size 16384x8192")) << logs.All();
  EXPECT_TRUE(wide.Reinitialize(16384, 4096));
  RenderTexture rt(16384, 8192, 0);
  EXPECT_EQ(rt.width(), 0);
  EXPECT_EQ(RenderTexture::GetTemporary(8192, 8193), nullptr);
}

}  // namespace
}  // namespace engine
