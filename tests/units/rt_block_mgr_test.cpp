// The block atlas on a 128 atlas (layers of 128, 64 and 32 pixels): placement order, the full atlas, the
// reclaim of unheld blocks, rounding and clamping, replacing a name, the counts that stop at zero,
// drawing a block by pixel, the registry, the shared meshes and the diagnostic component.
#include "units/rt_block_mgr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/input.h"
#include "engine/render/graphics.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/lua_api/gui_template.h"
#include "units/mesh_util.h"
#include "units/rt_block_mgr_test.h"

namespace {

using engine::Rect;
using engine::testing::LogCapture;

// Each field is checked on its own with a non-fatal expectation, so one wrong rectangle reports
// its differing fields and the test goes on; `what` tells the calls in a loop apart.
void ExpectRect(const Rect& got, const Rect& want, const std::string& what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.width, want.width) << what;
  EXPECT_FLOAT_EQ(got.height, want.height) << what;
}

// The rectangle is in fractions of the atlas side, not pixels: on the 128 atlas a size of 32 gives
// a width of 32 / 128 = 0.25 and 64 gives 0.5.
struct Request {
  const char* name;
  int size;
  Rect rect;
};

// The series of the atlas's own examples: each request's rectangle, in order.
const Request kSeven[] = {
    {"1", 32, {0, 0, 0.25f, 0.25f}},     {"2", 64, {0.5f, 0, 0.5f, 0.5f}},
    {"3", 32, {0.25f, 0, 0.25f, 0.25f}}, {"4", 32, {0.25f, 0.25f, 0.25f, 0.25f}},
    {"5", 32, {0, 0.25f, 0.25f, 0.25f}}, {"6", 64, {0.5f, 0.5f, 0.5f, 0.5f}},
    {"7", 64, {0, 0.5f, 0.5f, 0.5f}},
};

// Members are built in this order and destroyed in reverse, so the frame loop outlives the atlas
// and the log capture already listens when the atlas is made.
struct AtlasWorld {
  engine::FrameLoop loop;
  LogCapture logs;
  RTBlockMgr atlas{128};

  // Needs an empty atlas and leaves it full with each block held once: four 32-pixel blocks fill
  // the quarter at (0, 0) and three 64-pixel blocks fill the others. Free cells are taken in the
  // order lower left, lower right, upper right, upper left.
  void PlaceSeven() {
    for (const Request& r : kSeven) ExpectRect(atlas.NewBlock(r.name, r.size), r.rect, r.name);
  }
};

TEST(RTBlockMgr, PlacesBlocksInQuadtreeOrderAndFailsWhenFull) {
  AtlasWorld w;
  EXPECT_EQ(w.atlas.layerCount(), 3);
  // An unknown name answers with a zero rectangle instead of throwing, the same answer a failed
  // NewBlock gives.
  ExpectRect(w.atlas.GetBlock("1"), Rect(0, 0, 0, 0), "GetBlock before any block");
  w.PlaceSeven();
  ExpectRect(w.atlas.NewBlock("8", 64), Rect(0, 0, 0, 0), "8");
  // The line holds the name, the size and the number of blocks in the atlas at the failure.
  EXPECT_TRUE(w.logs.Contains("NewBlock error:8:64:7")) << w.logs.All();
  EXPECT_EQ(w.atlas.blocks.count("8"), 0u);
  EXPECT_EQ(w.atlas.CellValue(0, 0, 0), 255);
}

TEST(RTBlockMgr, ReclaimsUnheldBlocksOnlyWhenARequestFindsNoRoom) {
  struct Case {
    std::vector<std::string> released;  // released once each (count 1 -> 0)
    Rect rect;                          // what "8" (64 px) gets
    const char* log;                    // the error line, empty when placed
    // Counted after the reclaim and the request: 7 - 1 = 6 when "8" fails, 7 - 4 + 1 = 4 when it
    // is placed.
    size_t blocks_after;
  };
  // Freeing "3" opens a single 32-pixel hole, too small for 64 pixels. Blocks 1, 3, 4 and 5 share
  // the lower left quarter, so only with all four gone does it become one free 64-pixel cell.
  const Case cases[] = {
      {{"3"}, {0, 0, 0, 0}, "NewBlock error:8:64:6", 6},
      {{"1", "3", "4", "5"}, {0, 0, 0.5f, 0.5f}, "", 4},
  };
  for (const Case& c : cases) {
    AtlasWorld w;
    w.PlaceSeven();
    for (const auto& n : c.released) w.atlas.ReleaseBlock(n);
    EXPECT_EQ(w.atlas.blocks.size(), 7u) << "releasing the last holder keeps the cell";
    ExpectRect(w.atlas.NewBlock("8", 64), c.rect, c.log);
    if (*c.log)
      EXPECT_TRUE(w.logs.Contains(c.log)) << w.logs.All();
    else
      EXPECT_FALSE(w.logs.Contains("NewBlock error")) << w.logs.All();
    EXPECT_EQ(w.atlas.blocks.size(), c.blocks_after);
    // Holds for the failing case too: the reclaim drops "3" although the request then still finds
    // no room.
    for (const auto& n : c.released) EXPECT_EQ(w.atlas.blocks.count(n), 0u) << n << " is reclaimed";
  }
}

TEST(RTBlockMgr, RoundsSizesUpAndClampsThemToTheAtlas) {
  struct Case {
    int atlas, request;
    // The side is the requested one rounded up to a power of two, at least 32; the layers count
    // the halvings down to 32, so 1024 has 6 and 32 has 1.
    int side, layers;
    Rect rect;
  };
  const Case cases[] = {
      {128, 20, 128, 3, {0, 0, 0.25f, 0.25f}},  // 20 -> 32
      {128, 33, 128, 3, {0, 0, 0.5f, 0.5f}},    // 33 -> 64
      {128, 0, 128, 3, {0, 0, 0.25f, 0.25f}},   // at least 32
      {1024, 4000, 1024, 6, {0, 0, 1, 1}},      // the whole atlas
      {100, 128, 128, 3, {0, 0, 1, 1}},        {8, 8, 32, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    engine::FrameLoop loop;
    RTBlockMgr atlas(c.atlas);
    const std::string what = std::to_string(c.atlas) + "/" + std::to_string(c.request);
    EXPECT_EQ(atlas.size(), c.side) << what;
    EXPECT_EQ(atlas.layerCount(), c.layers) << what;
    // The name carries the rounded side: an atlas asked for with 100 is called RTBlockMgr_128.
    EXPECT_EQ(atlas.rt()->name(), "RTBlockMgr_" + std::to_string(c.side));
    EXPECT_EQ(atlas.rt()->width(), c.side);
    ExpectRect(atlas.NewBlock("a", c.request), c.rect, what);
  }
}

TEST(RTBlockMgr, AWholeAtlasBlockLeavesNoRoomUntilReleased) {
  engine::FrameLoop loop;
  LogCapture logs;
  RTBlockMgr atlas(1024);
  atlas.NewBlock("small", 32);
  ExpectRect(atlas.NewBlock("all", 4000), Rect(0, 0, 0, 0), "a block is held");
  // The size in the log is the clamped 1024, not the 4000 asked for, and the 1 is "small", which
  // is held and so can't be reclaimed.
  EXPECT_TRUE(logs.Contains("NewBlock error:all:1024:1"));
  atlas.ReleaseBlock("small");
  ExpectRect(atlas.NewBlock("all", 4000), Rect(0, 0, 1, 1), "after the reclaim");
  // "all" still has its holder, so the reclaim this request triggers frees nothing.
  ExpectRect(atlas.NewBlock("more", 32), Rect(0, 0, 0, 0), "the whole atlas is taken");
}

TEST(RTBlockMgr, ReplacingANameGivesItsOldCellBack) {
  AtlasWorld w;
  // One name placed again and again (as a face is on every combine) keeps one cell of the atlas: the
  // new block is placed while the old one still holds its cell, so the two alternate.
  for (int i = 0; i < 100; ++i)
    ExpectRect(w.atlas.NewBlock("face", 64), i % 2 ? Rect(0.5f, 0, 0.5f, 0.5f) : Rect(0, 0, 0.5f, 0.5f),
               "face");
  EXPECT_EQ(w.atlas.blocks.size(), 1u);
  // One 64-pixel quarter is the face, the other three are free.
  EXPECT_EQ(w.atlas.CellValue(0, 0, 0), 1);
  // The last pass has i = 99, which is odd, so the face ended in the 64-pixel cell at (0.5, 0),
  // column 1 and row 0 of layer 1. A fully taken cell reads 255.
  EXPECT_EQ(w.atlas.CellValue(1, 1, 0), 255);
  // The three requests follow the usual quarter order and skip the lower right one. They would not
  // all fit if a replaced face had leaked its cell.
  ExpectRect(w.atlas.NewBlock("a", 64), Rect(0, 0, 0.5f, 0.5f), "a");
  ExpectRect(w.atlas.NewBlock("b", 64), Rect(0.5f, 0.5f, 0.5f, 0.5f), "b");
  ExpectRect(w.atlas.NewBlock("c", 64), Rect(0, 0.5f, 0.5f, 0.5f), "c");
  EXPECT_FALSE(w.logs.Contains("NewBlock error")) << w.logs.All();
}

TEST(RTBlockMgr, SurplusReleasesStopAtZeroSoTheBlockIsStillReclaimed) {
  AtlasWorld w;
  w.PlaceSeven();
  ExpectRect(w.atlas.GetBlock("3"), kSeven[2].rect, "a second holder");
  // One count comes from NewBlock and one from GetBlock, so a lookup has to be paired with a
  // release of its own.
  EXPECT_EQ(w.atlas.blocks.at("3").ref_count, 2);
  // Five releases against two holders would leave -3 without the stop at zero.
  for (int i = 0; i < 5; ++i) w.atlas.ReleaseBlock("3");
  EXPECT_EQ(w.atlas.blocks.at("3").ref_count, 0);
  w.atlas.ReleaseBlock("unknown");
  // The atlas is full, so this request sets off the reclaim, and "3" is the one block with a count
  // of zero.
  ExpectRect(w.atlas.NewBlock("9", 32), Rect(0.25f, 0, 0.25f, 0.25f), "3's cell, reclaimed");
}

TEST(RTBlockMgr, RenderBlockDrawsTheMaterialOverTheBlockOnly) {
  AtlasWorld w;
  auto shader = engine::Shader::Create("Game/Unit/NewFace");
  auto mat = std::make_shared<engine::Material>(shader);
  // A 2 x 2 picture: its lower row red, upper row green.
  auto tex = std::make_shared<engine::Texture2D>(2, 2);
  // Point sampling keeps the two rows from blending, so the pixels below can be compared with
  // exact colours.
  tex->SetFilterMode(engine::FilterMode::Point);
  tex->SetPixel(0, 0, engine::Color(1, 0, 0, 1));
  tex->SetPixel(1, 0, engine::Color(1, 0, 0, 1));
  tex->SetPixel(0, 1, engine::Color(0, 1, 0, 1));
  tex->SetPixel(1, 1, engine::Color(0, 1, 0, 1));
  mat->SetMainTexture(tex);
  const Rect r = w.atlas.NewBlock("2", 64);  // (0, 0, 0.5, 0.5): pixels 0..63
  w.atlas.RenderBlock(r, mat.get());
  const auto& rt = w.atlas.rt();
  // RenderBlock leaves the atlas as the active render target; a caller that draws elsewhere
  // afterwards has to set its own.
  EXPECT_EQ(engine::RenderTexture::active(), rt);
  // Two picture rows over 64 pixels make 32 each: y = 10 falls in the lower row and y = 50 in the
  // upper, while 70 lies past the block's last pixel, 63.
  EXPECT_EQ(rt->GetPixel(10, 10), engine::Color(1, 0, 0, 1))
      << "the picture's lower row at the block's bottom";
  EXPECT_EQ(rt->GetPixel(10, 50), engine::Color(0, 1, 0, 1));
  EXPECT_EQ(rt->GetPixel(70, 10), engine::Color(0, 0, 0, 1)) << "outside: the atlas's opaque black";
  EXPECT_EQ(rt->GetPixel(10, 70), engine::Color(0, 0, 0, 1));
  const size_t draws = engine::Graphics::draws().size();
  w.atlas.RenderBlock(Rect(0, 0, 0, 0.5f), mat.get());
  EXPECT_EQ(engine::Graphics::draws().size(), draws) << "an empty rectangle draws nothing";
}

TEST(RTBlockMgr, TheRegistryKeepsOneAtlasPerKind) {
  engine::FrameLoop loop;
  using T = RTBlockMgr::MgrType;
  auto first = RTBlockMgr::AddMgr(T::Face, 64);
  EXPECT_EQ(RTBlockMgr::GetMgr(T::Face), first);
  auto second = RTBlockMgr::AddMgr(T::Face, 256);
  EXPECT_EQ(RTBlockMgr::GetMgr(T::Face), second);
  EXPECT_TRUE(first->rt()) << "a replaced atlas is not destroyed";
  RTBlockMgr::RemoveMgr(T::Face);
  // Removal destroys the render texture even though `second` still holds the manager, so a kept
  // pointer stays valid but has no texture.
  EXPECT_FALSE(second->rt());
  EXPECT_EQ(RTBlockMgr::GetMgr(T::Face), nullptr);
  // Removing a kind that isn't registered throws, whereas GetMgr answers null for it.
  EXPECT_THROW(RTBlockMgr::RemoveMgr(T::Face), std::runtime_error);
}

TEST(MeshUtil, SharesAFlippedUnitSquareAndQuad) {
  auto rect = MeshUtil::GetRectMesh(), quad = MeshUtil::GetQuadMesh();
  EXPECT_EQ(MeshUtil::GetRectMesh(), rect);
  // The two triangles share the edge between vertices 1 and 2, which makes the index order depend
  // on the vertex order checked below.
  EXPECT_EQ(rect->triangles(), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(rect->vertices()[0], engine::Vector3(0, 0, 0));
  EXPECT_EQ(quad->vertices()[0], engine::Vector3(-1, -1, 0));
  EXPECT_EQ(quad->vertices()[3], engine::Vector3(1, 1, 0));
  EXPECT_EQ(quad->uv()[0], engine::Vector2(0, 1)) << "the lower left vertex takes the picture's top";
  EXPECT_EQ(quad->uv()[3], engine::Vector2(1, 0));
}

TEST(RTBlockMgrTest, LogsTheSeriesOnStartAndAnswersItsKeys) {
  engine::FrameLoop loop;
  // Must come before AddComponent, which finds the component by its registered name.
  registration::RegisterAllTypes();
  LogCapture logs;
  // As a template names it: by its registered type name.
  engine::GameObject* go = engine::GameObject::Create("AtlasProbe");
  auto* probe = dynamic_cast<RTBlockMgrTest*>(go->AddComponent("RTBlockMgrTest"));
  ASSERT_NE(probe, nullptr);
  // The component starts in its first frame; the manager and the series it logs are checked only
  // after this step.
  loop.Step(0.02f);
  ASSERT_TRUE(probe->mgr());
  EXPECT_EQ(RTBlockMgr::GetMgr(RTBlockMgr::MgrType::GameUnit), probe->mgr());
  EXPECT_TRUE(logs.Contains("RTBlockMgrTest NewBlock 2 64: (x:0.50, y:0.00, width:0.50, height:0.50)"))
      << logs.All();
  EXPECT_FALSE(logs.Contains("NewBlock error")) << "the series fits";
  engine::Input::InjectKey(engine::KeyCode::Alpha2, true);
  loop.Step(0.02f);
  // The key looks the block up again, adding a second holder to the one from the start.
  EXPECT_EQ(probe->mgr()->blocks.at("2").ref_count, 2);
  engine::Input::InjectKey(engine::KeyCode::Alpha2, false);
  engine::Input::InjectKey(engine::KeyCode::Keypad1, true);
  loop.Step(0.02f);
  // "1" already has a cell, but a replacement is placed before the old cell is given back, so it
  // needs a second free one.
  EXPECT_TRUE(logs.Contains("NewBlock error:1:32:7")) << "all seven are held: " << logs.All();
  // The registry is static and outlives this test's loop, so the entry is taken out before another
  // test runs.
  RTBlockMgr::RemoveMgr(RTBlockMgr::MgrType::GameUnit);
}

TEST(RTBlockMgrTest, ATemplateNamingItBuildsAndStartsIt) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  LogCapture logs;
  engine::testing::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "src" / "ui");
  const auto built = gui_template::BuildTemplate(dir.path(), "units.probe.ast", "AtlasProbe",
                                                 R"({"name": "AtlasProbe", "components": [{"type": "RTBlockMgrTest"}]})");
  ASSERT_TRUE(built.copy) << built.error;
  auto* probe = built.copy->GetComponent<RTBlockMgrTest>();
  ASSERT_NE(probe, nullptr);
  loop.Step(0.02f);
  // "7" is the last request of the series, so its line shows that the whole series ran.
  EXPECT_TRUE(logs.Contains("RTBlockMgrTest NewBlock 7 64: (x:0.00, y:0.50, width:0.50, height:0.50)")) << logs.All();
  RTBlockMgr::RemoveMgr(RTBlockMgr::MgrType::GameUnit);
}

}  // namespace
