#pragma once
// NavmeshMainRoadAssist: one point of the main-road graph that designers lay out, and its links.
//
// The operations keep the links symmetric (A lists B exactly when B lists A), never link a point to itself
// or to a point with the same point_id_, and list a neighbour at most once on each side. These rules win
// over a step-by-step reading of the operations wherever the two part: a list the editor wrote as
// A:[B, B, B] is left A:[] by DelNeighbor (one removal a side would leave A:[B] with B not listing A), and
// a slot the editor turned to a point of A's own id, or to one A lists already, is emptied with no event
// (putting it in the slot first would list a point twice, or link an id to itself). An empty slot
// (or one whose point was destroyed) in neighbor_points_ holds nothing and takes the next new neighbour.
//   AddNeighbor(n)   link both ways: n goes into this point's first empty slot (else the end), this into n's
//   DelNeighbor(n)   unlink both ways (every occurrence); nothing when this point does not list n
// The editor's hooks, after it changed a slot itself; they act only while the matching event has a
// listener (an editor tool), else the lists stay as the editor wrote them:
//   ChangeNeighborByProperty(idx, old, new)  slot idx went from old to new: old unlinked both ways, its
//       slots emptied in place (then on_del_neighbor(own id, old's id)); new put in slot idx and linked back
//       (then on_add_neighbor(own id, new's id)). A new point that may not be linked (itself, the same id,
//       already listed in another slot) leaves slot idx empty and raises nothing; an idx outside the list
//       appends instead. A point other than new that slot idx still held (a call made without the editor's
//       write) leaves the slot, and when no other slot lists it, it is unlinked on its side too, with
//       on_del_neighbor.
//   DelNeighborByProperty(del)  the editor removed a slot holding del: del unlinked both ways, then
//       on_del_neighbor(own id, del's id).
// Nothing at run time subscribes to the events. Main thread. Registered as "NavmeshMainRoadAssist" (fields
// "point_id_", "neighbor_points_") by RegisterNavmeshTypes().
#include <cstdint>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/object.h"

class NavmeshMainRoadAssist : public engine::Behaviour {
 public:
  // OnNeighborChangeFunc(p_id1, p_id2): the point's own id, then the neighbour's.
  using NeighborChangeEvent = engine::Event<int32_t, int32_t>;

  int32_t point_id_ = 0;
  std::vector<engine::Ref<NavmeshMainRoadAssist>> neighbor_points_;
  NeighborChangeEvent on_add_neighbor;
  NeighborChangeEvent on_del_neighbor;

  void AddNeighbor(NavmeshMainRoadAssist* neighbor_point);
  void DelNeighbor(NavmeshMainRoadAssist* neighbor_point);
  void ChangeNeighborByProperty(int idx, NavmeshMainRoadAssist* old_neighbor, NavmeshMainRoadAssist* new_neighbor);
  void DelNeighborByProperty(NavmeshMainRoadAssist* del_neighbor);

  // Whether neighbor_points_ lists n.
  bool HasNeighbor(const NavmeshMainRoadAssist* n) const;
};
