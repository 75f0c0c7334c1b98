// LODTool::MapLodMgr: the owner of one native level-of-detail object of the map library
// (engine/lua/map_lod.h), with the callbacks that hear its reports.
//
//   LODTool::MapLodMgr lod([](int i) { /* entry i came in range */ }, [](int i) { /* entry i left */ });
//   lod.SetBounds({x, y, z, distance, ...});   // 4 floats per entry; a partial last entry is ignored
//   lod.Update(point);                          // removes first, then adds, each ascending by index
//
// The native object is made in the constructor and freed with the handle (moves pass it on; no copies).
// The callbacks run inside Update, on the caller's thread; a callback may destroy whatever owns the
// handle only if it does not return into it (the lists are copied before the first callback).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/vector3.h"

namespace LODTool {

class MapLodMgr {
 public:
  using Callback = std::function<void(int index)>;

  MapLodMgr(Callback add_cb, Callback remove_cb);
  ~MapLodMgr();
  MapLodMgr(const MapLodMgr&) = delete;
  MapLodMgr& operator=(const MapLodMgr&) = delete;

  // Replaces the entries with bounds.size() / 4 (rounded toward zero) entries.
  void SetBounds(const std::vector<float>& bounds);
  // One native update at `pos`; reports through the callbacks.
  void Update(const engine::Vector3& pos);

  intptr_t c_obj() const { return c_obj_; }

 private:
  intptr_t c_obj_ = 0;
  Callback add_cb_;
  Callback remove_cb_;
};

}  // namespace LODTool
