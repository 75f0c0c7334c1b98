/*
 * Shows short-lived floating texts, with all texts of one type drawn as a single mesh. AddHud
 * anchors a text in the interface, takes a pooled entry and hands its glyph quads to the type's
 * HudMesh; LateUpdate ages the entries, pools the ended ones, reports their ids and then rebuilds
 * the changed meshes. The motion is not written into the mesh: the curves are baked into shader
 * properties, and DrawHudAnim reads them by the spawn time stored with each vertex. Entries and
 * quads are recycled through linked lists, so an entry must leave one list before it joins
 * another.
 */
#include "ui/hud_mgr.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "assets/shader_mgr.h"
#include "engine/core/debug.h"
#include "engine/core/rect_transform.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/math/mathf.h"
#include "engine/render/material_property_block.h"
#include "engine/render/rasteriser.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/texture_2d.h"

using engine::CharacterInfo;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// ---- HudVertex ----------------------------------------------------------------------------------------

HudVertex* HudVertex::inactive_vertex_list = nullptr;

// A recycled quad still holds its old corners and texture coordinates; InitChar overwrites them
// all.
HudVertex* HudVertex::GetVertex() {
  if (HudVertex* v = inactive_vertex_list) {
    inactive_vertex_list = v->next;
    v->next = nullptr;
    return v;
  }
  // Quads are never freed: the store outlives every entry, also those destroyed during exit. They are made
  // in blocks, so that a mesh rebuild walks memory that lies together.
  constexpr size_t kBlock = 1024;
  static auto* blocks = new std::vector<std::unique_ptr<HudVertex[]>>();
  // Starts out full, so the first call makes a block. Without recycled quads, the 1025th call
  // makes the second.
  static size_t used = kBlock;
  if (used == kBlock) {
    blocks->push_back(std::make_unique<HudVertex[]>(kBlock));
    used = 0;
  }
  return &blocks->back()[used++];
}

// The quad must already be out of its mesh's list, and may be released only once: a second release
// in a row would link it to itself and make the free list endless.
void HudVertex::ReleaseVertex(HudVertex* node) {
  if (!node) return;
  node->hud_entry = nullptr;
  node->next = inactive_vertex_list;
  inactive_vertex_list = node;
}

void HudVertex::InitChar(const CharacterInfo& char_info, float offset_x) {
  height = engine::Mathf::RoundToInt(char_info.maxY - char_info.minY);
  // The names do not all match the corners: offset_ru holds the lower right and offset_rd the
  // upper right, while uv_lu holds the bottom left and uv_ld the top left. _FillVertex pairs
  // offset_lu with uv_ld to make up for it, so change both places together.
  offset_lu = Vector2(offset_x + char_info.minX, char_info.maxY);
  offset_ld = Vector2(offset_x + char_info.minX, char_info.minY);
  offset_ru = Vector2(offset_x + char_info.maxX, char_info.minY);
  offset_rd = Vector2(offset_x + char_info.maxX, char_info.maxY);
  uv_lu = char_info.uvBottomLeft;
  uv_ld = char_info.uvTopLeft;
  uv_ru = char_info.uvBottomRight;
  uv_rd = char_info.uvTopRight;
}

// ---- HudEntry -----------------------------------------------------------------------------------------

HudEntry::~HudEntry() { ReleaseVertex(); }

void HudEntry::Reset() {
  is_finish = false;
  total_width = 0;
  total_height = 0;
  id.clear();
  total_time = 0;
  setting.reset();
  hud_mesh.reset();
  // Only forgets the quads; they must have gone back through ReleaseVertex before.
  hud_vertex_list.clear();
}

void HudEntry::Init(const std::string& new_id, const std::u16string& text, std::shared_ptr<HudSetting> new_setting,
                    std::shared_ptr<HudMesh> new_mesh, Vector3 new_world_pos, float new_dir) {
  // An entry re-initialised while it still owns quads gives them back first.
  ReleaseVertex();
  // Must follow ReleaseVertex, which needs the old hud_mesh and quad list to take the quads out of
  // that mesh.
  Reset();
  id = new_id;
  world_pos = new_world_pos;
  setting = std::move(new_setting);
  hud_type = setting ? setting->hud_type : std::string();
  hud_mesh = std::move(new_mesh);
  // The same clock that DrawHudAnim subtracts this value from to get the text's age.
  time = engine::Time::timeSinceLevelLoad();
  dir = new_dir;
  // Comes last, since it needs the new setting for the font, the new mesh for the quads and
  // is_finish cleared by Reset.
  SetText(text);
}

void HudEntry::SetText(const std::u16string& text) {
  // A finished entry is back in the pool, so a late call from a holder must not give it quads. For
  // a live one the text changes but its age runs on.
  if (is_finish) return;
  ReleaseVertex();
  for (char16_t c : text) AddVertex(c);
  MakeCenter();
  if (hud_mesh) hud_mesh->AddVertexs(hud_vertex_list);
}

void HudEntry::AddVertex(char16_t c) {
  engine::Font* font = setting ? setting->font.get() : nullptr;
  if (!font) return;
  // Only glyphs already in the atlas: the manager never asks the font to add characters.
  const CharacterInfo* info = font->FindCharacterInfo(c, font->fontSize(), engine::FontStyle::Normal);
  if (!info) return;
  HudVertex* v = HudVertex::GetVertex();
  // total_width is the pen position before this glyph. An advance of 7.6 is rounded to 8, so the
  // second glyph starts at x = 8. A character without a glyph moves the pen not at all.
  v->InitChar(*info, static_cast<float>(total_width));
  v->hud_entry = this;
  hud_vertex_list.push_back(v);
  total_width += engine::Mathf::RoundToInt(info->advance);
  total_height = std::max(total_height, v->height);
}

void HudEntry::MakeCenter() {
  // Width 40 and height 20 give (20, -10): x from 0 to 40 becomes -20 to 20, and y from -20 to 0
  // becomes -10 to 10. Run it once per set of quads, since each run shifts them again.
  const Vector2 centre(total_width * 0.5f, -total_height * 0.5f);
  for (HudVertex* v : hud_vertex_list) {
    v->offset_ru -= centre;
    v->offset_rd -= centre;
    v->offset_lu -= centre;
    v->offset_ld -= centre;
  }
}

bool HudEntry::UpdateHudEntry() {
  total_time += engine::Time::deltaTime();
  // An entry without a setting has no life span and is never reported as ended.
  return setting && total_time >= setting->total_time;
}

void HudEntry::ReleaseVertex() {
  if (!hud_vertex_list.empty()) {
    // The mesh lets go of the quads before they return to the pool; otherwise it would go on
    // drawing them after another text had taken them. A second call finds the list empty and does
    // no harm.
    if (hud_mesh) hud_mesh->DelVertexs(hud_vertex_list);
    for (HudVertex* v : hud_vertex_list) HudVertex::ReleaseVertex(v);
    hud_vertex_list.clear();
  }
  total_width = 0;
  total_height = 0;
}

// ---- HudMesh ------------------------------------------------------------------------------------------

void HudMesh::Init(std::shared_ptr<HudSetting> new_setting, GameObject* parent_go, HudMgr* mgr) {
  hud_mgr = mgr;
  setting = new_setting;
  hud_setting = std::move(new_setting);
  if (!material) {
    // A game that ships no shader of that name still sees its texts: the client's own drawing of it
    // (RegisterShaderBehaviour) goes by the name, so the material takes a shader of that name of its own.
    std::shared_ptr<engine::Shader> shader = ShaderMgr::FindShader(HudMgr::kShaderName);
    if (!shader) shader = std::make_shared<engine::Shader>(HudMgr::kShaderName);
    material = std::make_shared<engine::Material>(shader);
  }
  engine::MaterialPropertyBlock block;
  // Needs the material made above, because CopyFontTexture returns early without one.
  if (hud_setting) {
    CopyFontTexture();
    block = BakeCurves(std::move(block));
  }
  if (!mesh && parent_go) {
    const std::string type_name = hud_setting ? hud_setting->hud_type : std::string();
    mesh = std::make_shared<engine::Mesh>();
    mesh->SetName(type_name);
    GameObject* go = GameObject::Create(type_name, parent_go->transform());
    go->SetLayer(parent_go->layer());
    // GetUIPos casts this object's transform to a RectTransform; without one each text would be
    // anchored at (0, 0, 0).
    auto* rt = go->AddComponent<engine::RectTransform>();
    rt->SetLocalPosition(Vector3(0, 0, 0));
    rt->SetLocalScale(Vector3(1, 1, 1));
    go->AddComponent<engine::MeshFilter>()->SetSharedMesh(mesh);
    auto* mr = go->AddComponent<engine::MeshRenderer>();
    mr->SetSharedMaterial(material);
    mr->SetSortingOrder(mgr ? mgr->sorting_order : 0);
    mr->SetPropertyBlock(block);
    mesh_go = go;
  }
}

engine::MeshRenderer* HudMesh::renderer() const {
  GameObject* go = mesh_go.Get();
  return go ? go->GetComponent<engine::MeshRenderer>() : nullptr;
}

void HudMesh::CopyFontTexture() {
  if (!material || !hud_setting) return;
  const engine::Font* font = hud_setting->font.get();
  material->SetMainTexture(font ? std::shared_ptr<engine::Texture>(font->texture()) : nullptr);
  material->SetTextureOffset("_MainTex", Vector2(0, 0));
  material->SetTextureScale("_MainTex", Vector2(1, 1));
}

engine::MaterialPropertyBlock HudMesh::BakeCurves(engine::MaterialPropertyBlock block) const {
  const HudSetting& s = *hud_setting;
  std::vector<Vector4> pos(HudSetting::kCurveSamples);
  std::vector<float> alpha(HudSetting::kCurveSamples);
  for (int i = 0; i < HudSetting::kCurveSamples; ++i) {
    // Spreads the samples over 0 to 1 with both ends included: five samples would lie at 0, 0.25,
    // 0.5, 0.75 and 1. It takes at least two samples to avoid dividing by zero.
    const float t = static_cast<float>(i) / (HudSetting::kCurveSamples - 1);
    // x and y carry the offset and w the scale, which is how DrawHudAnim takes them apart; the
    // property names below must match there as well.
    pos[i] = Vector4(s.offset_x_curve.Evaluate(t) * s.offset.x, s.offset_y_curve.Evaluate(t) * s.offset.y, 0,
                     s.scale_curve.Evaluate(t) * s.scale);
    alpha[i] = s.alpha_curve.Evaluate(t);
  }
  block.SetVectorArray("curve_pos", std::move(pos));
  block.SetFloatArray("curve_alpha", std::move(alpha));
  block.SetFloat("curve_time", s.total_time);
  return block;
}

void HudMesh::UpdateSetting() {
  if (!hud_setting) return;
  CopyFontTexture();
  engine::MeshRenderer* mr = renderer();
  if (!mr) return;
  engine::MaterialPropertyBlock block;
  // Starts from the renderer's present block, so that properties other than the curves survive.
  mr->GetPropertyBlock(block);
  mr->SetPropertyBlock(BakeCurves(std::move(block)));
}

void HudMesh::AddVertexs(const std::vector<HudVertex*>& vs) {
  // Appended as one run. DelVertexs and _FillVertex both depend on a text's quads lying together
  // and in order.
  vertexs.insert(vertexs.end(), vs.begin(), vs.end());
  is_dirty = true;
}

void HudMesh::DelVertexs(const std::vector<HudVertex*>& vs) {
  if (vs.empty()) return;
  // A quad is in the list once, so the run is found searching from both ends at once: texts that end
  // together in a burst go newest first (near the back), a steady stream ends its oldest (near the front).
  const HudVertex* key = vs.front();
  size_t lo = 0, hi = vertexs.size(), at = vertexs.size();
  // With six quads and the key at 4, it compares 0, 5, 1 and then 4. If nothing matches, at stays
  // equal to the size and nothing is erased.
  while (lo < hi) {
    if (vertexs[lo] == key) {
      at = lo;
      break;
    }
    if (vertexs[--hi] == key) {
      at = hi;
      break;
    }
    ++lo;
  }
  if (at == vertexs.size()) return;
  const size_t count = std::min(vs.size(), vertexs.size() - at);
  vertexs.erase(vertexs.begin() + static_cast<std::ptrdiff_t>(at),
                vertexs.begin() + static_cast<std::ptrdiff_t>(at + count));
  is_dirty = true;
}

void HudMesh::_FillVertex() {
  // Sized once and written in place: the same channels as appending four entries per quad, without a
  // capacity check per vertex. The capacity stays for the next rebuild.
  const size_t n = vertexs.size() * 4;
  verts.resize(n);
  uvs.resize(n);
  uv2s.resize(n);
  offsets.resize(n);
  Vector3* vp = verts.data();
  Vector2* uvp = uvs.data();
  Vector2* uv2p = uv2s.data();
  Vector3* op = offsets.data();
  const HudEntry* entry = nullptr;
  Vector3 anchor;
  Vector2 uv2;
  for (const HudVertex* v : vertexs) {
    if (v->hud_entry != entry) {  // a text's quads are contiguous
      entry = v->hud_entry;
      anchor = entry ? entry->world_pos : Vector3();
      // DrawHudAnim reads the spawn time from the y of this channel.
      uv2 = entry ? Vector2(entry->dir, entry->time) : Vector2();
    }
    // All four vertices sit on the anchor, and the corner offsets travel in the normals. That lets
    // the shader scale a text about its own centre without a mesh rebuild.
    vp[0] = vp[1] = vp[2] = vp[3] = anchor;
    uv2p[0] = uv2p[1] = uv2p[2] = uv2p[3] = uv2;
    op[0] = Vector3(v->offset_ru.x, v->offset_ru.y, 0);
    op[1] = Vector3(v->offset_rd.x, v->offset_rd.y, 0);
    op[2] = Vector3(v->offset_lu.x, v->offset_lu.y, 0);
    op[3] = Vector3(v->offset_ld.x, v->offset_ld.y, 0);
    uvp[0] = v->uv_ru;
    uvp[1] = v->uv_rd;
    // The left pair is swapped against the offsets above, as InitChar's naming requires.
    uvp[2] = v->uv_ld;
    uvp[3] = v->uv_lu;
    vp += 4;
    uv2p += 4;
    op += 4;
    uvp += 4;
  }
  if (!mesh) return;
  mesh->SetVertices(verts);
  mesh->SetNormals(offsets);
  mesh->SetUVs(0, uvs);
  mesh->SetUVs(1, uv2s);
}

void HudMesh::_AdjustIndexs() {
  // Counts the quads from verts, so _FillVertex has to run first. The second quad uses vertices 4
  // to 7 and gets the indices 4, 5, 6, 6, 7, 4.
  const int quads = static_cast<int>(verts.size() / 4);
  indices.resize(static_cast<size_t>(quads) * 6);
  int* ip = indices.data();
  for (int v = 0; v < quads * 4; v += 4, ip += 6) {
    ip[0] = v;
    ip[1] = v + 1;
    ip[2] = v + 2;
    ip[3] = v + 2;
    ip[4] = v + 3;
    ip[5] = v;
  }
  if (mesh) mesh->SetTriangles(indices, 0);
}

void HudMesh::UpdateMesh() {
  if (is_dirty) {
    // Cleared before the refill: with fewer vertices, the old triangles would point past the end.
    if (mesh) mesh->Clear();
    _FillVertex();
    _AdjustIndexs();
    is_dirty = false;
  } else if (is_update) {
    // The number of quads is unchanged here, so the triangles still fit and only the vertex data
    // is written again.
    _FillVertex();
  }
  is_update = false;
}

void HudMesh::Release() {
  // Drops pointers only. The quads belong to the entries, which is why ClearAll releases those
  // first. With mesh and material reset below, a later Init would build both anew.
  vertexs.clear();
  verts.clear();
  uvs.clear();
  uv2s.clear();
  offsets.clear();
  indices.clear();
  engine::Object::Destroy(mesh.get());
  engine::Object::Destroy(material.get());
  engine::Object::Destroy(mesh_go.Get());
  mesh.reset();
  material.reset();
  mesh_go.Reset();
}

// ---- HudMgr -------------------------------------------------------------------------------------------

// A copy takes the designer values only: live texts and meshes belong to the original. Its hud types are
// its own, so a script changing one copy's type leaves the template and the other copies alone.
HudMgr::HudMgr(const HudMgr& other)
    : engine::Behaviour(other), event_trigger(other.event_trigger), sorting_order(other.sorting_order) {
  hud_setting_list.reserve(other.hud_setting_list.size());
  for (const auto& s : other.hud_setting_list)
    hud_setting_list.push_back(s ? std::make_shared<HudSetting>(*s) : nullptr);
  // Builds the lookup from the copied settings, so that it does not point at the template's.
  OnAfterDeserialize();
}

HudMgr::~HudMgr() {
  DropChain(active_hud_list);
  DropChain(inactive_hud_list);
}

void HudMgr::DropChain(std::shared_ptr<HudEntry>& head) {
  // Unlinks one entry at a time. Letting the head go alone would destroy the chain by nested
  // destructor calls, which can exhaust the stack when it is long.
  std::shared_ptr<HudEntry> cur = std::move(head);
  while (cur) cur = std::move(cur->next);
}

void HudMgr::OnAfterDeserialize() {
  hud_setting_dict.clear();
  for (const auto& s : hud_setting_list) {
    // When two settings share a type name, the later one in the list wins.
    if (s) hud_setting_dict[s->hud_type] = s;
  }
}

void HudMgr::SetHudSettingList(std::vector<std::shared_ptr<HudSetting>> list) {
  // Meshes are matched by setting pointer, so texts of the new settings get new meshes, while the
  // old ones stay in all_mesh_list until ReleaseMesh.
  hud_setting_list = std::move(list);
  OnAfterDeserialize();
}

std::shared_ptr<HudSetting> HudMgr::GetHudSetting(const std::string& hud_type) const {
  const auto it = hud_setting_dict.find(hud_type);
  return it == hud_setting_dict.end() ? nullptr : it->second;
}

bool HudMgr::CheckInScreen(Vector3 pos, Vector3* screen_pos) const {
  engine::Camera* cam = engine::Camera::main();
  if (!cam) {
    if (screen_pos) *screen_pos = Vector3(0, 0, 0);
    return false;
  }
  const Vector3 s = cam->WorldToScreenPoint(pos);
  if (screen_pos) *screen_pos = s;
  // Tests only that the point lies in front of the camera; one beyond the left or right edge
  // passes as well.
  return s.z > 0;
}

engine::Camera* HudMgr::GetUICamera() {
  if (engine::Camera* cam = ui_camera.Get()) return cam;
  // The root canvas is found once; its camera is read until there is one to keep (an overlay canvas has
  // none, and may get one later).
  engine::Canvas* root = root_canvas_.Get();
  if (!root) {
    auto* canvas = gameObject()->GetComponentInParent<engine::Canvas>();
    root = canvas ? canvas->rootCanvas() : nullptr;
    root_canvas_ = root;
  }
  ui_camera = root ? root->worldCamera() : nullptr;
  return ui_camera.Get();
}

Vector3 HudMgr::GetUIPos(Vector3 screen_pos, GameObject* mesh_go) {
  auto* rect = mesh_go ? dynamic_cast<engine::RectTransform*>(mesh_go->transform()) : nullptr;
  if (!rect) return Vector3(0, 0, 0);
  Vector2 local;
  engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rect, Vector2(screen_pos.x, screen_pos.y),
                                                                  GetUICamera(), &local);
  return Vector3(local.x, local.y, 0);
}

std::shared_ptr<HudMesh> HudMgr::GetHudMesh(const std::shared_ptr<HudSetting>& hud_setting) {
  // Looks among the meshes in use first, then among the idle ones that UpdateRender took off the
  // active list, and makes a new one only when neither has this setting.
  for (const auto& m : active_mesh_list) {
    if (m->setting == hud_setting) return m;
  }
  for (const auto& m : all_mesh_list) {
    if (m->setting == hud_setting) {
      active_mesh_list.push_back(m);
      return m;
    }
  }
  auto m = std::make_shared<HudMesh>();
  m->Init(hud_setting, gameObject(), this);
  all_mesh_list.push_back(m);
  active_mesh_list.push_back(m);
  return m;
}

std::shared_ptr<HudEntry> HudMgr::GetHudEntry() {
  std::shared_ptr<HudEntry> e = inactive_hud_list;
  if (e) {
    inactive_hud_list = std::move(e->next);
  } else {
    e = std::make_shared<HudEntry>();
  }
  // Goes in at the head, so the active list runs from newest to oldest. The entry still carries
  // its previous state until Init is called.
  e->next = std::move(active_hud_list);
  active_hud_list = e;
  return e;
}

void HudMgr::ReleaseHudEntry(const std::shared_ptr<HudEntry>& entry) {
  if (!entry) return;
  // Both lists link through next, so an entry still in the active list would cut that list short
  // here.
  entry->next = std::move(inactive_hud_list);
  inactive_hud_list = entry;
}

std::shared_ptr<HudEntry> HudMgr::AddHud(const std::string& id, const std::string& hud_type,
                                         const std::u16string& text, Vector3 pos, float dir) {
  std::shared_ptr<HudSetting> setting = GetHudSetting(hud_type);
  if (!setting) {
    engine::Debug::LogError("HudMgr: not found hud type " + hud_type);
    return nullptr;
  }
  Vector3 screen_pos;
  // Unknown types and points behind the camera are refused before a mesh or an entry is taken, so
  // a refusal leaves nothing to undo.
  if (!CheckInScreen(pos, &screen_pos)) return nullptr;
  std::shared_ptr<HudMesh> hud_mesh = GetHudMesh(setting);
  const Vector3 anchor = GetUIPos(screen_pos, hud_mesh->mesh_go.Get());
  std::shared_ptr<HudEntry> entry = GetHudEntry();
  entry->Init(id, text, std::move(setting), std::move(hud_mesh), anchor, dir);
  // The entry returns to the pool when its text ends and may then serve another one, so a holder
  // must not take it for its own after that.
  return entry;
}

void HudMgr::DelHud(const std::shared_ptr<HudEntry>& entry) {
  // The caller must have unlinked the entry from the active list already, and null is not allowed.
  entry->ReleaseVertex();
  ReleaseHudEntry(entry);
}

void HudMgr::Report(const std::vector<std::string>& ids) {
  if (ids.empty()) return;
  // A listener may destroy this manager: keep it alive until the last report went out.
  const auto keep = weak_from_this().lock();
  for (const std::string& id : ids) {
    // Fetched again for each id, since a listener may destroy the trigger; the remaining ids are
    // then dropped.
    CustomEventTrigger* trigger = event_trigger.Get();
    if (!trigger) break;
    trigger->TriggerEvent(id);
  }
}

void HudMgr::ClearHudEntry() {
  std::vector<std::string> ids;
  // Takes the whole list away first and reports only at the end, so a listener that adds texts
  // meets lists in order.
  std::shared_ptr<HudEntry> cur = std::move(active_hud_list);
  while (cur) {
    // Saved before DelHud, which reuses next to link the entry into the pool.
    std::shared_ptr<HudEntry> next = std::move(cur->next);
    cur->is_finish = true;
    ids.push_back(cur->id);
    DelHud(cur);
    cur = std::move(next);
  }
  Report(ids);
}

void HudMgr::ClearAll() {
  const auto keep = weak_from_this().lock();  // the reports may destroy this manager
  // Entries go first, because their quads are taken out of meshes that ReleaseMesh destroys.
  ClearHudEntry();
  ReleaseMesh();
}

void HudMgr::ReleaseMesh() {
  for (const auto& m : all_mesh_list) m->Release();
  all_mesh_list.clear();
  active_mesh_list.clear();
}

void HudMgr::SetSortingOrder(int order) {
  if (order == sorting_order) return;
  sorting_order = order;
  // Idle meshes are included, as they may be put to use again without another Init.
  for (const auto& m : all_mesh_list) {
    if (engine::MeshRenderer* mr = m->renderer()) mr->SetSortingOrder(order);
  }
}

void HudMgr::UpdateSetting() {
  for (const auto& m : all_mesh_list) m->UpdateSetting();
}

void HudMgr::UpdateRender() {
  // Walks backwards, so that erasing position i does not shift the meshes still to be visited.
  for (size_t i = active_mesh_list.size(); i-- > 0;) {
    // Held: UpdateMesh must not see its mesh freed under it should a list change.
    const std::shared_ptr<HudMesh> m = active_mesh_list[i];
    // Runs before the test for emptiness: a mesh that lost its last text must be cleared once, or
    // that text would stay in the picture.
    m->UpdateMesh();
    if (m->vertexs.empty()) active_mesh_list.erase(active_mesh_list.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void HudMgr::RenderTo(engine::CommandBuffer* cmd_buffer) const {
  if (!cmd_buffer) return;
  for (const auto& m : active_mesh_list) {
    if (m->mesh) cmd_buffer->DrawMesh(m->mesh, engine::Matrix4x4::identity, m->material);
  }
}

void HudMgr::LateUpdate() {
  std::vector<std::string> ids;
  ids.swap(ended_);  // the list of the last frame, for its capacity
  ids.clear();
  std::shared_ptr<HudEntry> prev;
  std::shared_ptr<HudEntry> cur = active_hud_list;
  while (cur) {
    std::shared_ptr<HudEntry> next = cur->next;
    if (cur->UpdateHudEntry()) {
      // Set before the entry is pooled, so that a holder's SetText no longer has an effect.
      cur->is_finish = true;
      if (prev) {
        // For A, B, C with B ended, A is linked to C and prev stays at A. Without a prev, the head
        // itself moves on.
        prev->next = next;
      } else {
        active_hud_list = next;
      }
      ids.push_back(cur->id);
      DelHud(cur);
    } else {
      prev = cur;
    }
    cur = std::move(next);
  }
  // Reported after the walk, so listeners may add or clear texts without disturbing the links in
  // use above.
  if (!ids.empty()) {
    const auto keep = weak_from_this().lock();
    Report(ids);
    // keep only holds the memory. If a listener destroyed the manager, there is nothing left to
    // render.
    if (IsDestroyed()) return;
  }
  ended_.swap(ids);
  UpdateRender();
}

// Texts still showing are reported as ended here too, through ClearHudEntry.
void HudMgr::OnDestroy() { ClearAll(); }

// ---- the shader's picture -----------------------------------------------------------------------------

namespace {

// A baked curve read at a normalised age: linear between the samples at i / (n - 1).
template <class T>
T CurveAt(const std::vector<T>& samples, float age, T fallback) {
  if (samples.empty()) return fallback;
  // With five samples and age 0.6, at is 2.4, so the result is 0.6 of sample 2 plus 0.4 of sample
  // 3. The age must lie in 0 to 1; at 1 both indices are the last sample.
  const float at = age * float(samples.size() - 1);
  const size_t i = std::min(size_t(at), samples.size() - 1), j = std::min(i + 1, samples.size() - 1);
  const float f = at - float(i);
  return samples[i] * (1 - f) + samples[j] * f;
}

void DrawHudAnim(const engine::DrawInput& in) {
  if (!in.material || !in.positions || !in.normals || !in.uvs2) return;
  const engine::Material& m = *in.material;
  const std::vector<Vector4> pos = m.GetVectorArray("curve_pos");
  const std::vector<float> alpha = m.GetFloatArray("curve_alpha");
  const float life = m.GetFloat("curve_time");
  const float now = engine::Time::timeSinceLevelLoad();
  const std::vector<Vector3>& anchors = *in.positions;
  const size_t n = std::min({anchors.size(), in.normals->size(), in.uvs2->size()});
  std::vector<Vector3> placed(n);
  std::vector<engine::Color> colours(n);
  for (size_t i = 0; i < n; ++i) {
    const float spawn = (*in.uvs2)[i].y;
    // Spawned at 10 with a life of 2, a text has age 0.25 at 10.5. Without a positive life it
    // takes its final look.
    float age = life > 0 ? (now - spawn) / life : 1.0f;
    // Tested before clamping, because clamp would let a NaN through.
    age = std::isfinite(age) ? std::clamp(age, 0.0f, 1.0f) : 1.0f;
    // Without baked curves the fallback means no offset and scale 1, so the text stands still at
    // its anchor.
    const Vector4 p = CurveAt(pos, age, Vector4(0, 0, 0, 1));
    const Vector3& corner = (*in.normals)[i];
    placed[i] = anchors[i] + Vector3(corner.x * p.w + p.x, corner.y * p.w + p.y, 0);
    colours[i] = engine::Color(1, 1, 1, CurveAt(alpha, age, 1.0f));
  }
  engine::DrawInput moved = in;
  // Points at local vectors, which must live until the draw call below returns.
  moved.positions = &placed;
  moved.colors = &colours;
  const std::shared_ptr<engine::Texture> atlas = m.GetTexture("_MainTex");
  const engine::Sampler tex = engine::Sampler::Of(atlas.get());
  const Vector2 scale = m.GetTextureScale("_MainTex"), offset = m.GetTextureOffset("_MainTex");
  engine::Blend blend;
  blend.mode = engine::Blend::Mode::Alpha;
  engine::DrawMeshTriangles(moved, engine::Placement::Matrices, engine::MaterialBlend(m, blend),
                            [&](float u, float v, const engine::Color& c) {
                              const engine::Color t =
                                  tex.Sample(u * scale.x + offset.x, v * scale.y + offset.y);
                              // The atlas supplies coverage through its alpha only; the colour
                              // comes from the vertices, which are white here.
                              return engine::Color(c.r, c.g, c.b, t.a * c.a);
                            });
}

}  // namespace

void HudMgr::RegisterShaderBehaviour() {
  engine::ShaderBehaviours::Register(kShaderName, 0, DrawHudAnim);
}
