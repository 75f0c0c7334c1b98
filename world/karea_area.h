#pragma once
// World areas and the members that move through them.
//
// KAREA_Area: a world box placed by the designers, with eight neighbour links (kept symmetric by the
// setters), sub-boxes (AreaRegion) that name the areas to load while a member is inside, and optionally a
// chunk on the same object (karea_chunk.h) whose scene holds the area's content. Enabled areas sit in
// AllAreas() in the order they were enabled.
//
// KAREA_DynamicMember: after all frame updates (LateUpdate) it re-measures its box and works out which
// areas and regions its box touches (touching boxes intersect); when something was entered or left it
// raises IntersectChanged(enter_areas, left_areas, enter_regions, left_regions). A list may be null; the
// lists are the member's own and valid only during the call.
//
// KAREA_Base keeps a component's world box (TotalBounds) by its BoundsUpdateModes:
//   Start     re-measured from the hierarchy once, on the first frame; re-centred once the transform moved
//   Movement  never re-measured; re-centred once the transform moved (the changed flag is never cleared
//             here, so a moved object re-centres on every later update)
//   Always    re-measured and re-centred on every update
//   Static    neither
// Main thread only; the registries hold plain pointers that the enable and disable hooks keep true.
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {
class Light;
class Terrain;
class Transform;
}  // namespace engine

namespace KAREA {

class KAREA_Area;
class KAREA_Chunk;
class KAREA_DynamicMember;

enum class BoundsUpdateModes { Start = 0, Movement = 1, Always = 2, Static = 3 };

class KAREA_Base : public engine::Behaviour {
 public:
  const engine::Bounds& TotalBounds() const { return _total_bounds_; }

  engine::Bounds _CalcBounds(engine::Transform* trans, bool is_include_self);
  // Measures as _CalcBounds does (recording the centre offset); the box itself is not stored.
  void RecalculateBounds(bool is_include_self);
  void SyncTransformToBounds();
  void SetBoundsUpdateMode(BoundsUpdateModes m) { bounds_update_mode_ = m; }

  virtual bool _MustUpdateChild();
  virtual bool _MustUpdatePosition();
  virtual void _UpdateBound(bool is_force_pos);

  void Awake() override;
  void Start() override;
  void LateUpdate() override;

  engine::Bounds _total_bounds_;
  bool can_start_update_ = false;
  BoundsUpdateModes bounds_update_mode_ = BoundsUpdateModes::Movement;
  engine::Vector3 bounds_extra_amount_;
  engine::Vector3 bounds_center_offset_;
  bool is_override_bounds_ = false;
  engine::Bounds bounds_override_;
};

class KAREA_Area : public KAREA_Base {
 public:
  class AreaRegion {
   public:
    AreaRegion() = default;
    AreaRegion(const engine::Vector3& offset, const engine::Vector3& extend)
        : bounds_offset_(offset), bounds_extend_(extend) {}

    const engine::Bounds& TotalBounds() const { return _total_bounds_; }
    void SetTotalBounds(const engine::Bounds& b) { _total_bounds_ = b; }
    void UpdateBounds(engine::Transform* trans, const engine::Vector3& org_offset);
    void AddLoadArea(KAREA_Area* area) { trigger_load_areas_.emplace_back(area); }
    bool IsIntersect(const engine::Bounds& bounds) const { return _total_bounds_.Intersects(bounds); }

    std::vector<engine::Ref<KAREA_Area>> trigger_load_areas_;
    engine::Bounds _total_bounds_;
    engine::Vector3 bounds_offset_;
    engine::Vector3 bounds_extend_;
  };

  KAREA_Area() { regions_.reserve(9); }
  KAREA_Area(const KAREA_Area& other);

  static const std::vector<KAREA_Area*>& AllAreas();
  const std::vector<KAREA_DynamicMember*>& Members() const { return _members_; }
  bool IsCurExported() const { return _is_cur_exported_; }
  void SetIsCurExported(bool v) { _is_cur_exported_ = v; }
  bool IsDirectIntersect() const { return _is_direct_intersect_; }
  void SetIsDirectIntersect(bool v) { _is_direct_intersect_ = v; }

  static void GetContainingAreas(std::vector<KAREA_Area*>& areas, const engine::Bounds& bounds);
  static void GetContainingAreas(std::vector<KAREA_Area*>& areas, const engine::Vector3& pos);
  void GetIntersectRegions(std::vector<AreaRegion*>& regions, const engine::Bounds& bounds);

  void SetLeftTopNeighbor(KAREA_Area* n);
  void SetTopNeighbor(KAREA_Area* n);
  void SetRightTopNeighbor(KAREA_Area* n);
  void SetRightNeighbor(KAREA_Area* n);
  void SetRightBottomNeighbor(KAREA_Area* n);
  void SetBottomNeighbor(KAREA_Area* n);
  void SetLeftBottomNeighbor(KAREA_Area* n);
  void SetLeftNeighbor(KAREA_Area* n);

  // The chunk on the same object, looked up once.
  KAREA_Chunk* MyChunk();
  engine::Terrain* GetTerrainComponent();
  void ConnectTerrainNeighbors(bool is_call_neighbor);
  void DisconnectTerrainNeighbors();

  void Register(KAREA_DynamicMember* member) { _members_.push_back(member); }
  void Deregister(KAREA_DynamicMember* member);
  void ForceUpdate() { _UpdateBound(true); }
  bool TryToSetSceneActive();

  // A copy's regions name the copied areas.
  void OnCloned(const engine::CloneMap& map) override {
    for (AreaRegion& r : regions_)
      for (auto& a : r.trigger_load_areas_) a = map.Remap(a);
  }
  bool _MustUpdateChild() override;
  void _UpdateBound(bool is_force_pos) override;
  void OnEnable() override;
  void OnDisable() override;

  std::vector<KAREA_DynamicMember*> _members_;
  bool _is_cur_exported_ = false;
  KAREA_Chunk* _my_chunck_ = nullptr;
  bool chunk_looked_up_ = false;
  bool _is_direct_intersect_ = false;
  std::vector<AreaRegion> regions_;
  engine::Vector4 regions_slice_;
  engine::Ref<KAREA_Area> left_top_neighbor_, top_neighbor_, right_top_neighbor_, right_neighbor_,
      right_bottom_neighbor_, bottom_neighbor_, left_bottom_neighbor_, left_neighbor_;
  std::vector<engine::Ref<KAREA_Area>> other_neighbor_list_;

 private:
  using Link = engine::Ref<KAREA_Area> KAREA_Area::*;
  using Setter = void (KAREA_Area::*)(KAREA_Area*);
  void SetLink(Link link, Link opposite, Setter opposite_setter, KAREA_Area* n);
};

using AreaRegion = KAREA_Area::AreaRegion;

using MemberIntersectChanged =
    std::function<void(const std::vector<KAREA_Area*>* enter_areas, const std::vector<KAREA_Area*>* left_areas,
                       const std::vector<AreaRegion*>* enter_regions, const std::vector<AreaRegion*>* left_regions)>;

class KAREA_DynamicMember : public KAREA_Base {
 public:
  KAREA_DynamicMember();
  KAREA_DynamicMember(const KAREA_DynamicMember& other);

  static const std::vector<KAREA_DynamicMember*>& AllMembers();
  engine::Event<const std::vector<KAREA_Area*>*, const std::vector<KAREA_Area*>*, const std::vector<AreaRegion*>*,
                const std::vector<AreaRegion*>*>&
  IntersectChanged() {
    return intersect_changed_;
  }
  const std::vector<KAREA_Area*>& IntersectAreas() const { return _intersect_areas_; }
  const std::vector<AreaRegion*>& IntersectRegions() const { return _intersect_regions_; }

  void _CalculateIntersect();
  void AreaDisabled(KAREA_Area* area);

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;

  std::vector<KAREA_Area*> _intersect_areas_;
  std::vector<AreaRegion*> _intersect_regions_;
  std::vector<KAREA_Area*> _enter_areas_, _left_areas_;
  std::vector<AreaRegion*> _enter_regions_, _left_regions_;

 private:
  void Reserve();
  void Raise(const std::vector<KAREA_Area*>* ea, const std::vector<KAREA_Area*>* la,
             const std::vector<AreaRegion*>* er, const std::vector<AreaRegion*>* lr);
  engine::Event<const std::vector<KAREA_Area*>*, const std::vector<KAREA_Area*>*, const std::vector<AreaRegion*>*,
                const std::vector<AreaRegion*>*>
      intersect_changed_;
};

struct KAREA_Geometry {
  static constexpr float kVertexEpsilon = 0.001f;
  static constexpr float kBoundsCheat = 0.01f;

  static engine::Bounds ComputeBounds(engine::Transform* trans);
  static engine::Bounds ComputeBounds(const engine::Light* light);
  static engine::Bounds ComputeBounds(const engine::Terrain* terrain);
  static bool BoundsContainsBounds(const engine::Bounds& container, const engine::Bounds& contained);
  static bool BoundsIntersectsSphere(const engine::Bounds& bounds, const engine::Vector3& sphereCenter,
                                     float sphereRadius);
  static engine::Bounds ProjectBounds(const engine::Bounds& bounds, const engine::Vector3& projection);
  static bool IsPointInFrontOfPlane(const engine::Vector3& position, const engine::Vector3& center,
                                    const engine::Vector3& normal);
  static bool IsPolygonConvex(const std::vector<engine::Vector3>& verts);
  static int CompareVectorsCW(const engine::Vector3& a, const engine::Vector3& b, const engine::Vector3& centroid,
                              const engine::Vector3& normal);
};

// Display colours of the authoring tools; nothing at run time reads them.
struct KAREA_Setting {
  static constexpr bool kIsDev = true;
  static inline const engine::Color kAreaColor{0, 1, 1, 0.8f};
  static inline const engine::Color kAreaSelectColor{1, 0, 1, 0.8f};
  static inline const engine::Color kRegionColor{0, 0.5f, 1, 0.8f};
  static inline const engine::Color kRegionSelectColor{1, 0.5f, 0, 0.8f};
  static inline const engine::Color kSliceLineColor{1, 0, 0.5f, 0.5f};
  static inline const engine::Color kAreaNeighborLineColor{0.8f, 0.4f, 0.4f, 0.5f};
  static inline const engine::Color kDyMemberColor{0, 0, 1, 0.8f};
};

}  // namespace KAREA
