// The world's components as a game meets them: a template built by bundletool names every type with
// designer values, a copy is made as a game makes one, and the scripts reach the components through the
// client's Lua state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/content/asset_bundle.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "host/game_event_mgr.h"
#include "tests/assets/asset_pipeline_support.h"
#include "tests/command_run.h"
#include "tests/world/world_test_support.h"
#include "world/dungeon_markers.h"
#include "world/game_lod.h"
#include "world/game_loop_space.h"
#include "world/game_stand_platform.h"
#include "world/game_water.h"
#include "world/scene_auto_frame_show.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;
using engine::Vector3;

// Straight: handles a third of the way along, so the parameter is the arc-length fraction.
const char* kPond = R"({"name": "Pond", "children": [
  {"name": "Water", "components": [{"type": "GameWater", "fields": {"size_": [4, 2, 6],
      "color": [0.1, 0.2, 0.3, 1], "start_dist": -8, "end_dist": 25, "grid_size_": 2, "lod_threshold": 3}}]},
  {"name": "Edge", "components": [{"type": "GameWaterEdge", "fields": {"step": 7, "error": 0.5, "width": 3, "uv_tile": 2,
      "curve_": {"nodes_": [{"pos": [0, 0, 0], "in_pos": [-1, 0, 0], "out_pos": [3, 0, 0]},
                            {"pos": [9, 0, 0], "in_pos": [6, 0, 0], "out_pos": [10, 0, 0]}]}}}]},
  {"name": "BadEdge", "components": [{"type": "GameWaterEdge", "fields": {
      "curve_": {"nodes_": [{"pos": [0, 0, 0], "length": 1, "length_map": [0, 0.5, 1]}, {"pos": [1, 0, 0]}]}}}]},
  {"name": "Platform", "components": [{"type": "GameStandPlatform", "fields": {"bound": {"center": [0, 1, 0], "size": [4, 2, 4]}}}]},
  {"name": "Props", "components": [{"type": "MeshRenderer", "fields": {"enabled": false}},
      {"type": "Terrain", "fields": {"enabled": false}},
      {"type": "SceneAutoFrameShow", "fields": {"show_frame_": 2, "one_frame_show_count_": 1}}]},
  {"name": "Loop", "components": [{"type": "GameLoopSpace", "fields": {"bounds_": {"center": [0, 0, 0], "size": [10, 10, 10]},
      "m_offset": [3, 0, 0]}}], "children": [{"name": "Tree", "transform": {"position": [1, 0, 0]}}]},
  {"name": "Marks", "components": [{"type": "DG.DungeonDoorway"}, {"type": "DG.DungeonTile"}]},
  {"name": "Lod", "components": [{"type": "GameLOD", "fields": {
      "levels_": [{"height_ratio": 0.6, "prefab_path": "scene/Twig_lod0.json", "prefab": {"$asset": "Twig", "type": "GameObject"}},
                  {"height_ratio": 0.125, "prefab_path": "scene/Twig_lod1.json"}],
      "bounds_": {"center": [1, 2, 3], "size": [4, 6, 8]}}}]}
]})";

// Holds one fresh copy of the template for each test. There is no Lua state among the members
// because just one test needs it, and none of the tests may count on a frame having run: SetUp
// runs none, which the frame countdown in the first test depends on.
class WorldTemplate : public ::testing::Test {
 protected:
  // The steps depend on each other: sources on disk, then the build, the load and the copy. The
  // ASSERT checks stop at the first one that fails, and TearDown still runs after that.
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("world_template_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "src" / "scene");
    std::ofstream(root_ / "src" / "scene" / "Pond.json") << kPond;
    std::ofstream(root_ / "src" / "scene" / "Twig.json") << R"({"name": "Twig"})";
    // Twig is listed as an asset of its own because the first GameLOD level refers to it by name.
    // Both files sit in the scene folder, and the file entries are relative to the directory given
    // to bundletool.
    std::ofstream(root_ / "src" / "bundles.json")
        << R"({"bundles": [{"name": "scene.pond.ast", "assets": [{"file": "scene/Pond.json", "type": "GameObject", "name": "Pond"},
                                                                 {"file": "scene/Twig.json", "type": "GameObject", "name": "Twig"}]}]})";
    const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                                "/apps/bundletool/bundletool build " +
                                                                (root_ / "src").string() + " " + (root_ / "out").string());
    ASSERT_EQ(r.status, 0) << r.output;
    // Checked apart from the exit status, so that a type name the tool does not know is reported
    // here with the tool's output and not later as a component that cannot be found.
    ASSERT_EQ(r.output.find("unknown component type"), std::string::npos) << r.output;
    bundle_ = engine::AssetBundle::LoadFromFile((root_ / "out" / "scene.pond.ast").string());
    ASSERT_TRUE(bundle_);
    auto tmpl = std::dynamic_pointer_cast<GameObject>(bundle_->LoadAsset("Pond", "GameObject"));
    ASSERT_TRUE(tmpl);
    // Making the copy also wakes its components, so effects of waking, such as the loop space
    // moving its tree, have already happened when a test body starts.
    copy_ = engine::Object::Instantiate(tmpl.get());
    ASSERT_TRUE(copy_);
    // The event manager is one instance for the whole process. The result is dropped: the call is
    // there to take events left by an earlier test or by the waking copy, because the script test
    // expects exactly one.
    GameEventMgr::GetInstance()->GetAllEvents();
  }
  // Takes the events of this test before the bundle is unloaded, as they can carry components of
  // the copy. The bundle is null if SetUp failed early.
  void TearDown() override {
    GameEventMgr::GetInstance()->GetAllEvents();
    if (bundle_) bundle_->Unload(true);
    fs::remove_all(root_);
  }
  // Gives null both when the path leads to no child and when the child lacks the component, so
  // callers check it before use. T may be a base class: asking for engine::Renderer on Props finds
  // its MeshRenderer.
  template <class T>
  T* Get(const char* child) {
    engine::Transform* t = copy_->transform()->Find(child);
    return t ? t->gameObject()->GetComponent<T>() : nullptr;
  }

  world_test::World world_;
  assets_test::LogLines log_;
  fs::path root_;
  std::shared_ptr<engine::AssetBundle> bundle_;
  GameObject* copy_ = nullptr;
};

// Compares the copy with the numbers in kPond, including values that loading derives from them:
// the water's box, the curve's length and the tree's wrapped position.
TEST_F(WorldTemplate, TheCopyCarriesEveryComponentWithItsDesignerValues) {
  auto* water = Get<GameWater>("Water");
  ASSERT_TRUE(water);
  EXPECT_EQ(water->size_, Vector3(4, 2, 6));
  // The template gives only size_. The box hangs below the object's origin, its centre half the
  // height down: a height of 2 puts the centre at y = -1 and the surface at y = 0.
  EXPECT_EQ(water->bounds_.center, Vector3(0, -1, 0)) << "the size sets the box as validating it does";
  EXPECT_EQ(water->bounds_.size(), Vector3(4, 2, 6));
  EXPECT_EQ(water->color, engine::Color(0.1f, 0.2f, 0.3f, 1));
  EXPECT_EQ(water->start_dist, -8);
  EXPECT_EQ(water->end_dist, 25);
  EXPECT_EQ(water->grid_size_, 2);
  EXPECT_EQ(water->lod_threshold, 3);

  auto* edge = Get<GameWaterEdge>("Edge");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->step, 7);
  EXPECT_EQ(edge->width, 3);
  ASSERT_EQ(edge->curve_.count(), 2);
  // Stored without tables: measured on load. A straight segment with evenly spaced handles, so the
  // length is the distance to the point at t = 0.9999, 9 * 0.9999, and positions go evenly.
  EXPECT_NEAR(edge->curve_.length_, 9 * 0.9999, 1e-4);
  // Half of the measured length, 8.9991 / 2 = 4.49955, is within the tolerance of 4.5; the tighter
  // one used for the length would fail here.
  EXPECT_NEAR(edge->curve_.GetPos(0.5f).x, 4.5, 1e-3);
  // One bad table drops the whole curve, including the second node, which has no table. The
  // component itself still loads, so it can be dereferenced here.
  EXPECT_EQ(Get<GameWaterEdge>("BadEdge")->curve_.count(), 0) << "a table of 3 entries is refused";

  auto* platform = Get<GameStandPlatform>("Platform");
  ASSERT_TRUE(platform);
  EXPECT_EQ(platform->bound.center, Vector3(0, 1, 0));
  EXPECT_EQ(platform->bound.size(), Vector3(4, 2, 4));

  // The offset was applied once when the copy woke: (1 + 3) inside [-5, 5).
  auto* loop = Get<GameLoopSpace>("Loop");
  ASSERT_TRUE(loop);
  EXPECT_EQ(copy_->transform()->Find("Loop/Tree")->localPosition(), Vector3(4, 0, 0));
  EXPECT_TRUE(Get<DG::DungeonDoorway>("Marks"));
  EXPECT_TRUE(Get<DG::DungeonTile>("Marks"));

  auto* show = Get<SceneAutoFrameShow>("Props");
  ASSERT_TRUE(show);
  auto* renderer = Get<engine::Renderer>("Props");
  auto* terrain = Get<engine::Terrain>("Props");
  ASSERT_TRUE(renderer && terrain);
  EXPECT_FALSE(renderer->enabled());
  EXPECT_FALSE(terrain->enabled());
  // With show_frame_ at 2 the first frame leaves both components off and the second turns them on.
  // Both come on in that same frame, although one_frame_show_count_ is 1.
  world_.Frame();
  EXPECT_FALSE(renderer->enabled());
  world_.Frame();
  EXPECT_TRUE(renderer->enabled());
  EXPECT_TRUE(terrain->enabled());
}

// Covers a list of nested objects, where each level may or may not have a prefab reference next to
// its path.
TEST_F(WorldTemplate, AGameLODKeepsItsAuthoredLevelsAndBox) {
  auto* lod = Get<LODTool::GameLOD>("Lod");
  ASSERT_TRUE(lod);
  // log_ is a member and so exists before SetUp runs, which means messages from loading and
  // copying the template are seen here.
  EXPECT_FALSE(log_.Contains("has no field table")) << "every value of the template was taken";
  ASSERT_EQ(lod->levels_.size(), 2u);
  EXPECT_EQ(lod->levels_[0]->height_ratio, 0.6f);
  // The path is kept as plain text: no file of that name is built into the bundle. The prefab
  // comes from the asset reference beside it, which is why the second level, with a path alone,
  // has none.
  EXPECT_EQ(lod->levels_[0]->prefab_path, "scene/Twig_lod0.json");
  ASSERT_TRUE(lod->levels_[0]->prefab.Get());
  EXPECT_EQ(lod->levels_[0]->prefab->name(), "Twig");
  EXPECT_EQ(lod->levels_[1]->height_ratio, 0.125f);
  EXPECT_FALSE(lod->levels_[1]->prefab.Get());
  EXPECT_EQ(lod->bounds_.center, Vector3(1, 2, 3));
  // Extents are half the size, so (4, 6, 8) in the template becomes (2, 3, 4).
  EXPECT_EQ(lod->bounds_.extents, Vector3(2, 3, 4));
}

// The Lua state is local to the test body, so it is gone before TearDown unloads the bundle whose
// objects it refers to.
TEST_F(WorldTemplate, TheScriptsReachTheComponentsThroughTheClientsState) {
  world_test::ClientLua lua;
  engine::lua::PushValue(lua.state(), copy_);
  lua_setglobal(lua.state(), "pond");
  // The camera has to be there before the frame that looks at it. At y = -0.5 it is inside the
  // water's box, which reaches from -2 to 0, so that frame raises the event read below.
  world_test::MakeMainCamera({0, -0.5f, 0});
  world_.Frame();
  // The event's values sit at 1 to 5: the object's name, the water component itself, the colour
  // and the start and end distances, the same numbers as in the template. A count of 1 relies on
  // SetUp having taken earlier events.
  EXPECT_EQ(lua.Eval(R"(
    local events = GameEventMgr.GetInstance():GetAllEvents()
    local e = events[1]
    local water = pond.transform:Find("Water").gameObject:GetComponent("GameWater")
    return #events .. " " .. e.event_type .. " " .. e[1] .. " " .. tostring(e[2] == water) .. " " ..
           string.format("%.1f %g %g", e[3].b, e[4], e[5]) .. " " .. tostring(water.is_active))"),
            "1 851 Water true 0.3 -8 25 true");
  // Going from offset 3 to -7 moves the tree from 4 to -6, and the box of length 10 wraps that to
  // 4 again. The expression 0 / 0 gives NaN in Lua, which cannot be wrapped into the box and is
  // refused with an error. Type names that contain a dot are looked up as one string.
  EXPECT_EQ(lua.Eval(R"(
    local t = pond.transform
    local show = t:Find("Props").gameObject:GetComponent("SceneAutoFrameShow")
    show:TriggerHide()
    local terrain = t:Find("Props").gameObject:GetComponent("Terrain")
    local loop = t:Find("Loop").gameObject:GetComponent("GameLoopSpace")
    loop.offset = Vector3(-7, 0, 0)  -- a change of -10: one box length, back where it was
    local tree = t:Find("Loop/Tree").localPosition
    local ok, err = pcall(function() loop.offset = Vector3(0 / 0, 0, 0) end)
    return tostring(terrain.enabled) .. " " .. tostring(show.is_show_) .. " " .. string.format("%g", tree.x) ..
           " " .. tostring(ok) .. " " .. tostring(string.find(err, "not finite", 1, true) ~= nil) .. " " ..
           tostring(t:Find("Marks").gameObject:GetComponent("DG.DungeonTile") ~= nil) .. " " ..
           t:Find("Edge").gameObject:GetComponent("GameWaterEdge").step)"),
            "false false 4 false true true 7");
}

}  // namespace
