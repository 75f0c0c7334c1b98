#pragma once
// UIMeshRenderer: an interface graphic that shows a mesh asset in its own coordinates (the rect's size
// does not stretch it), tinted by the graphic's colour, its first texture coordinates remapped into
// m_UVRect (u * width + x, v * height + y).
//
//   auto* r = go->AddComponent<UIMeshRenderer>();
//   r->SetMesh(mesh);                 // takes mesh's shared record (ref_count + 1)
//   r->SetColor(red);                 // now shows the record's tinted copy
//
// Sharing: every renderer of one mesh holds the same MeshInfo, found in a process-wide map by the mesh.
// White with the full rectangle (0, 0, 1, 1) shows the source mesh itself, no copy. Otherwise the
// record's one dynamic copy (made on first need: the source's vertices, its first sub-mesh's indices)
// gets the tinted colours and remapped coordinates, so renderers of one mesh with different tints share
// it and the last rebuild wins. Disabling a renderer, or giving it another mesh, gives its reference
// back; the last one destroys the copy (at once outside play, at the end of the frame in play) and the
// record leaves the map.
//
// Colours: white keeps the source's (none when it has none); a tint over a mesh without colours gives
// every vertex the tint as 8-bit RGBA; otherwise each 8-bit channel is truncate(tint * source channel).
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/gui/graphic.h"
#include "engine/math/color.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/render/mesh.h"

// What every renderer of one mesh shares.
struct MeshInfo {
  std::shared_ptr<engine::Mesh> mesh;  // the source
  int ref_count = 0;
  std::vector<engine::Vector2> uv;         // the source's first texture coordinates
  std::vector<engine::Vector2> mod_uv;     // remapped, as long as uv
  std::vector<engine::Color32> color;      // the source's colours, empty when it has none
  std::vector<engine::Color32> mod_color;  // tinted, one per texture coordinate
  std::shared_ptr<engine::Mesh> mod_mesh;  // the shared dynamic copy, made on first need
};

class UIMeshRenderer : public engine::MaskableGraphic {
 public:
  UIMeshRenderer() = default;
  // A copy keeps the designer values and takes its own reference when it first builds.
  UIMeshRenderer(const UIMeshRenderer& other)
      : engine::MaskableGraphic(other), m_Mesh(other.m_Mesh), m_Texture(other.m_Texture), m_UVRect(other.m_UVRect) {}
  ~UIMeshRenderer() override;

  // Designer values.
  std::shared_ptr<engine::Mesh> m_Mesh;
  std::shared_ptr<engine::Texture> m_Texture;
  engine::Rect m_UVRect{0, 0, 1, 1};

  const std::shared_ptr<engine::Mesh>& mesh() const { return m_Mesh; }
  // Both mark the geometry dirty only when the value changes.
  void SetMesh(std::shared_ptr<engine::Mesh> mesh);
  const engine::Rect& uvRect() const { return m_UVRect; }
  void SetUVRect(const engine::Rect& r);

  // The record this renderer holds (null when it holds none).
  const std::shared_ptr<MeshInfo>& meshInfo() const { return mesh_info; }
  // What the last geometry update showed: the source, the record's copy, or null.
  const std::shared_ptr<engine::Mesh>& shownMesh() const { return shown_mesh_; }
  // The record of a mesh while some renderer holds it, else null.
  static std::shared_ptr<MeshInfo> FindMeshInfo(const engine::Mesh* mesh);

  void OnDisable() override;
  void OnDestroy() override;
  void OnRectTransformDimensionsChange() override;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  std::shared_ptr<engine::Texture> OwnTexture() const override;

 private:
  void _InitMeshInfo();
  static std::shared_ptr<MeshInfo> _GetMeshInfo(const std::shared_ptr<engine::Mesh>& mesh);
  static void _ReleaseMeshInfo(const std::shared_ptr<MeshInfo>& info);
  static std::unordered_map<const engine::Mesh*, std::shared_ptr<MeshInfo>>& mesh_info_dict();
  void Release();

  std::shared_ptr<MeshInfo> mesh_info;
  std::shared_ptr<engine::Mesh> shown_mesh_;
};
