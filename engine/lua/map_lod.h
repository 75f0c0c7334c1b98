// The map library's level-of-detail object: which entries (a centre and a switch distance each) the check
// point came within reach of, or left, since the previous update. Exported with C linkage, as the native
// runtime library exports its map functions; world/'s MapLodMgr is the one caller.
//
//   intptr_t h = MapLodMgr_New();
//   float bounds[] = {0, 0, 0, 10,   50, 0, 0, 10};      // per entry: centre x, y, z, switch distance
//   MapLodMgr_SetBounds(h, bounds, 2);
//   int32_t *add, *rem; int add_n, rem_n;
//   MapLodMgr_Update(h, 0, 0, 5, &add, &add_n, &rem, &rem_n);   // add = [0], rem empty
//   MapLodMgr_Destroy(h);
//
// Rules: an entry is in range when the distance (3D) from its centre to the check point is at most its
// switch distance; a negative or NaN distance is never in range. Update reports the entries whose state
// changed since the previous update, ascending by index; a count of 0 means an empty list. SetBounds
// replaces the entries, keeping each index's state (a changed distance shows at the next update as an add
// or a remove); indices beyond the new count are forgotten without a report. A count of 0 or less (or a
// null array) leaves no entries. The lists belong to the object and stay valid until its next call.
// A handle of 0 is ignored by every call. One object is not to be used from two threads at once.
#pragma once

#include <cstdint>

extern "C" {
intptr_t MapLodMgr_New();
void MapLodMgr_Destroy(intptr_t handle);
void MapLodMgr_SetBounds(intptr_t handle, const float* bounds, int count);
void MapLodMgr_Update(intptr_t handle, float x, float y, float z, int32_t** add_list, int* add_count,
                      int32_t** remove_list, int* remove_count);
}
