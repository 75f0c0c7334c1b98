/*
 * Feeds a mesh to the interface's vertex builder, either directly or through a tinted and remapped
 * copy kept in a reference-counted record. The setters only mark the geometry dirty.
 * OnPopulateMesh does the work: it first brings the held record in line with the current mesh,
 * then chooses between source and copy. Disabling, destroying and destructing all end in Release,
 * which therefore has to bear repeated calls.
 */
#include "ui/ui_mesh_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/application.h"
#include "engine/gui/layout.h"
#include "engine/render/texture_2d.h"

using engine::Color;
using engine::Color32;
using engine::Mesh;
using engine::Vector2;

namespace {

// The comparison is exact and includes alpha, so a half-transparent white counts as a tint.
bool IsWhite(const Color& c) { return c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f; }

bool IsFullRect(const engine::Rect& r) { return r == engine::Rect(0, 0, 1, 1); }

// truncate(tint * channel), kept within a byte for tints above 1 (or below 0).
uint8_t Tinted(float tint, uint8_t channel) {
  const float v = std::trunc(tint * static_cast<float>(channel));
  // Clamped before the cast, since converting a float outside the byte's range is undefined; the
  // negated test also turns NaN into 0. A tint of 0.5 on channel 255 gives 127.5, stored as 127.
  if (!(v > 0.0f)) return 0;
  return v >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(v);
}

}  // namespace

// The key is a bare address, but each record also owns its source mesh, so that address cannot
// pass to another mesh while the entry exists.
std::unordered_map<const Mesh*, std::shared_ptr<MeshInfo>>& UIMeshRenderer::mesh_info_dict() {
  // Never freed: renderers destroyed during shutdown still give their references back to it.
  static auto* dict = new std::unordered_map<const Mesh*, std::shared_ptr<MeshInfo>>();
  return *dict;
}

std::shared_ptr<MeshInfo> UIMeshRenderer::FindMeshInfo(const Mesh* mesh) {
  auto& dict = mesh_info_dict();
  // Uses find, as the index operator would add an empty entry for an unknown mesh.
  const auto it = dict.find(mesh);
  return it == dict.end() ? nullptr : it->second;
}

std::shared_ptr<MeshInfo> UIMeshRenderer::_GetMeshInfo(const std::shared_ptr<Mesh>& mesh) {
  // The index operator inserts a null pointer for a new mesh, and the reference lets the new
  // record be stored straight into that slot.
  std::shared_ptr<MeshInfo>& info = mesh_info_dict()[mesh.get()];
  if (!info) {
    info = std::make_shared<MeshInfo>();
    info->mesh = mesh;
  }
  info->ref_count += 1;
  return info;
}

void UIMeshRenderer::_ReleaseMeshInfo(const std::shared_ptr<MeshInfo>& info) {
  if (!info) return;
  info->ref_count -= 1;
  if (info->ref_count > 0) return;
  if (info->mod_mesh) {
    if (engine::Application::isPlaying()) {
      engine::Object::Destroy(info->mod_mesh.get());
    } else {
      engine::Object::DestroyImmediate(info->mod_mesh.get());
    }
    info->mod_mesh.reset();
  }
  info->uv.clear();
  info->color.clear();
  auto& dict = mesh_info_dict();
  const auto it = dict.find(info->mesh.get());
  // Erases the entry only if it is this very record. The caller's own pointer still keeps the
  // record alive here, and the caller must reset it afterwards so that the reference is not given
  // back twice.
  if (it != dict.end() && it->second == info) dict.erase(it);
}

UIMeshRenderer::~UIMeshRenderer() { Release(); }

// After the first call the record is null, so a further call changes nothing. A renderer that is
// enabled again takes a new reference at its next geometry build.
void UIMeshRenderer::Release() {
  _ReleaseMeshInfo(mesh_info);
  mesh_info.reset();
  shown_mesh_.reset();
}

void UIMeshRenderer::SetMesh(std::shared_ptr<Mesh> mesh) {
  // Compares pointers, so editing the contents of the same mesh does not trigger a rebuild. After
  // a real change the old record stays held until the next OnPopulateMesh.
  if (mesh == m_Mesh) return;
  m_Mesh = std::move(mesh);
  SetVerticesDirty();
}

void UIMeshRenderer::SetUVRect(const engine::Rect& r) {
  if (r == m_UVRect) return;
  m_UVRect = r;
  SetVerticesDirty();
}

std::shared_ptr<engine::Texture> UIMeshRenderer::OwnTexture() const {
  if (m_Texture) return m_Texture;
  return whiteTexture();
}

void UIMeshRenderer::OnDisable() {
  engine::MaskableGraphic::OnDisable();
  Release();
}

void UIMeshRenderer::OnDestroy() {
  engine::MaskableGraphic::OnDestroy();
  Release();
}

void UIMeshRenderer::OnRectTransformDimensionsChange() {
  // The mesh keeps its own coordinates: only the layout hears of a new size.
  if (isActiveAndEnabled() && !engine::LayoutRebuilder::isRebuilding()) SetLayoutDirty();
}

void UIMeshRenderer::_InitMeshInfo() {
  const Mesh* current = mesh_info ? mesh_info->mesh.get() : nullptr;
  // Stops repeated rebuilds of an unchanged mesh from raising the count each time; it also covers
  // having neither a mesh nor a record.
  if (m_Mesh.get() == current) return;
  _ReleaseMeshInfo(mesh_info);
  mesh_info.reset();
  if (m_Mesh) mesh_info = _GetMeshInfo(m_Mesh);
}

void UIMeshRenderer::OnPopulateMesh(engine::VertexHelper& vh) {
  vh.Clear();
  _InitMeshInfo();
  if (!mesh_info) {
    shown_mesh_.reset();
    return;
  }
  const Color tint = color();
  const bool white = IsWhite(tint);
  const bool full = IsFullRect(m_UVRect);
  MeshInfo& info = *mesh_info;
  if (white && full) {
    shown_mesh_ = info.mesh;
    FillFromMesh(*info.mesh, vh);
    return;
  }
  // The source's coordinates and colours are cached once per record. Each rebuild computes from
  // these originals and not from the previous result, so tints and remaps never compound, and
  // later edits to the source do not reach an existing copy.
  if (!info.mod_mesh) {
    const Mesh& src = *info.mesh;
    auto copy = std::make_shared<Mesh>();
    copy->SetName(src.name());
    copy->SetVertices(src.vertices());
    if (src.subMeshCount() > 0) {
      copy->SetTriangles(src.GetTriangles(0), 0);
      copy->SetTopology(0, src.GetTopology(0));
    }
    info.uv = src.uv();
    info.color.clear();
    for (const Color& c : src.colors()) info.color.emplace_back(c);
    info.mod_uv.assign(info.uv.size(), Vector2());
    info.mod_color.clear();
    info.mod_mesh = std::move(copy);
  }
  // Colours: one per vertex, so a tint shows also on a mesh without texture coordinates.
  const size_t n = static_cast<size_t>(info.mod_mesh->vertexCount());
  std::vector<Color> colors;
  // White with a partial rectangle still goes through the copy, so the source's colours are put
  // back over any tint another renderer left there.
  if (white) {
    for (const Color32& c : info.color) colors.emplace_back(c);
  } else if (info.color.empty()) {
    info.mod_color.assign(n, Color32(tint));
  } else {
    info.mod_color.resize(info.color.size());
    for (size_t i = 0; i < info.color.size(); ++i) {
      const Color32 s = info.color[i];
      info.mod_color[i] = Color32(Tinted(tint.r, s.r), Tinted(tint.g, s.g), Tinted(tint.b, s.b), Tinted(tint.a, s.a));
    }
  }
  if (!white) {
    for (const Color32& c : info.mod_color) colors.emplace_back(c);
  }
  if (full) {
    info.mod_uv = info.uv;
  } else {
    info.mod_uv.resize(info.uv.size());
    for (size_t i = 0; i < info.uv.size(); ++i) {
      // With a rectangle of x 0.5 and width 0.5, a u of 0.5 becomes 0.5 * 0.5 + 0.5 = 0.75.
      info.mod_uv[i] = Vector2(info.uv[i].x * m_UVRect.width + m_UVRect.x, info.uv[i].y * m_UVRect.height + m_UVRect.y);
    }
  }
  info.mod_mesh->SetColors(std::move(colors));
  info.mod_mesh->SetUVs(info.mod_uv);
  shown_mesh_ = info.mod_mesh;
  FillFromMesh(*info.mod_mesh, vh);
}
