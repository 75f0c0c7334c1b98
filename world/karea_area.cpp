/*
 * Tracks world boxes for areas and for the members that move through them. KAREA_Base measures or
 * re-centres a box in _UpdateBound; in LateUpdate a member refreshes its box, scans the registry
 * of enabled areas and compares the result with its previous lists to find what was entered and
 * left. Membership is held on both sides, in the area's _members_ and the member's
 * _intersect_areas_, so a change on one side has to reach the other. The enable and disable hooks
 * maintain the registries and the terrain neighbour links, and KAREA_Geometry supplies the box
 * measurements.
 */
#include "world/karea_area.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/light.h"
#include "engine/render/renderer.h"
#include "engine/render/terrain.h"
#include "world/karea_chunk.h"
#include "world/karea_lists.h"

namespace KAREA {

using engine::Bounds;
using engine::Transform;
using engine::Vector3;

namespace {

using lists::RemoveFirst;

// Built on the first call, so the list exists by the time an area registers, whatever order the
// program's statics start in.
std::vector<KAREA_Area*>& Areas() {
  static std::vector<KAREA_Area*> areas = lists::Reserved<KAREA_Area>(64);
  return areas;
}

std::vector<KAREA_DynamicMember*>& Members() {
  static std::vector<KAREA_DynamicMember*> members = lists::Reserved<KAREA_DynamicMember>(2);
  return members;
}

// Depth-first, over active objects only.
engine::Terrain* FindTerrain(Transform* t) {
  // An inactive object hides its whole subtree from the search, even children that hold a terrain.
  if (!t || !t->gameObject()->activeInHierarchy()) return nullptr;
  if (auto* terrain = t->gameObject()->GetComponent<engine::Terrain>()) return terrain;
  for (int i = 0; i < t->childCount(); ++i)
    if (auto* found = FindTerrain(t->GetChild(i))) return found;
  return nullptr;
}

engine::Terrain* TerrainOf(KAREA_Area* area) {
  return area ? area->GetTerrainComponent() : nullptr;
}

}  // namespace

engine::Terrain* FindTerrainUnder(Transform* t) {
  return FindTerrain(t);
}

// ---- KAREA_Base ----

Bounds KAREA_Base::_CalcBounds(Transform* trans, bool is_include_self) {
  Bounds b = KAREA_Geometry::ComputeBounds(trans);
  // Leaves the root's own box out of the union: the seed comes from the first child, again without
  // that child's own box if it has children, down to a leaf. The loop below then adds the first
  // child in full. A childless root keeps its own box.
  if (!is_include_self && trans->childCount() > 0) b = _CalcBounds(trans->GetChild(0), false);
  for (int i = 0; i < trans->childCount(); ++i) b.Encapsulate(_CalcBounds(trans->GetChild(i), true));
  // Each nested call writes this field too; the outermost call writes last, so the stored offset
  // belongs to the full box.
  bounds_center_offset_ = b.center - transform()->position();
  return b;
}

void KAREA_Base::RecalculateBounds(bool is_include_self) {
  _CalcBounds(transform(), is_include_self);
}

void KAREA_Base::SyncTransformToBounds() {
  transform()->SetPosition(_total_bounds_.center);
  bounds_center_offset_ = Vector3();
}

bool KAREA_Base::_MustUpdateChild() {
  // Start() raises can_start_update_ around its one update, which is what limits Start mode to a
  // single measurement.
  return !is_override_bounds_ && (bounds_update_mode_ == BoundsUpdateModes::Always ||
                                  (can_start_update_ && bounds_update_mode_ == BoundsUpdateModes::Start));
}

bool KAREA_Base::_MustUpdatePosition() {
  return bounds_update_mode_ == BoundsUpdateModes::Always ||
         (transform()->hasChanged() && bounds_update_mode_ != BoundsUpdateModes::Static);
}

void KAREA_Base::_UpdateBound(bool is_force_pos) {
  if (_MustUpdateChild()) {
    _total_bounds_ = _CalcBounds(transform(), false);
    // The box was measured afresh just above, so the extra amount does not pile up from one update
    // to the next.
    _total_bounds_.Expand(bounds_extra_amount_);
  }
  // Moves the box without changing its size, and comes after the measurement because that renews
  // bounds_center_offset_.
  if (is_force_pos || _MustUpdatePosition()) _total_bounds_.center = transform()->TransformPoint(bounds_center_offset_);
}

void KAREA_Base::Awake() {
  _UpdateBound(false);
}

void KAREA_Base::Start() {
  can_start_update_ = true;
  _UpdateBound(false);
  can_start_update_ = false;
}

void KAREA_Base::LateUpdate() {
  _UpdateBound(false);
}

// ---- KAREA_Area ----

void KAREA_Area::AreaRegion::UpdateBounds(Transform* trans, const Vector3& org_offset) {
  // bounds_offset_ counts from the area's box centre, not from its transform, and bounds_extend_
  // is the full size: 10 on x reaches 5 to each side.
  _total_bounds_ = Bounds(trans->TransformPoint(org_offset + bounds_offset_), bounds_extend_);
}

KAREA_Area::KAREA_Area(const KAREA_Area& other) : KAREA_Base(other) {
  // A copy starts unregistered, with no members and no chunk looked up.
  _members_.clear();
  _my_chunck_ = nullptr;
  chunk_looked_up_ = false;
  _is_direct_intersect_ = false;
}

const std::vector<KAREA_Area*>& KAREA_Area::AllAreas() {
  return Areas();
}

void KAREA_Area::GetContainingAreas(std::vector<KAREA_Area*>& areas, const Bounds& bounds) {
  areas.clear();
  for (KAREA_Area* a : Areas())
    if (a->_total_bounds_.Intersects(bounds)) areas.push_back(a);
}

void KAREA_Area::GetContainingAreas(std::vector<KAREA_Area*>& areas, const Vector3& pos) {
  areas.clear();
  for (KAREA_Area* a : Areas())
    if (a->_total_bounds_.Contains(pos)) areas.push_back(a);
}

// Adds to `regions` without clearing it, so a member can gather from several areas in one list.
// The pointers aim into regions_ and hold only while that vector is not reallocated.
void KAREA_Area::GetIntersectRegions(std::vector<AreaRegion*>& regions, const Bounds& bounds) {
  for (size_t i = regions_.size(); i-- > 0;)
    if (regions_[i].IsIntersect(bounds)) regions.push_back(&regions_[i]);
}

// Links both sides through mutual calls that stop at the equality test. A.SetRightNeighbor(B)
// stores B in A, then B.SetLeftNeighbor(A) drops B's old left neighbour, stores A and calls
// A.SetRightNeighbor(B) again, which finds B already there and returns. The link must therefore be
// stored before the opposite setter is called. A null `n` only detaches the current neighbour.
void KAREA_Area::SetLink(Link link, Link opposite, Setter opposite_setter, KAREA_Area* n) {
  KAREA_Area* cur = (this->*link).Get();
  if (cur == n) return;
  if (cur) (cur->*opposite) = nullptr;
  this->*link = n;
  if (n) (n->*opposite_setter)(this);
}

void KAREA_Area::SetLeftTopNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::left_top_neighbor_, &KAREA_Area::right_bottom_neighbor_, &KAREA_Area::SetRightBottomNeighbor, n);
}
void KAREA_Area::SetTopNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::top_neighbor_, &KAREA_Area::bottom_neighbor_, &KAREA_Area::SetBottomNeighbor, n);
}
void KAREA_Area::SetRightTopNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::right_top_neighbor_, &KAREA_Area::left_bottom_neighbor_, &KAREA_Area::SetLeftBottomNeighbor, n);
}
void KAREA_Area::SetRightNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::right_neighbor_, &KAREA_Area::left_neighbor_, &KAREA_Area::SetLeftNeighbor, n);
}
void KAREA_Area::SetRightBottomNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::right_bottom_neighbor_, &KAREA_Area::left_top_neighbor_, &KAREA_Area::SetLeftTopNeighbor, n);
}
void KAREA_Area::SetBottomNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::bottom_neighbor_, &KAREA_Area::top_neighbor_, &KAREA_Area::SetTopNeighbor, n);
}
void KAREA_Area::SetLeftBottomNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::left_bottom_neighbor_, &KAREA_Area::right_top_neighbor_, &KAREA_Area::SetRightTopNeighbor, n);
}
void KAREA_Area::SetLeftNeighbor(KAREA_Area* n) {
  SetLink(&KAREA_Area::left_neighbor_, &KAREA_Area::right_neighbor_, &KAREA_Area::SetRightNeighbor, n);
}

KAREA_Chunk* KAREA_Area::MyChunk() {
  // A separate flag lets a null result be remembered too; a chunk added to the object after the
  // first lookup is not found.
  if (!chunk_looked_up_) {
    _my_chunck_ = GetComponent<KAREA_Chunk>();
    chunk_looked_up_ = true;
  }
  return _my_chunck_;
}

engine::Terrain* KAREA_Area::GetTerrainComponent() {
  // A terrain in the area's own active hierarchy wins over the chunk's. The search runs again on
  // each call, so the result follows objects that appear or go inactive.
  if (engine::Terrain* t = FindTerrain(transform())) return t;
  KAREA_Chunk* chunk = MyChunk();
  return chunk ? chunk->GetChunkTerrain() : nullptr;
}

// Neighbours without a terrain are passed as null. With is_call_neighbor the four side neighbours
// refresh their own links as well, even if this area has no terrain; they get false, which keeps
// the calls from bouncing back and forth.
void KAREA_Area::ConnectTerrainNeighbors(bool is_call_neighbor) {
  if (engine::Terrain* t = GetTerrainComponent())
    t->SetNeighbors(TerrainOf(left_neighbor_.Get()), TerrainOf(top_neighbor_.Get()), TerrainOf(right_neighbor_.Get()),
                    TerrainOf(bottom_neighbor_.Get()));
  if (!is_call_neighbor) return;
  for (KAREA_Area* n : {left_neighbor_.Get(), top_neighbor_.Get(), right_neighbor_.Get(), bottom_neighbor_.Get()})
    if (n) n->ConnectTerrainNeighbors(false);
}

// Clears this terrain's links, then sets each side neighbour's links again with null on the side
// that faces this area: the left neighbour loses its right link, the top one its bottom link. The
// area links themselves stay, so ConnectTerrainNeighbors can restore the terrain links later.
void KAREA_Area::DisconnectTerrainNeighbors() {
  if (engine::Terrain* t = GetTerrainComponent()) t->SetNeighbors(nullptr, nullptr, nullptr, nullptr);
  auto links = [](KAREA_Area* a, bool l, bool t, bool r, bool b) {
    engine::Terrain* terrain = TerrainOf(a);
    if (!terrain) return;
    terrain->SetNeighbors(l ? TerrainOf(a->left_neighbor_.Get()) : nullptr, t ? TerrainOf(a->top_neighbor_.Get()) : nullptr,
                          r ? TerrainOf(a->right_neighbor_.Get()) : nullptr,
                          b ? TerrainOf(a->bottom_neighbor_.Get()) : nullptr);
  };
  links(left_neighbor_.Get(), true, true, false, true);
  links(top_neighbor_.Get(), true, true, true, false);
  links(right_neighbor_.Get(), false, true, true, true);
  links(bottom_neighbor_.Get(), true, false, true, true);
}

void KAREA_Area::Deregister(KAREA_DynamicMember* member) {
  RemoveFirst(_members_, member);
}

bool KAREA_Area::TryToSetSceneActive() {
  KAREA_Chunk* chunk = MyChunk();
  return chunk ? chunk->TryToSetSceneActive() : false;
}

// An exported area keeps its measured size in each update mode; re-centring is decided separately
// and still happens.
bool KAREA_Area::_MustUpdateChild() {
  return KAREA_Base::_MustUpdateChild() && !_is_cur_exported_;
}

void KAREA_Area::_UpdateBound(bool is_force_pos) {
  // The base goes first because it may renew bounds_center_offset_, from which the regions are
  // placed.
  KAREA_Base::_UpdateBound(is_force_pos);
  if (is_force_pos || _MustUpdatePosition())
    for (AreaRegion& r : regions_) r.UpdateBounds(transform(), bounds_center_offset_);
}

void KAREA_Area::OnEnable() {
  Areas().push_back(this);
  ConnectTerrainNeighbors(false);
}

void KAREA_Area::OnDisable() {
  // A member's handler may disable other members: take each one off the list before telling it.
  while (!_members_.empty()) {
    KAREA_DynamicMember* m = _members_.back();
    _members_.pop_back();
    m->AreaDisabled(this);
  }
  // The area leaves the registry only after its members were told, so a handler that calls
  // GetContainingAreas can still find it.
  RemoveFirst(Areas(), this);
  DisconnectTerrainNeighbors();
}

// ---- KAREA_DynamicMember ----

void KAREA_DynamicMember::Reserve() {
  for (auto* l : {&_intersect_areas_, &_enter_areas_, &_left_areas_}) l->reserve(4);
  for (auto* l : {&_intersect_regions_, &_enter_regions_, &_left_regions_}) l->reserve(4);
}

KAREA_DynamicMember::KAREA_DynamicMember() {
  Reserve();
}

KAREA_DynamicMember::KAREA_DynamicMember(const KAREA_DynamicMember& other) : KAREA_Base(other) {
  // A copy holds nothing of the original's state and no listeners.
  for (auto* l : {&_intersect_areas_, &_enter_areas_, &_left_areas_}) l->clear();
  for (auto* l : {&_intersect_regions_, &_enter_regions_, &_left_regions_}) l->clear();
  intersect_changed_.Clear();
  Reserve();
}

const std::vector<KAREA_DynamicMember*>& KAREA_DynamicMember::AllMembers() {
  return Members();
}

void KAREA_DynamicMember::Raise(const std::vector<KAREA_Area*>* ea, const std::vector<KAREA_Area*>* la,
                                const std::vector<AreaRegion*>* er, const std::vector<AreaRegion*>* lr) {
  intersect_changed_.Invoke(ea, la, er, lr);
}

// Finds changes by difference. _enter_areas_ first takes all areas touched now, then loses those
// already known, and known areas missing from it have been left. With [A, B] known and [B, C]
// touched, B is struck out, A goes to _left_areas_, C remains as entered, and the known list ends
// as [B, C].
void KAREA_DynamicMember::_CalculateIntersect() {
  _enter_areas_.clear();
  _left_areas_.clear();
  _enter_regions_.clear();
  _left_regions_.clear();
  KAREA_Area::GetContainingAreas(_enter_areas_, _total_bounds_);
  // Walking backwards keeps the indices still to be visited valid when an element is erased.
  for (size_t i = _intersect_areas_.size(); i-- > 0;) {
    KAREA_Area* a = _intersect_areas_[i];
    auto it = std::find(_enter_areas_.begin(), _enter_areas_.end(), a);
    if (it != _enter_areas_.end()) {
      _enter_areas_.erase(it);
      continue;
    }
    a->Deregister(this);
    _left_areas_.push_back(a);
    _intersect_areas_.erase(_intersect_areas_.begin() + long(i));
    a->_is_direct_intersect_ = false;
  }
  for (size_t i = _enter_areas_.size(); i-- > 0;) {
    KAREA_Area* a = _enter_areas_[i];
    a->Register(this);
    _intersect_areas_.push_back(a);
    a->_is_direct_intersect_ = true;
  }
  // Only an update in which some area was left looks for a scene to activate. The first area that
  // succeeds ends the asking, while regions are still gathered from the remaining areas.
  bool ask = !_left_areas_.empty();
  for (KAREA_Area* a : _intersect_areas_) {
    a->GetIntersectRegions(_enter_regions_, _total_bounds_);
    if (ask) ask = !a->TryToSetSceneActive();
  }
  // The same difference for regions. Only areas still touched contributed to _enter_regions_, so
  // the regions of an area just left count as left even if their own boxes still touch the member.
  for (size_t i = _intersect_regions_.size(); i-- > 0;) {
    AreaRegion* r = _intersect_regions_[i];
    auto it = std::find(_enter_regions_.begin(), _enter_regions_.end(), r);
    if (it != _enter_regions_.end()) {
      _enter_regions_.erase(it);
      continue;
    }
    _left_regions_.push_back(r);
    _intersect_regions_.erase(_intersect_regions_.begin() + long(i));
  }
  for (size_t i = _enter_regions_.size(); i-- > 0;) _intersect_regions_.push_back(_enter_regions_[i]);
  // The known lists are already up to date here, so a listener that reads IntersectAreas() sees
  // the new state.
  if (!intersect_changed_.empty() &&
      (!_enter_areas_.empty() || !_left_areas_.empty() || !_enter_regions_.empty() || !_left_regions_.empty()))
    Raise(&_enter_areas_, &_left_areas_, &_enter_regions_, &_left_regions_);
}

// Called by the area while it is being disabled. The area has already taken this member off its
// list, so there is no Deregister here; only the member's side is cleaned up, and listeners get
// null for the two enter lists.
void KAREA_DynamicMember::AreaDisabled(KAREA_Area* area) {
  if (!area) return;
  _left_regions_.clear();
  for (AreaRegion& r : area->regions_) {
    auto it = std::find(_intersect_regions_.begin(), _intersect_regions_.end(), &r);
    if (it == _intersect_regions_.end()) continue;
    _left_regions_.push_back(&r);
    _intersect_regions_.erase(it);
  }
  RemoveFirst(_intersect_areas_, area);
  if (intersect_changed_.empty()) return;
  _left_areas_.clear();
  _left_areas_.push_back(area);
  Raise(nullptr, &_left_areas_, nullptr, &_left_regions_);
}

void KAREA_DynamicMember::OnEnable() {
  Members().push_back(this);
}

void KAREA_DynamicMember::OnDisable() {
  // The known lists serve directly as the left lists, so the event has to go out before they are
  // cleared.
  if (!intersect_changed_.empty() && (!_intersect_areas_.empty() || !_intersect_regions_.empty()))
    Raise(nullptr, &_intersect_areas_, nullptr, &_intersect_regions_);
  for (KAREA_Area* a : _intersect_areas_) a->Deregister(this);
  _intersect_areas_.clear();
  _intersect_regions_.clear();
  RemoveFirst(Members(), this);
}

void KAREA_DynamicMember::LateUpdate() {
  // The box must be refreshed first, or the intersection would be worked out from the previous
  // update's position.
  _UpdateBound(false);
  _CalculateIntersect();
}

// ---- KAREA_Geometry ----

Bounds KAREA_Geometry::ComputeBounds(Transform* trans) {
  // A tiny box at the position gives objects without a light, renderer or terrain a place in the
  // union.
  Bounds b(trans->position(), Vector3(kBoundsCheat, kBoundsCheat, kBoundsCheat));
  engine::GameObject* go = trans->gameObject();
  if (auto* light = go->GetComponent<engine::Light>(); light && light->enabled()) b.Encapsulate(ComputeBounds(light));
  if (auto* r = go->GetComponent<engine::Renderer>(); r && r->enabled()) b.Encapsulate(r->bounds());
  if (auto* t = go->GetComponent<engine::Terrain>(); t && t->enabled()) b.Encapsulate(ComputeBounds(t));
  return b;
}

Bounds KAREA_Geometry::ComputeBounds(const engine::Light* light) {
  if (!light) return Bounds();
  Transform* t = light->transform();
  const Vector3 pos = t->position();
  const float range = light->range();
  switch (light->type()) {
    case engine::LightType::Point:
      return Bounds(pos, Vector3(2 * range, 2 * range, 2 * range));
    case engine::LightType::Spot: {
      // Encloses the cone by its tip and the square around its far circle. The factor turns
      // degrees into radians: a 90 degree angle with range 10 gives tan(45 degrees) * 10, so r is
      // 10.
      Bounds b(pos, Vector3());
      const Vector3 end = pos + t->forward() * range;
      const float r = std::tan(light->spotAngle() * 0.5f * 0.017453292f) * range;
      const Vector3 up = t->up() * r, right = t->right() * r;
      b.Encapsulate(end);
      b.Encapsulate(end + up + right);
      b.Encapsulate(end + up - right);
      b.Encapsulate(end - up + right);
      b.Encapsulate(end - up - right);
      return b;
    }
    default:
      return Bounds(pos, Vector3(kBoundsCheat, kBoundsCheat, kBoundsCheat));
  }
}

Bounds KAREA_Geometry::ComputeBounds(const engine::Terrain* terrain) {
  if (!terrain) return Bounds();
  const Vector3 size = terrain->terrainData() ? terrain->terrainData()->size() : Vector3();
  // The terrain's position is its lowest corner, so the centre lies half the size further on.
  // Without terrain data the box shrinks to a point.
  return Bounds(terrain->transform()->position() + size * 0.5f, size);
}

bool KAREA_Geometry::BoundsContainsBounds(const Bounds& container, const Bounds& contained) {
  // Two opposite corners are enough because both boxes are aligned to the axes.
  return container.Contains(contained.min()) && container.Contains(contained.max());
}

bool KAREA_Geometry::BoundsIntersectsSphere(const Bounds& bounds, const Vector3& c, float radius) {
  // Comparing squares avoids a square root; a sphere that just touches the box counts as
  // intersecting.
  return bounds.SqrDistance(c) <= radius * radius;
}

// Covers the box at its start and after moving by `projection`: 0 to 2 on x, moved by 5, gives 0
// to 7.
Bounds KAREA_Geometry::ProjectBounds(const Bounds& bounds, const Vector3& projection) {
  Bounds b = bounds;
  b.Encapsulate(bounds.min() + projection);
  b.Encapsulate(bounds.max() + projection);
  return b;
}

bool KAREA_Geometry::IsPointInFrontOfPlane(const Vector3& position, const Vector3& center, const Vector3& normal) {
  // A point on the plane gives 0 and does not count as in front.
  return Vector3::Dot(normal, (position - center).normalized()) > 0;
}

bool KAREA_Geometry::IsPolygonConvex(const std::vector<Vector3>& verts) {
  const size_t n = verts.size();
  if (n < 3) return false;
  // The inner angles of a flat convex polygon add up to (n - 2) * pi. Since acos returns at most
  // pi, an inward corner of 240 degrees is counted as 120 and leaves a remainder. A square leaves
  // 2 pi - 4 * pi / 2 = 0.
  double s = double(n - 2) * 3.14159265358979323846;
  for (size_t i = 1; i <= n; ++i) {
    const Vector3 a = verts[i - 1], b = verts[i % n], c = verts[(i + 1) % n];
    // Rounding can push the dot product slightly past 1, where acos has no result, hence the
    // clamp.
    s -= std::acos(engine::Mathf::Clamp(Vector3::Dot((a - b).normalized(), (c - b).normalized()), -1.0f, 1.0f));
  }
  return std::abs(s) < 0.001;
}

int KAREA_Geometry::CompareVectorsCW(const Vector3& a, const Vector3& b, const Vector3& centroid,
                                     const Vector3& normal) {
  const Vector3 c = Vector3::Cross(a - centroid, b - centroid);
  const float len = c.magnitude();
  // Points in line with the centroid, on the same or opposite sides, compare as equal; the negated
  // test also catches NaN.
  if (!(len > 0.001f)) return 0;
  // The sign tells the turn around `normal`: a = (1, 0, 0) and b = (0, 1, 0) about the origin with
  // normal (0, 0, 1) give 1, and swapping them gives -1.
  return Vector3::Dot(normal, c / len) > 0 ? 1 : -1;
}

}  // namespace KAREA
