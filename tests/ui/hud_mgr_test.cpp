/*
 * Exercises the manager of floating texts. Adding a text looks up its type by name, projects the
 * world point through the main camera onto the canvas and lays the glyphs out as quads in the one
 * mesh of that type. Frames age the texts; at the end of its life a text reports its id to the
 * trigger's listener and gives its quads back to a shared pool. UpdateRender fills the meshes from
 * the quads. The tests step the frame loop by hand and read the manager's public lists.
 */
#include "ui/hud_mgr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/application.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"

namespace {

using engine::AnimationCurve;
using engine::Camera;
using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Collects the texts logged while the given function runs. The handler refers to the local list,
// so it has to be removed by its token before the function returns, or a later log would write to
// a dead list.
std::vector<std::string> CaptureLogs(const std::function<void()>& run) {
  std::vector<std::string> logs;
  const int token = engine::Application::logMessageReceived().Add(
      [&](const std::string& text, const std::string&, engine::LogType) { logs.push_back(text); });
  run();
  engine::Application::logMessageReceived().Remove(token);
  return logs;
}

// A font of fixed metrics at 20 px: 'A' and 'B' advance 10, the wide '中' 12; every box runs from y -4
// (descent 0.2 em) to 16 (ascent 0.8 em), so every glyph is 20 high.
std::shared_ptr<engine::Font> FixedFont() {
  engine::FixedFontMetrics m;
  m.font_size = 20;
  m.advance_em = 0.5f;
  m.wide_advance_em = 0.6f;
  auto font = engine::Font::CreateFixed("Fixed", m);
  // Puts just these three characters in the atlas. Tests of missing glyphs rely on '?' being
  // absent.
  font->RequestCharactersInTexture(u"AB中");
  return font;
}

std::shared_ptr<HudSetting> Setting(const std::string& type, std::shared_ptr<engine::Font> font, float life) {
  auto s = std::make_shared<HudSetting>();
  s->hud_type = type;
  s->font = std::move(font);
  s->total_time = life;
  return s;
}

// A main camera at the origin looking along +Z (60 degrees high) over 1920 x 1080, an overlay canvas over
// the screen and a manager at its centre, so a mesh object's local point is the screen point less
// (960, 540).
class HudMgrTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shader = engine::Shader::Create(HudMgr::kShaderName);  // findable while held
    engine::Screen::SetResolution(1920, 1080);
    GameObject* cam_go = GameObject::Create("MainCamera");
    // The manager projects through the main camera, and this tag is what makes the camera that
    // one. Once it is destroyed, no text can be placed.
    cam_go->SetTag("MainCamera");
    cam = cam_go->AddComponent<Camera>();
    canvas_go = GameObject::Create("Canvas");
    canvas_go->AddComponent<RectTransform>();
    canvas_go->AddComponent<engine::Canvas>();
    GameObject* go = GameObject::Create("Hud", canvas_go->transform());
    // A layer other than the default, so that a test can see the mesh objects take it over and the
    // cameras can be told apart by it.
    go->SetLayer(5);
    go->AddComponent<RectTransform>();
    trigger = go->AddComponent<CustomEventTrigger>();
    // The listener appends to a member of the fixture, so the order of the ids shows the order in
    // which texts ended.
    trigger->event_listerner_ = [this](const std::string& id) { reports.push_back(id); };
    mgr = go->AddComponent<HudMgr>();
    mgr->event_trigger = trigger;
    font = FixedFont();
    mgr->SetHudSettingList({Setting("damage", font, 1)});
    // A frame of zero length gets the new objects past their first frame without adding any time
    // to the clock.
    loop.Step(0);
  }
  // Frames of 0.25 s (a step is capped at a third of a second).
  void Advance(float seconds) {
    // Rounds up to whole frames: 0.5 s gives two steps, and 0.3 s would give two as well. A
    // quarter is exact in binary, so the sum does not drift and ages such as 1.0 are hit exactly.
    for (float t = 0; t < seconds; t += 0.25f) loop.Step(0.25f);
  }

  std::shared_ptr<engine::Shader> shader;
  Camera* cam = nullptr;
  GameObject* canvas_go = nullptr;
  CustomEventTrigger* trigger = nullptr;
  HudMgr* mgr = nullptr;
  std::shared_ptr<engine::Font> font;
  std::vector<std::string> reports;
  engine::FrameLoop loop;  // last: its teardown may still call the listeners
};

TEST_F(HudMgrTest, TwoGlyphsAreCentredOnTheAnchorAndShiftedUpByHalfTheTallest) {
  auto e = mgr->AddHud("a", "damage", u"A中", Vector3(0, 0, 10), 0);
  ASSERT_NE(e, nullptr);
  // The width adds up the advances, 10 for 'A' and 12 for the wide glyph; the height is that of
  // the tallest box, 16 - (-4) = 20.
  EXPECT_EQ(e->total_width, 22);
  EXPECT_EQ(e->total_height, 20);
  ASSERT_EQ(e->hud_vertex_list.size(), 2u);
  // Pen 0 and 10, boxes 0..10 and 0..12 wide, -4..16 high; centre (11, -10).
  const HudVertex* a = e->hud_vertex_list[0];
  const HudVertex* b = e->hud_vertex_list[1];
  // Each corner is pen plus box less the centre. For 'A' the right edge is 0 + 10 - 11 = -1, the
  // bottom -4 + 10 = 6 and the top 16 + 10 = 26. For the second glyph the edges are 10 - 11 = -1
  // and 10 + 12 - 11 = 11, so the two boxes meet at -1.
  EXPECT_EQ(a->offset_ru, Vector2(-1, 6));
  EXPECT_EQ(a->offset_rd, Vector2(-1, 26));
  EXPECT_EQ(a->offset_lu, Vector2(-11, 26));
  EXPECT_EQ(a->offset_ld, Vector2(-11, 6));
  EXPECT_EQ(b->offset_ru, Vector2(11, 6));
  EXPECT_EQ(b->offset_lu, Vector2(-1, 26));
  EXPECT_EQ(b->height, 20);
}

TEST_F(HudMgrTest, OneMeshHoldsTheQuadsWithAnchorCornerOffsetsGlyphUvsAndSpawnTime) {
  // Lets time pass first, so that the spawn time is not zero and a mesh that left it out would
  // fail the check.
  loop.Step(0.25f);
  loop.Step(0.25f);
  const float spawn = engine::Time::timeSinceLevelLoad();
  // (1, 0.5, 10): on screen at (960 + 960 / (10 tan 30 x 16/9), 540 + 0.5 x 540 / (10 tan 30)).
  auto e = mgr->AddHud("a", "damage", u"AB", Vector3(1, 0.5f, 10), 0.75f);
  ASSERT_NE(e, nullptr);
  EXPECT_NEAR(e->world_pos.x, 93.5307f, 2e-3);
  EXPECT_NEAR(e->world_pos.y, 46.7654f, 2e-3);
  EXPECT_EQ(e->world_pos.z, 0);
  // Fills the mesh by a direct call, since no frame has run after the text was added.
  mgr->UpdateRender();
  ASSERT_EQ(mgr->all_mesh_list.size(), 1u);
  const HudMesh& hm = *mgr->all_mesh_list[0];
  const engine::Mesh& mesh = *hm.mesh;
  EXPECT_EQ(mesh.name(), "damage");
  ASSERT_EQ(mesh.vertexCount(), 8);
  // Four corners and two triangles for each glyph. The second quad repeats the first one's pattern
  // with 4 added, so its corners are the vertices 4 to 7.
  EXPECT_EQ(mesh.GetTriangles(0), (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // The four corners of a quad share one position, the anchor. Their offsets from it travel in
    // the normals, and the second uv set carries the last argument of AddHud, 0.75, with the spawn
    // time, so the shader can move a text without the mesh being rebuilt each frame.
    EXPECT_EQ(mesh.vertices()[i], e->world_pos);
    EXPECT_EQ(mesh.uv2()[i], Vector2(0.75f, spawn));
  }
  // 'A' at pen 0: corners bottom right, top right, top left, bottom left around the centre (10, -10).
  const std::vector<Vector3> first_quad = {{0, 6, 0}, {0, 26, 0}, {-10, 26, 0}, {-10, 6, 0}};
  EXPECT_EQ(std::vector<Vector3>(mesh.normals().begin(), mesh.normals().begin() + 4), first_quad);
  const engine::CharacterInfo* ci = font->FindCharacterInfo(U'B', 20);
  ASSERT_NE(ci, nullptr);
  // The uvs must follow the corner order of the offsets: bottom right, top right, top left, bottom
  // left. Any other order would show the glyph mirrored or turned.
  EXPECT_EQ(mesh.uv()[4], ci->uvBottomRight);
  EXPECT_EQ(mesh.uv()[5], ci->uvTopRight);
  EXPECT_EQ(mesh.uv()[6], ci->uvTopLeft);
  EXPECT_EQ(mesh.uv()[7], ci->uvBottomLeft);
  // The drawing object: a child of the manager named after the type, on its layer, at its origin.
  GameObject* go = hm.mesh_go.Get();
  ASSERT_NE(go, nullptr);
  EXPECT_EQ(go->name(), "damage");
  EXPECT_EQ(go->transform()->parent(), mgr->transform());
  EXPECT_EQ(go->layer(), 5);
  EXPECT_EQ(go->GetComponent<engine::MeshFilter>()->sharedMesh(), hm.mesh);
}

TEST_F(HudMgrTest, TheCurvesAreBakedInThirtyTwoSamplesWithTheLastAtTheEnd) {
  auto s = mgr->GetHudSetting("damage");
  // The type is changed before its first text, because the mesh is made with that text and the
  // curves are baked into it then.
  s->total_time = 1.5f;
  s->offset = Vector2(2, 0.5f);
  s->scale = 3;
  s->offset_x_curve = AnimationCurve::Linear(0, 0, 1, 3);
  s->offset_y_curve = AnimationCurve::Linear(0, 1, 1, 5);
  s->scale_curve = AnimationCurve::Linear(0, 1, 1, 2);
  s->alpha_curve = AnimationCurve::Linear(0, 1, 1, 0);
  ASSERT_NE(mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0), nullptr);
  const HudMesh& hm = *mgr->all_mesh_list[0];
  engine::MaterialPropertyBlock block;
  hm.renderer()->GetPropertyBlock(block);
  const std::vector<Vector4> pos = block.GetVectorArray("curve_pos");
  const std::vector<float> alpha = block.GetFloatArray("curve_alpha");
  ASSERT_EQ(pos.size(), 32u);
  ASSERT_EQ(alpha.size(), 32u);
  // The first sample is each curve's start times its factor: x is 0 * 2, y is 1 * 0.5 and the
  // scale, kept in w, is 1 * 3.
  EXPECT_EQ(pos[0], Vector4(0, 0.5f, 0, 3));
  // The last sample must be the curves' end and not one step short of it: x is 3 * 2 = 6, y is 5 *
  // 0.5 = 2.5 and the scale is 2 * 3 = 6.
  EXPECT_NEAR(pos[31].x, 6, 1e-5);
  EXPECT_NEAR(pos[31].y, 2.5f, 1e-5);
  EXPECT_NEAR(pos[31].w, 6, 1e-5);
  EXPECT_NEAR(alpha[31], 0, 1e-6);
  // Thirty-two samples have 31 gaps, so sample 10 lies at 10 / 31 of the curve. Dividing by 32
  // instead would give about 1.875 here, not 1.935.
  EXPECT_NEAR(pos[10].x, 3 * 10.0 / 31 * 2, 1e-4);
  EXPECT_NEAR(alpha[10], 1 - 10.0 / 31, 1e-5);
  EXPECT_EQ(block.GetFloat("curve_time"), 1.5f);
  // The atlas as the main texture, offset (0, 0), scale (1, 1): fonts have no material of their own.
  EXPECT_EQ(hm.material->shader()->name(), HudMgr::kShaderName);
  EXPECT_EQ(hm.material->mainTexture(), std::shared_ptr<engine::Texture>(font->texture()));
  EXPECT_EQ(hm.material->GetTextureOffset("_MainTex"), Vector2(0, 0));
  EXPECT_EQ(hm.material->GetTextureScale("_MainTex"), Vector2(1, 1));

  s->alpha_curve = AnimationCurve::Linear(0, 0, 1, 1);
  // The mesh already exists, so the changed curve has to be baked into its property block anew;
  // the last alpha sample goes from 0 to 1.
  mgr->UpdateSetting();
  hm.renderer()->GetPropertyBlock(block);
  EXPECT_NEAR(block.GetFloatArray("curve_alpha")[31], 1, 1e-6) << "baked again";
}

TEST_F(HudMgrTest, MissingGlyphsAreLeftOutWithoutAGap) {
  auto e = mgr->AddHud("a", "damage", u"A?B", Vector3(0, 0, 10), 0);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->hud_vertex_list.size(), 2u);
  // '?' adds neither a quad nor an advance: 10 + 10 = 20. The centre is at 10, so the left edge of
  // 'B' is 10 - 10 = 0.
  EXPECT_EQ(e->total_width, 20);
  EXPECT_EQ(e->hud_vertex_list[1]->offset_ld.x, 0) << "'B' starts where 'A' ended";
  EXPECT_EQ(font->FindCharacterInfo(U'?', 20), nullptr) << "the font is not asked to add it";
}

TEST_F(HudMgrTest, AnEmptyTextEndsAfterItsLifeAndReportsItsId) {
  auto e = mgr->AddHud("empty", "damage", u"", Vector3(0, 0, 10), 0);
  ASSERT_NE(e, nullptr);
  // A text without quads is still an entry in the active list. It ages like the others, so the
  // caller gets the end report it may be waiting for.
  EXPECT_TRUE(e->hud_vertex_list.empty());
  Advance(0.5f);
  EXPECT_TRUE(reports.empty());
  Advance(0.5f);  // age 1.0 reaches the life of 1
  EXPECT_EQ(reports, std::vector<std::string>{"empty"});
  EXPECT_TRUE(e->is_finish);
  // The list head is null once the last text has ended, so the finished entry is no longer linked
  // as active.
  EXPECT_EQ(mgr->active_hud_list, nullptr);
}

TEST_F(HudMgrTest, NoTextForAnUnknownTypeAPointBehindTheCameraOrNoMainCamera) {
  std::shared_ptr<HudEntry> e;
  auto logs = CaptureLogs([&] { e = mgr->AddHud("a", "heal", u"A", Vector3(0, 0, 10), 0); });
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(logs, std::vector<std::string>{"HudMgr: not found hud type heal"});
  // A point behind the camera is an ordinary case and stays silent, whereas the unknown type above
  // is logged.
  logs = CaptureLogs([&] { e = mgr->AddHud("a", "damage", u"A", Vector3(0, 0, -5), 0); });
  EXPECT_EQ(e, nullptr);
  EXPECT_TRUE(logs.empty());
  EXPECT_TRUE(mgr->all_mesh_list.empty()) << "no mesh made for a text that is not made";
  // Starts with ones so that the failing call further down can be seen to set the point to zero,
  // rather than just leave it alone.
  Vector3 screen(1, 1, 1);
  EXPECT_TRUE(mgr->CheckInScreen(Vector3(0, 0, 10), &screen));
  EXPECT_NEAR(screen.x, 960, 1e-3);
  GameObject::DestroyImmediate(cam->gameObject());
  EXPECT_FALSE(mgr->CheckInScreen(Vector3(0, 0, 10), &screen));
  EXPECT_EQ(screen, Vector3(0, 0, 0));
  EXPECT_EQ(mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0), nullptr);
  // Two seconds exceed the type's life of 1 s, so a half-made text left in the list would have
  // reported by now.
  Advance(2);
  EXPECT_TRUE(reports.empty()) << "no end report for a text never made";
}

TEST_F(HudMgrTest, EndingEveryTextOfATypeTakesItsMeshOutOfTheActiveListButKeepsItsObject) {
  // The lives differ so that one type runs out while the other is still showing.
  mgr->SetHudSettingList({Setting("damage", font, 0.5f), Setting("heal", font, 2)});
  mgr->AddHud("d", "damage", u"A", Vector3(0, 0, 10), 0);
  mgr->AddHud("h", "heal", u"B", Vector3(0, 0, 10), 0);
  loop.Step(0.1f);
  ASSERT_EQ(mgr->all_mesh_list.size(), 2u);
  EXPECT_EQ(mgr->active_mesh_list.size(), 2u);
  const std::shared_ptr<HudMesh> damage = mgr->all_mesh_list[0];
  // The steps give ages of 0.35 and 0.6 s. The second passes the damage life of 0.5 s, while the
  // heal text has 2 s.
  Advance(0.5f);
  EXPECT_EQ(reports, std::vector<std::string>{"d"});
  ASSERT_EQ(mgr->active_mesh_list.size(), 1u);
  EXPECT_EQ(mgr->active_mesh_list[0]->hud_setting->hud_type, "heal");
  EXPECT_EQ(mgr->all_mesh_list.size(), 2u);
  EXPECT_NE(damage->mesh_go.Get(), nullptr) << "its object stays";
  // Leaving the active list also empties the mesh, so the object that stays has no old quads to
  // show.
  EXPECT_EQ(damage->mesh->vertexCount(), 0);
  mgr->AddHud("d2", "damage", u"AB", Vector3(0, 0, 10), 0);
  EXPECT_EQ(mgr->active_mesh_list.back(), damage) << "the type's mesh comes back";
  EXPECT_EQ(mgr->all_mesh_list.size(), 2u);
}

TEST_F(HudMgrTest, EntriesAndQuadsArePooled) {
  auto first = mgr->AddHud("a", "damage", u"AB", Vector3(0, 0, 10), 0);
  // A copy, because the entry empties its own list when it ends.
  const std::vector<HudVertex*> quads = first->hud_vertex_list;
  Advance(1);
  EXPECT_EQ(first->hud_vertex_list.size(), 0u);
  EXPECT_EQ(mgr->inactive_hud_list, first);
  auto second = mgr->AddHud("b", "damage", u"BA", Vector3(0, 0, 10), 0);
  // Taken from the free list although this test still holds a pointer to the entry. Whoever keeps
  // the result of AddHud beyond the text's life may therefore find another text in it.
  EXPECT_EQ(second, first) << "the free entry is taken again";
  EXPECT_EQ(second->id, "b");
  // The age starts again at zero; an old age carried over would end the new text too early.
  EXPECT_EQ(second->total_time, 0);
  // The quads came back to the shared free list last in, first out.
  EXPECT_EQ(second->hud_vertex_list, (std::vector<HudVertex*>{quads[1], quads[0]}));
}

TEST_F(HudMgrTest, ReleasingATextInTheMiddleKeepsTheOthersQuadsInOrder) {
  auto a = mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0);
  auto b = mgr->AddHud("b", "damage", u"AB", Vector3(0, 0, 10), 0);
  auto c = mgr->AddHud("c", "damage", u"B", Vector3(0, 0, 10), 0);
  const HudMesh& hm = *mgr->all_mesh_list[0];
  ASSERT_EQ(hm.vertexs.size(), 4u);
  // The two quads of the middle text lie between those of its neighbours. Taking them out must
  // close the gap without reordering the rest, because each entry owns a run of quads in the
  // mesh's list.
  b->ReleaseVertex();
  EXPECT_EQ(hm.vertexs, (std::vector<HudVertex*>{a->hud_vertex_list[0], c->hud_vertex_list[0]}));
  EXPECT_EQ(b->total_width, 0);
  mgr->UpdateRender();
  // Two quads are left, with 4 vertices and 6 indices each.
  EXPECT_EQ(hm.mesh->vertexCount(), 8);
  EXPECT_EQ(hm.mesh->GetTriangles(0).size(), 12u);
}

TEST_F(HudMgrTest, ClearAllReportsEveryIdBeforeReleasingTheMeshes) {
  mgr->SetHudSettingList({Setting("damage", font, 1), Setting("heal", font, 1)});
  mgr->AddHud("1", "damage", u"A", Vector3(0, 0, 10), 0);
  mgr->AddHud("2", "heal", u"B", Vector3(0, 0, 10), 0);
  mgr->AddHud("3", "damage", u"B", Vector3(0, 0, 10), 0);
  std::vector<size_t> meshes_at_report;
  // Notes how many meshes exist at each report. Two every time shows that the reports come before
  // the release, so a listener can still look at the meshes.
  trigger->event_listerner_ = [&](const std::string& id) {
    reports.push_back(id);
    meshes_at_report.push_back(mgr->all_mesh_list.size());
  };
  // A weak reference reads null once its object has been destroyed, which a raw pointer could not
  // show.
  const engine::Ref<GameObject> mesh_go = mgr->all_mesh_list[0]->mesh_go;
  mgr->ClearAll();
  EXPECT_EQ(reports, (std::vector<std::string>{"3", "2", "1"})) << "newest first";
  EXPECT_EQ(meshes_at_report, (std::vector<size_t>{2, 2, 2}));
  EXPECT_TRUE(mgr->all_mesh_list.empty());
  EXPECT_TRUE(mgr->active_mesh_list.empty());
  // The destruction is checked after a frame of zero length, which gives a deferred destroy the
  // chance to take effect.
  loop.Step(0);
  EXPECT_EQ(mesh_go.Get(), nullptr) << "destroyed";
  // After a release the next text of the type makes a new mesh.
  mgr->AddHud("4", "damage", u"A", Vector3(0, 0, 10), 0);
  EXPECT_EQ(mgr->all_mesh_list.size(), 1u);
  EXPECT_NE(mgr->all_mesh_list[0]->mesh_go.Get(), nullptr);
  trigger->ClearListener();  // the teardown's ClearAll must not reach this test's locals
}

TEST_F(HudMgrTest, ASortingOrderIsSetOnEveryMeshOnlyWhenItChanges) {
  mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0);
  engine::MeshRenderer* mr = mgr->all_mesh_list[0]->renderer();
  // Sets the renderer directly, without the manager knowing. Its own order is still 0, so setting
  // 0 again writes nothing and the 7 survives; setting 3 is a change and reaches the renderer.
  mr->SetSortingOrder(7);
  mgr->SetSortingOrder(0);
  EXPECT_EQ(mr->sortingOrder(), 7) << "the current value changes nothing";
  mgr->SetSortingOrder(3);
  EXPECT_EQ(mr->sortingOrder(), 3);
  EXPECT_EQ(mgr->sorting_order, 3);
}

TEST_F(HudMgrTest, RenderToDrawsEachActiveTypeOnceWithItsMaterial) {
  mgr->SetHudSettingList({Setting("damage", font, 1), Setting("heal", font, 1)});
  // Even numbers become damage and odd ones heal, so five texts share two meshes.
  for (int i = 0; i < 5; ++i) mgr->AddHud(std::to_string(i), i % 2 ? "heal" : "damage", u"AB", Vector3(0, 0, 10), 0);
  engine::CommandBuffer cmd;
  mgr->RenderTo(&cmd);
  // The draw count follows the active types, not the texts: two commands for five texts.
  ASSERT_EQ(cmd.sizeInCommands(), 2);
  for (int i = 0; i < 2; ++i) {
    const auto& c = cmd.commands()[i];
    EXPECT_EQ(c.op, engine::CommandBuffer::Command::Op::DrawMesh);
    EXPECT_EQ(c.mesh, mgr->active_mesh_list[i]->mesh);
    EXPECT_EQ(c.material, mgr->active_mesh_list[i]->material);
    EXPECT_EQ(c.matrix, engine::Matrix4x4::identity);
    EXPECT_FALSE(c.properties.has_value());
  }
  // A null command buffer must be accepted and do nothing.
  mgr->RenderTo(nullptr);
}

TEST_F(HudMgrTest, LaterTypesOfTheSameNameReplaceEarlierOnes) {
  auto first = Setting("damage", font, 1);
  auto second = Setting("damage", font, 2);
  // Fills the list directly, with a null entry in the middle that has to be skipped. The lookup
  // table is then built by the deserialize call below, where the later entry of a name wins.
  mgr->hud_setting_list = {first, nullptr, second};
  mgr->OnAfterDeserialize();
  EXPECT_EQ(mgr->GetHudSetting("damage"), second);
  EXPECT_EQ(mgr->hud_setting_dict.size(), 1u);
}

TEST_F(HudMgrTest, ACopyHasItsOwnHudTypesAndNoTexts) {
  registration::RegisterAllTypes();  // copies are made by registered type
  mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0);
  GameObject* copy_go = engine::Object::Instantiate(mgr->gameObject());
  auto* copy = copy_go->GetComponent<HudMgr>();
  ASSERT_NE(copy, nullptr);
  // The texts of the source must not come along: the copy would otherwise hold entries whose quads
  // belong to the other manager's mesh.
  EXPECT_EQ(copy->active_hud_list, nullptr);
  EXPECT_TRUE(copy->all_mesh_list.empty());
  auto own = copy->GetHudSetting("damage");
  ASSERT_NE(own, nullptr);
  // The settings are cloned, not shared. Setting the copy's life to 9 must leave the source at 1,
  // while the font is still the same object in both.
  EXPECT_NE(own, mgr->GetHudSetting("damage"));
  own->total_time = 9;
  EXPECT_EQ(mgr->GetHudSetting("damage")->total_time, 1);
  EXPECT_EQ(own->font, font) << "assets stay shared";
}

TEST_F(HudMgrTest, AListenerMayDestroyTheManagerWhileTextsEnd) {
  for (const char* id : {"a", "b", "c"}) mgr->AddHud(id, "damage", u"AB", Vector3(0, 0, 10), 0);
  GameObject* go = mgr->gameObject();
  // Texts end newest first, so "c" is the first report and the manager dies while "a" and "b" are
  // still waiting. The loop over the texts has to survive losing its owner.
  trigger->event_listerner_ = [&](const std::string& id) {
    reports.push_back(id);
    if (id == "c") GameObject::DestroyImmediate(go);
  };
  Advance(1);
  EXPECT_EQ(reports.front(), "c");
  EXPECT_EQ(canvas_go->transform()->childCount(), 0);
  // Further frames must run without reaching the destroyed manager.
  Advance(1);
}

TEST_F(HudMgrTest, AScriptMadeEntryGivesBackItsQuadsWhenDropped) {
  auto setting = mgr->GetHudSetting("damage");
  auto hud_mesh = mgr->GetHudMesh(setting);
  HudVertex* quad = nullptr;
  {
    // This entry is made directly, without the manager's pool or active list. Init still puts its
    // quad into the mesh's list, so dropping the last reference at the end of this block has to
    // take it out again.
    auto e = std::make_shared<HudEntry>();
    e->Init("s", u"A", setting, hud_mesh, Vector3(1, 2, 0), 0);
    ASSERT_EQ(hud_mesh->vertexs.size(), 1u);
    quad = e->hud_vertex_list[0];
  }
  EXPECT_TRUE(hud_mesh->vertexs.empty());
  // The freed quad is now the head of the shared free list and the next to be handed out. Its link
  // to the entry must be cleared, because that entry no longer exists.
  EXPECT_EQ(HudVertex::inactive_vertex_list, quad);
  EXPECT_EQ(quad->hud_entry, nullptr);
}

// A floating text is drawn where its shader puts it. The interface camera sees the canvas one world unit
// to a screen pixel, so the anchor of a text over the screen's centre is the pixel (960, 540). The type
// rises 100 px over its life of 1 s and fades from 1 to 0; half-way, the glyph 'A' (box x 0..10, y -4..16,
// centred on the anchor and raised by half its height: x -5..5, y 6..26) lies 50 px higher, at pixels
// x 955..964, y 596..615 of the screen, white at half strength over the black background: 127.5 of
// 255, which the blend rounds to a byte.
TEST_F(HudMgrTest, AFloatingTextIsDrawnWhereItsShaderPutsItAtItsAge) {
  registration::RegisterAllTypes();  // as the client does: the folder's registration brings the picture
  // Hides layer 5, the one the manager passes to its mesh objects, from the main camera. The text
  // then reaches the picture through the interface camera alone and is not blended twice.
  cam->SetCullingMask(~(1 << 5));
  cam->SetClearFlags(engine::CameraClearFlags::SolidColor);
  cam->SetBackgroundColor(engine::Color(0, 0, 0, 1));
  GameObject* ui_go = GameObject::Create("UICamera");
  ui_go->transform()->SetPosition(Vector3(0, 0, -1000));
  Camera* ui = ui_go->AddComponent<Camera>();
  ui->SetOrthographic(true);
  // Half the screen's height, so 1080 units cover 1080 pixels.
  ui->SetOrthographicSize(540);
  // Draws after the main camera. It clears just the depth, so the black background laid down first
  // stays in place for the text to blend over.
  ui->SetDepth(1);
  ui->SetClearFlags(engine::CameraClearFlags::Depth);
  ui->SetCullingMask(1 << 5);
  auto* canvas = canvas_go->GetComponent<engine::Canvas>();
  canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
  canvas->SetWorldCamera(ui);
  canvas->SetPlaneDistance(100);
  loop.Step(0);

  auto s = mgr->GetHudSetting("damage");
  s->offset = Vector2(0, 100);
  s->offset_x_curve = AnimationCurve::Constant(0, 1, 0);
  // The curve runs from 0 to 1 and is multiplied by the offset of 100, so age 0.5 gives the 50 px
  // rise. The flat x and scale curves keep the other edges where the layout put them.
  s->offset_y_curve = AnimationCurve::Linear(0, 0, 1, 1);
  s->scale_curve = AnimationCurve::Constant(0, 1, 1);
  s->alpha_curve = AnimationCurve::Linear(0, 1, 1, 0);
  ASSERT_NE(mgr->AddHud("a", "damage", u"A", Vector3(0, 0, 10), 0), nullptr);
  loop.Step(0.25f);
  loop.Step(0.25f);
  auto screen = engine::Graphics::screenBuffer();
  ASSERT_NE(screen, nullptr);
  // The glyph is white, so reading one channel is enough to measure its strength.
  auto red = [&](int x, int y) { return int(engine::Color32(screen->GetPixel(x, y)).r); };
  // The tolerance of 0.5 accepts 127 and 128, the two bytes next to 127.5, but no other value.
  for (int y = 596; y <= 615; ++y)
    for (int x = 955; x <= 964; ++x) ASSERT_NEAR(red(x, y), 127.5, 0.5) << x << ", " << y;
  // One pixel beyond each of the four edges, then the anchor itself, which lies below the raised
  // glyph. Together they pin the box's size and place, which the inner pixels alone would not.
  for (const auto& [x, y] : {std::pair{954, 600}, std::pair{965, 600}, std::pair{960, 595},
                             std::pair{960, 616}, std::pair{960, 540}})
    EXPECT_EQ(red(x, y), 0) << x << ", " << y;

  // At its end the text is gone from the picture.
  loop.Step(0.25f);
  loop.Step(0.25f);
  EXPECT_EQ(red(960, 605), 0);
  EXPECT_EQ(reports, std::vector<std::string>{"a"});
}

}  // namespace
