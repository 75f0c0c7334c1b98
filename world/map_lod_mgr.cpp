#include "world/map_lod_mgr.h"

#include <utility>

#include "engine/lua/map_lod.h"

namespace LODTool {

MapLodMgr::MapLodMgr(Callback add_cb, Callback remove_cb)
    : c_obj_(MapLodMgr_New()), add_cb_(std::move(add_cb)), remove_cb_(std::move(remove_cb)) {}

MapLodMgr::~MapLodMgr() {
  if (c_obj_ != 0) MapLodMgr_Destroy(c_obj_);
}

void MapLodMgr::SetBounds(const std::vector<float>& bounds) {
  MapLodMgr_SetBounds(c_obj_, bounds.data(), int(bounds.size() / 4));
}

void MapLodMgr::Update(const engine::Vector3& pos) {
  int32_t* add = nullptr;
  int32_t* remove = nullptr;
  int add_count = 0, remove_count = 0;
  MapLodMgr_Update(c_obj_, pos.x, pos.y, pos.z, &add, &add_count, &remove, &remove_count);
  // Copied at once: the library owns the lists, and a callback may call into the object again.
  const std::vector<int32_t> removed(remove, remove + (remove && remove_count > 0 ? remove_count : 0));
  const std::vector<int32_t> added(add, add + (add && add_count > 0 ? add_count : 0));
  // Copies of the callbacks, so one that ends this handle's owner does not pull them out from under us.
  const Callback on_remove = remove_cb_, on_add = add_cb_;
  for (int32_t i : removed)
    if (on_remove) on_remove(i);
  for (int32_t i : added)
    if (on_add) on_add(i);
}

}  // namespace LODTool
