#include "ui/ui_guide_mask.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "assets/shader_mgr.h"
#include "engine/core/application.h"
#include "engine/core/debug.h"
#include "engine/gui/canvas.h"
#include "engine/gui/rect_transform_utility.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/matrix4x4.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/material.h"
#include "engine/render/render_texture.h"
#include "host/game_event_mgr.h"

using engine::Color;
using engine::RectTransformUtility;
using engine::Vector2;
using engine::Vector3;

const std::array<Vector3, 4> UIGuideMask::mask_panel_vertex = {Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 1, 0),
                                                                 Vector3(1, 0, 0)};

namespace {

void Raise(int tag, engine::GameObject* target, int evt_type) {
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_UIGuideMask, int32_t(tag),
                                             {EventObject(target), int32_t(evt_type)});
}

void DrawQuad(const std::array<Vector3, 4>& corners, const Color& c) {
  engine::GL::Begin(engine::GL::QUADS);
  for (const Vector3& p : corners) {
    engine::GL::Color(c);
    engine::GL::Vertex(p);
  }
  engine::GL::End();
}

void DropTrigger(const UIGuideMask::MaskItem& item) {
  if (engine::EventTrigger* t = item.event_trigger.Get()) {
    // The trigger goes at the end of the frame; a pointer event before that must not report any more.
    t->triggers().Clear();
    engine::Object::Destroy(t);
  }
}

}  // namespace

const engine::Camera* UIGuideMask::CanvasCamera() const {
  engine::Canvas* c = canvas();
  engine::Canvas* root = c ? c->rootCanvas() : nullptr;
  if (!root || root->renderMode() == engine::RenderMode::ScreenSpaceOverlay) return nullptr;
  return root->worldCamera();
}

void UIGuideMask::AddMaskGo(engine::GameObject* ui_go, engine::Camera* render_camera, int evt_type) {
  if (!ui_go || ui_go->IsDestroyed()) {
    engine::Debug::LogError("UIGuideMask.AddMaskGo: no object to mask");
    return;
  }
  engine::Canvas* c = canvas();
  const engine::Canvas* root = c ? c->rootCanvas() : nullptr;
  if (root) {
    const engine::RenderMode mode = root->renderMode();
    if ((!render_camera && mode == engine::RenderMode::ScreenSpaceCamera) ||
        (render_camera && mode == engine::RenderMode::ScreenSpaceOverlay)) {
      engine::Debug::LogError("UIGo And MaskPanel Render Mode Different-->Can't Mask");
      return;
    }
  }
  RemoveMaskGo(ui_go);
  MaskItem item;
  item.target = ui_go;
  item.rect_cmp = ui_go->GetComponent<engine::RectTransform>();
  item.camera = render_camera;
  item.event_trigger = ui_go->AddComponent<engine::EventTrigger>();
  item.event_type = evt_type;
  mask_item_list_.push_back(item);
  AddEventListener(mask_item_list_.back(), evt_type);
  UpdateMaskImageTex();
}

void UIGuideMask::AddEventListener(MaskItem& item, int evt_type) {
  engine::EventTriggerType kind;
  switch (evt_type) {
    case kClickEvent: kind = engine::EventTriggerType::PointerClick; break;
    case kDragEvent: kind = engine::EventTriggerType::BeginDrag; break;
    case kPressEvent: kind = engine::EventTriggerType::PointerDown; break;
    default:
      engine::Debug::LogError("UIGuideMask Can't find event type-->" + std::to_string(evt_type));
      return;
  }
  engine::EventTrigger* trigger = item.event_trigger.Get();
  if (!trigger) return;
  auto entry = std::make_shared<engine::EventTrigger::Entry>();
  entry->eventID = kind;
  const int tag = gameObject()->GetInstanceID();
  engine::Ref<engine::GameObject> target = item.target;
  entry->callback.Add([tag, target, evt_type](engine::PointerEventData&) {
    if (engine::GameObject* go = target.Get()) Raise(tag, go, evt_type);
  });
  trigger->triggers().Clear();
  trigger->triggers().Add(std::move(entry));
}

void UIGuideMask::OnTargetEvent(engine::GameObject* target, int evt_type) {
  if (!target) return;
  for (const MaskItem& item : mask_item_list_)
    if (item.target.Get() == target && item.event_type == evt_type && evt_type >= kClickEvent && evt_type <= kPressEvent) {
      Raise(gameObject()->GetInstanceID(), target, evt_type);
      return;
    }
}

void UIGuideMask::RemoveMaskGo(engine::GameObject* ui_go) {
  if (!ui_go) return;
  const auto it = std::find_if(mask_item_list_.begin(), mask_item_list_.end(),
                               [&](const MaskItem& item) { return item.target.Get() == ui_go; });
  if (it == mask_item_list_.end()) return;
  DropTrigger(*it);
  mask_item_list_.erase(it);
  UpdateMaskImageTex();
}

void UIGuideMask::RemoveAllMaskGo() {
  for (const MaskItem& item : mask_item_list_) DropTrigger(item);
  mask_item_list_.clear();
}

void UIGuideMask::SetIsShowGraphic(bool show) {
  if (show != m_is_show_grphic) SetVerticesDirty();  // the drawing colour follows the flag
  m_is_show_grphic = show;
  CheckTexture();
}

void UIGuideMask::CheckTexture() {
  if (!engine::Application::isPlaying() || !isActiveAndEnabled()) return;
  if (m_is_show_grphic && !cur_image_tex_) {
    if (!mask_mat_) {
      std::shared_ptr<engine::Shader> shader = ShaderMgr::FindShader(kShaderName);
      if (!shader)
        engine::Debug::LogError(std::string("UIGuideMask: no shader \"") + kShaderName + "\"; the picture is not painted");
      mask_mat_ = std::make_shared<engine::Material>(std::move(shader));
    }
    const engine::RectTransform* rt = rectTransform();
    const engine::Rect r = rt ? rt->rect() : engine::Rect();
    // A rectangle under two units still gets one pixel; a NaN or a huge one gets none.
    const float w = std::max(1.0f, std::floor(r.width * 0.5f)), h = std::max(1.0f, std::floor(r.height * 0.5f));
    if (!(w <= float(engine::RenderTexture::kMaxSize) && h <= float(engine::RenderTexture::kMaxSize))) {
      engine::Debug::LogError("UIGuideMask: a rectangle of " + std::to_string(r.width) + " x " + std::to_string(r.height) +
                              " makes no picture");
      return;
    }
    auto tex = std::make_shared<engine::RenderTexture>(int(w), int(h), 0, engine::RenderTextureFormat::ARGB32,
                                                       engine::RenderTextureReadWrite::sRGB);
    tex->SetName("UIGuideMask");
    tex->SetFilterMode(engine::FilterMode::Bilinear);
    tex->SetUseMipMap(false);
    tex->SetAutoGenerateMips(false);
    if (!tex->Create()) return;  // logged by the texture
    cur_image_tex_ = std::move(tex);
    UpdateMaskImageTex();
    SetMaterialDirty();
  } else if (!m_is_show_grphic && cur_image_tex_) {
    ReleaseTexture();
    SetMaterialDirty();
  }
}

void UIGuideMask::ReleaseTexture() {
  if (!cur_image_tex_) return;
  cur_image_tex_->Release();
  engine::Object::Destroy(cur_image_tex_.get());
  cur_image_tex_.reset();
}

void UIGuideMask::SetMaskColor(const Color& c) {
  SetColor(c);
  UpdateMaskImageTex();
}

void UIGuideMask::UpdateMaskImageTex() {
  if (!cur_image_tex_ || !mask_mat_) return;
  const engine::RectTransform* rt = rectTransform();
  if (!rt) return;
  const engine::Rect r = rt->rect();
  const Vector2 pivot = rt->pivot();
  const bool srgb_before = engine::GL::sRGBWrite();
  const std::shared_ptr<engine::RenderTexture> target_before = engine::RenderTexture::active();
  engine::GL::SetSRGBWrite(true);
  engine::RenderTexture::SetActive(cur_image_tex_);
  engine::GL::PushMatrix();
  engine::GL::LoadOrtho();
  engine::GL::LoadIdentity();
  mask_mat_->SetPass(0);
  DrawQuad(mask_panel_vertex, color());
  if (!mask_item_list_.empty() && r.width != 0 && r.height != 0) {
    // The rectangle's local coordinates onto 0..1.
    engine::GL::SetModelview(engine::Matrix4x4::TRS(Vector3(pivot.x, pivot.y, 0), engine::Quaternion::identity,
                                                    Vector3(1 / r.width, 1 / r.height, 1)));
    const engine::Camera* canvas_camera = CanvasCamera();
    for (const MaskItem& item : mask_item_list_) {
      const engine::RectTransform* hole = item.rect_cmp.Get();
      if (!hole || !item.target.Get()) continue;
      const std::array<Vector3, 4> world = hole->GetWorldCorners();
      for (size_t i = 0; i < 4; ++i) {
        const Vector2 screen = RectTransformUtility::WorldToScreenPoint(item.camera.Get(), world[i]);
        Vector2 local;
        RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screen, canvas_camera, &local);
        item_four_corner[i] = Vector3(local.x, local.y, 0);
      }
      DrawQuad(item_four_corner, Color(0, 0, 0, 0));
    }
  }
  engine::GL::PopMatrix();
  engine::RenderTexture::SetActive(target_before);
  engine::GL::SetSRGBWrite(srgb_before);
}

bool UIGuideMask::Raycast(Vector2 screen_pos, const engine::Camera* eventCamera) const {
  if (!isActiveAndEnabled()) return false;
  for (const MaskItem& item : mask_item_list_) {
    const engine::RectTransform* hole = item.rect_cmp.Get();
    if (hole && item.target.Get() && RectTransformUtility::RectangleContainsScreenPoint(hole, screen_pos, eventCamera))
      return false;
  }
  return true;
}

void UIGuideMask::OnDisable() {
  ReleaseTexture();
  RemoveAllMaskGo();
  engine::Graphic::OnDisable();
}

void UIGuideMask::OnPopulateMesh(engine::VertexHelper& vh) {
  engine::Graphic::OnPopulateMesh(vh);
  const engine::Color32 c = m_is_show_grphic ? engine::Color32(255, 255, 255, 255) : engine::Color32(0, 0, 0, 0);
  for (engine::UIVertex& v : vh.editVertices()) v.color = c;
  UpdateMaskImageTex();
}

std::shared_ptr<engine::Texture> UIGuideMask::OwnTexture() const {
  if (cur_image_tex_) return cur_image_tex_;
  return engine::Graphic::OwnTexture();
}
