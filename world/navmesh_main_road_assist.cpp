#include "world/navmesh_main_road_assist.h"

#include <algorithm>
#include <utility>

bool NavmeshMainRoadAssist::HasNeighbor(const NavmeshMainRoadAssist* n) const {
  if (!n) return false;
  return std::any_of(neighbor_points_.begin(), neighbor_points_.end(), [n](const auto& r) { return r.Get() == n; });
}

void NavmeshMainRoadAssist::AddNeighbor(NavmeshMainRoadAssist* neighbor_point) {
  NavmeshMainRoadAssist* p = this;
  NavmeshMainRoadAssist* n = neighbor_point;
  // Each round links one side; the third finds the link present. The bound only guards the loop.
  for (int round = 0; round < 3 && n; ++round) {
    if (n == p || n->point_id_ == p->point_id_) return;
    if (p->HasNeighbor(n)) return;
    auto empty = std::find_if(p->neighbor_points_.begin(), p->neighbor_points_.end(),
                              [](const auto& r) { return r.Get() == nullptr; });
    if (empty != p->neighbor_points_.end()) *empty = n;
    else p->neighbor_points_.emplace_back(n);
    std::swap(p, n);
  }
}

void NavmeshMainRoadAssist::DelNeighbor(NavmeshMainRoadAssist* neighbor_point) {
  if (!HasNeighbor(neighbor_point)) return;
  // Every occurrence on both sides: a list the editor wrote may hold one twice.
  auto drop = [](std::vector<engine::Ref<NavmeshMainRoadAssist>>& list, const NavmeshMainRoadAssist* gone) {
    std::erase_if(list, [gone](const auto& r) { return r.Get() == gone; });
  };
  drop(neighbor_points_, neighbor_point);
  drop(neighbor_point->neighbor_points_, this);
}

void NavmeshMainRoadAssist::ChangeNeighborByProperty(int idx, NavmeshMainRoadAssist* old_neighbor,
                                                     NavmeshMainRoadAssist* new_neighbor) {
  // Unlink a point that leaves this list from its own side, with the event, once no slot lists it.
  auto unlinked = [this](NavmeshMainRoadAssist* gone) {
    if (!gone || HasNeighbor(gone) || !gone->HasNeighbor(this)) return;
    std::erase_if(gone->neighbor_points_, [this](const auto& r) { return r.Get() == this; });
    on_del_neighbor.Invoke(point_id_, gone->point_id_);
  };
  if (old_neighbor && !on_del_neighbor.empty()) {
    const int32_t old_id = old_neighbor->point_id_;
    // Emptied, not erased: the slots keep their places, so slot idx is still the one the editor changed.
    for (auto& r : neighbor_points_)
      if (r.Get() == old_neighbor) r = nullptr;
    std::erase_if(old_neighbor->neighbor_points_, [this](const auto& r) { return r.Get() == this; });
    on_del_neighbor.Invoke(point_id_, old_id);
  }
  if (new_neighbor && !on_add_neighbor.empty()) {
    const bool in_range = idx >= 0 && size_t(idx) < neighbor_points_.size();
    // What slot idx holds: new when the editor wrote it, else a point the slot now drops.
    // Held weakly: it is unlinked last, after listeners that may have destroyed it.
    const engine::Ref<NavmeshMainRoadAssist> displaced = in_range ? neighbor_points_[size_t(idx)] : nullptr;
    // Listed elsewhere already (the slot's own value does not count), itself, or the same id: no link.
    bool elsewhere = false;
    for (size_t i = 0; i < neighbor_points_.size(); ++i)
      if (neighbor_points_[i].Get() == new_neighbor && !(in_range && i == size_t(idx))) elsewhere = true;
    if (new_neighbor == this || new_neighbor->point_id_ == point_id_ || elsewhere) {
      if (in_range) neighbor_points_[size_t(idx)] = nullptr;
      unlinked(displaced.Get());
      return;
    }
    if (in_range) neighbor_points_[size_t(idx)] = new_neighbor;
    else neighbor_points_.emplace_back(new_neighbor);
    new_neighbor->AddNeighbor(this);
    on_add_neighbor.Invoke(point_id_, new_neighbor->point_id_);
    unlinked(displaced.Get());
  }
}

void NavmeshMainRoadAssist::DelNeighborByProperty(NavmeshMainRoadAssist* del_neighbor) {
  if (!del_neighbor || on_del_neighbor.empty()) return;
  const int32_t del_id = del_neighbor->point_id_;
  del_neighbor->DelNeighbor(this);
  on_del_neighbor.Invoke(point_id_, del_id);
}
