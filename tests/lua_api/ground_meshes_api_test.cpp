// The ground and area meshes in a template built by bundletool, as a game gets them: the designer values
// arrive, the decal and the alert area build on their first frame, and the scripts draw, fill and
// reshape the others.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "effects/draw_mesh.h"
#include "effects/effect_alert_area.h"
#include "effects/effect_ground_decal.h"
#include "effects/sector_renderer.h"
#include "engine/core/frame_loop.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/renderer.h"
#include "lua_api/effects_api.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"

namespace fs = std::filesystem;

namespace {

// Gives one child object as JSON text, with the mesh filter and renderer listed ahead of the
// component under test. Both arguments are pasted in unescaped, so `component` must be a complete
// JSON object and `name` must hold no quotes.
std::string Child(const char* name, const std::string& component) {
  return std::string(R"({"name": ")") + name +
         R"(", "components": [{"type": "MeshFilter"}, {"type": "MeshRenderer"}, )" + component + "]}";
}

}  // namespace

TEST(GroundMeshesApiTemplate, TheGroundMeshesComeWithTheirDesignerValuesAndRunFromLua) {
  // The process id in the name keeps test processes running side by side out of each other's
  // folder; the removal below clears what an earlier process with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("ground_meshes_api_" + std::to_string(::getpid()));
  fs::remove_all(root);
  // BuildTemplate writes its JSON through plain output streams, which create no directories, so
  // src/ui has to exist before it is called.
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Ground", "children": [)") +
      Child("Draw", R"({"type": "DrawMesh"})") + ", " +
      Child("Alert", R"({"type": "EffectAlertArea", "fields": {"vertex_count_horizontal_": 8, "vertex_count_vertical_": 2,)"
                     R"( "angle_": 0.5, "hole_": 0.5, "progress_": 0.5, "border_": [0, 0, 0, 0]}})") + ", " +
      Child("Decal", R"({"type": "EffectGroundDecal", "fields": {"ground_offset": 0.2, "model_shape": 1, "inner_circle_ratio": 0.5}})") +
      ", " +
      Child("Sector", R"({"type": "SectorRenderer", "fields": {"radius": 2, "radius_inner": 1, "angle_start": 0,)"
                      R"( "angle_end": 10, "angle_step": 5}})") +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "fx.ground.abd", "Ground", json);
  // The folder goes before the assertion, which returns from the test on failure, so a failed
  // build leaves nothing behind either. The build log is kept in `built.error`.
  fs::remove_all(root);
  ASSERT_TRUE(built.copy) << built.error;
  engine::Transform* t = built.copy->transform();
  auto* alert = t->Find("Alert")->GetComponent<EffectAlertArea>();
  auto* decal = t->Find("Decal")->GetComponent<EffectGroundDecal>();
  auto* sector = t->Find("Sector")->GetComponent<SectorRenderer>();
  ASSERT_TRUE(alert && decal && sector && t->Find("Draw")->GetComponent<DrawMesh>());
  EXPECT_EQ(decal->model_shape, EffectGroundDecal::Shape::circle);
  EXPECT_FLOAT_EQ(decal->ground_offset, 0.2f);
  // Built when enabled: pairs at 0 and 5 degrees and the end pair.
  ASSERT_TRUE(sector->mesh());
  // From 0 to 10 in steps of 5 there are pairs at 0 and 5, then the pair at the end angle 10:
  // three pairs, six vertices.
  EXPECT_EQ(sector->mesh()->vertexCount(), 6);
  loop.Step(0.1f);
  // H = 4, V = 1: 5 x 2 vertices; the disc at scale 1: L = 2 rings, C = 19 spokes.
  EXPECT_EQ(alert->mesh()->vertexCount(), 10);
  // The decal is compared only after the step above, since its mesh is built on its first frame,
  // unlike the sector's.
  EXPECT_EQ(decal->groundMesh()->vertexCount(), 20 * 2);

  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterEffectsApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "ground");
  // The test steps no frame from here on, so each count shows a mesh rebuilt within the call
  // itself. The alert's 27 is 9 x 3, which fits H = 8 and V = 2 where the first build had 4 and 1.
  // A sector step of 0 leaves one pair, 2 vertices, instead of looping without end; with step 5 up
  // to 20 the pairs at 0, 5, 10, 15 and 20 give 10. The final `false` is `pcall` reporting that a
  // string is refused as a number.
  EXPECT_EQ(lua_test::Eval(state, R"lua(
    local t = ground.transform
    local out = {}
    local draw_go = t:Find("Draw").gameObject
    local draw = draw_go:GetComponent("DrawMesh")
    draw:DrawSector(Vector3(1, 0, 2), 4, 1, 90)
    out[#out + 1] = draw_go:GetComponent("MeshFilter").sharedMesh.vertexCount
    draw:DrawRect(Vector3(0, 0, 0), 2, 5)
    out[#out + 1] = draw_go:GetComponent("MeshFilter").sharedMesh.vertexCount
    draw:DrawLine(Vector3(0, 0, 0), 3)
    local p = draw_go.transform.position
    out[#out + 1] = string.format("(%g %g %g)", p.x, p.y, p.z)
    local alert = t:Find("Alert").gameObject:GetComponent("EffectAlertArea")
    alert:SetParam(1, 0)
    out[#out + 1] = t:Find("Alert").gameObject:GetComponent("MeshFilter").sharedMesh.vertexCount
    alert:SetProgress(0.25, true)
    local sector = t:Find("Sector").gameObject:GetComponent("SectorRenderer")
    sector.angle_end = 20
    sector.angle_step = 0
    sector:ReCalMesh()
    out[#out + 1] = t:Find("Sector").gameObject:GetComponent("MeshFilter").sharedMesh.vertexCount
    sector.angle_step = 5
    sector:ReCalMesh()
    out[#out + 1] = string.format("%d %g %g %g", t:Find("Sector").gameObject:GetComponent("MeshFilter").sharedMesh.vertexCount,
                                  sector.radius, sector.radius_inner, sector.angle_start)
    out[#out + 1] = tostring(pcall(function() alert:SetParam("wide", 0) end))
    return table.concat(out, " ")
  )lua"), "540 4 (0 0.1 0) 27 2 10 2 1 0 false");
  // The progress set from Lua is read back from the renderer's property block, not from a
  // material. In a `_ST` vector x and y are the tiling and z and w the offset, so the -1 mirrors
  // the texture vertically.
  engine::MaterialPropertyBlock block;
  t->Find("Alert")->GetComponent<engine::MeshRenderer>()->GetPropertyBlock(block);
  EXPECT_EQ(block.GetVector("_MainTex_ST"), engine::Vector4(1, -1, 0, 1.75f));
  // `t`, `alert`, `decal` and `sector` are plain pointers into this copy and must not be used
  // after it is destroyed.
  engine::Object::Destroy(built.copy);
}
