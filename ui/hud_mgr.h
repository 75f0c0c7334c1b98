#pragma once
// Floating texts drawn in batches: every text of one hud type is a row of glyph quads in one mesh, and
// the shader "Game/UI/UIHudAnim" moves, scales and fades them from the text's spawn time and curves baked
// once per type. The program only adds and removes quads; nothing is touched per frame for motion.
//
//   HudMgr* mgr = canvas_child->AddComponent<HudMgr>();         // hud types from its object template
//   mgr->AddHud("hit_1", "damage", u"128", unit_pos, 0);      // null: unknown type or behind the camera
//   // ... after total_time of the type, event_trigger->TriggerEvent("hit_1")
//
// What a mesh holds per vertex: position = the text's anchor (a local point of the type's mesh object),
// normal = the glyph corner's offset from the text's centre in font pixels (z 0), UV 0 = the glyph's
// atlas coordinates, UV 1 = (dir, spawn time in seconds since the scene was loaded). Per type the
// renderer's property block holds "curve_pos" (32 vectors: offset x, offset y, 0, scale at t = i / 31),
// "curve_alpha" (32 floats) and "curve_time" (the life). Fonts carry no material: the type's material takes
// the font's atlas as its main texture, offset (0, 0), scale (1, 1).
//
// The rasteriser draws that shader as RegisterShaderBehaviour says: at age a = clamp01((now - spawn) /
// curve_time), with the curves read linearly between their 32 samples, a corner lies at anchor + normal
// x curve_pos.w + curve_pos.xy, and the atlas is drawn white with its alpha times curve_alpha, blended
// over what is there. "now" is the time since the scene was loaded when the picture is drawn. A game that
// ships no shader of that name gets the same drawing (the material then holds a shader of that name that
// is the type's own). On a screen-overlay canvas the canvas draws the meshes (canvas_draw.cpp); on a
// camera canvas its camera draws them, as the scene's renderers.
//
// Pools: HudEntry objects return to their manager's free list and are reused; glyph quads (HudVertex) come
// from one free list shared by every manager and live as long as the process. Scripts holding an entry keep
// it alive (shared ownership); an entry dropped while it still owns quads gives them back.
//
// End reports: an ended text (its age reached the type's total_time, or ClearHudEntry/ClearAll) calls
// event_trigger->TriggerEvent(id). Reports go out after the lists are consistent again, so a listener may
// add texts, clear or destroy the manager.
//
// Main thread only.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/gui/canvas.h"
#include "engine/gui/font.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "ui/custom_event_trigger.h"

class HudEntry;
class HudMesh;
class HudMgr;

// One hud type, as the designer sets it in the manager's template.
struct HudSetting {
  static constexpr int kCurveSamples = 32;

  std::string name;
  std::string hud_type;
  std::shared_ptr<engine::Font> font;
  float total_time = 1;
  engine::Vector2 offset{1, 1};
  float scale = 1;
  engine::AnimationCurve offset_x_curve, offset_y_curve, scale_curve, alpha_curve;
};

// One glyph quad. The corner names follow the original layout (see InitChar); _FillVertex emits them as
// bottom right, top right, top left, bottom left.
class HudVertex {
 public:
  HudVertex* next = nullptr;
  engine::Vector2 offset_ru, offset_rd, offset_lu, offset_ld;
  engine::Vector2 uv_ru, uv_rd, uv_lu, uv_ld;
  int height = 0;
  HudEntry* hud_entry = nullptr;

  static HudVertex* inactive_vertex_list;
  // Pops the shared free list or makes a new quad (never freed: the pool lives as long as the process).
  static HudVertex* GetVertex();
  static void ReleaseVertex(HudVertex* node);
  // The quad of a glyph at pen position offset_x (font pixels, y up from the baseline).
  void InitChar(const engine::CharacterInfo& char_info, float offset_x);
};

// One floating text.
class HudEntry {
 public:
  HudEntry() = default;
  HudEntry(const HudEntry&) = delete;
  HudEntry& operator=(const HudEntry&) = delete;
  // Gives back the quads it still owns.
  ~HudEntry();

  void Init(const std::string& id, const std::u16string& text, std::shared_ptr<HudSetting> setting,
            std::shared_ptr<HudMesh> hud_mesh, engine::Vector3 world_pos, float dir);
  // Replaces the quads with the glyphs of `text` (one per UTF-16 unit the font has); nothing once finished.
  void SetText(const std::u16string& text);
  // Adds the frame's scaled step to the age; true once the age reached the type's total_time.
  bool UpdateHudEntry();
  // Takes the quads out of the mesh and back to the shared free list; sizes 0.
  void ReleaseVertex();
  void Reset();

  std::shared_ptr<HudEntry> next;
  std::string id;
  float total_time = 0;  // age so far, seconds
  int total_width = 0;
  int total_height = 0;
  std::string hud_type;
  std::shared_ptr<HudSetting> setting;
  std::shared_ptr<HudMesh> hud_mesh;
  float time = 0;  // spawn time, seconds since the scene was loaded
  float dir = 0;
  engine::Vector3 world_pos;
  std::vector<HudVertex*> hud_vertex_list;
  bool is_finish = false;

 private:
  void AddVertex(char16_t c);
  void MakeCenter();
};

// The batch of one hud type: its mesh, material and drawing object.
class HudMesh {
 public:
  HudMesh() = default;
  HudMesh(const HudMesh&) = delete;
  HudMesh& operator=(const HudMesh&) = delete;

  void Init(std::shared_ptr<HudSetting> setting, engine::GameObject* parent_go, HudMgr* hud_mgr);
  // Copies the atlas again and bakes the curves again into the renderer's property block.
  void UpdateSetting();
  void AddVertexs(const std::vector<HudVertex*>& vs);
  // Removes the run of quads that starts with vs' first one (nothing when it is not in the mesh).
  void DelVertexs(const std::vector<HudVertex*>& vs);
  void UpdateVertexs(const std::vector<HudVertex*>&) { is_update = true; }
  void UpdateMesh();
  // Destroys the mesh, material and object and empties the lists.
  void Release();
  engine::MeshRenderer* renderer() const;

  engine::Ref<HudMgr> hud_mgr;
  std::shared_ptr<HudSetting> setting;
  std::shared_ptr<HudSetting> hud_setting;
  std::shared_ptr<engine::Mesh> mesh;
  std::shared_ptr<engine::Material> material;
  engine::Ref<engine::GameObject> mesh_go;
  std::vector<HudVertex*> vertexs;
  std::vector<engine::Vector3> verts;
  std::vector<engine::Vector2> uvs, uv2s;
  std::vector<engine::Vector3> offsets;
  std::vector<int> indices;
  bool is_dirty = false;
  bool is_update = false;

  void _FillVertex();
  void _AdjustIndexs();

 private:
  void CopyFontTexture();
  engine::MaterialPropertyBlock BakeCurves(engine::MaterialPropertyBlock block) const;
};

class HudMgr : public engine::Behaviour {
 public:
  static constexpr const char* kShaderName = "Game/UI/UIHudAnim";
  // How the rasteriser draws kShaderName (pass 0); from the folder's registration.
  static void RegisterShaderBehaviour();

  HudMgr() = default;
  HudMgr(const HudMgr& other);
  ~HudMgr() override;

  // pos: a world point; dir: passed to the shader per text. Null for an unknown type (logged) or a point
  // the main camera does not see in front of it.
  std::shared_ptr<HudEntry> AddHud(const std::string& id, const std::string& hud_type, const std::u16string& text,
                                   engine::Vector3 pos, float dir);
  void ClearHudEntry();
  void ClearAll();
  void ReleaseMesh();
  void SetSortingOrder(int order);
  void UpdateSetting();
  std::shared_ptr<HudSetting> GetHudSetting(const std::string& hud_type) const;
  std::shared_ptr<HudMesh> GetHudMesh(const std::shared_ptr<HudSetting>& hud_setting);
  void UpdateRender();
  // One draw per active type: its mesh, the identity matrix and its material (no property block).
  void RenderTo(engine::CommandBuffer* cmd_buffer) const;
  bool CheckInScreen(engine::Vector3 pos, engine::Vector3* screen_pos) const;
  engine::Vector3 GetUIPos(engine::Vector3 screen_pos, engine::GameObject* mesh_go);
  void OnBeforeSerialize() {}
  // Rebuilds hud_setting_dict from the list; a later type of the same name replaces an earlier one.
  void OnAfterDeserialize();
  // The list and its dictionary together (what templates and scripts write).
  void SetHudSettingList(std::vector<std::shared_ptr<HudSetting>> list);

  void LateUpdate() override;
  void OnDestroy() override;

  engine::Ref<CustomEventTrigger> event_trigger;
  std::vector<std::shared_ptr<HudSetting>> hud_setting_list;
  std::map<std::string, std::shared_ptr<HudSetting>> hud_setting_dict;
  std::shared_ptr<HudEntry> active_hud_list;
  std::shared_ptr<HudEntry> inactive_hud_list;
  engine::Ref<engine::Camera> ui_camera;
  int sorting_order = 0;
  std::vector<std::shared_ptr<HudMesh>> all_mesh_list;
  std::vector<std::shared_ptr<HudMesh>> active_mesh_list;

  engine::Camera* GetUICamera();
  // Releases the entry's quads and puts it on the free list; its id is reported by the caller.
  void DelHud(const std::shared_ptr<HudEntry>& entry);
  std::shared_ptr<HudEntry> GetHudEntry();
  void ReleaseHudEntry(const std::shared_ptr<HudEntry>& entry);

 private:
  void Report(const std::vector<std::string>& ids);
  // Unlinks a chain without recursing through its links.
  static void DropChain(std::shared_ptr<HudEntry>& head);
  std::vector<std::string> ended_;  // reused between frames
  engine::Ref<engine::Canvas> root_canvas_;
};
