#include "engine/lua/map_lod.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

// Entries in columns: the update is one branch-free pass of distance tests over contiguous floats (which
// the compiler vectorises), marking the entries that changed, then a scan of those marks a word at a time;
// only a few entries change at a step.
struct MapLod {
  std::vector<float> x, y, z, reach2;  // reach2: squared switch distance, -1 for never
  std::vector<uint8_t> inside;
  std::vector<uint8_t> changed;  // per entry, 1 when the last update changed it; padded to whole words
  std::vector<int32_t> added, removed;
};

MapLod* FromHandle(intptr_t h) { return reinterpret_cast<MapLod*>(h); }

// The distance tests of n entries against the point: in[i] becomes whether entry i is in reach, changed[i]
// whether that differs from before. The columns never overlap; saying so lets the loop be vectorised.
void TestAll(size_t n, const float* __restrict xs, const float* __restrict ys, const float* __restrict zs,
             const float* __restrict rs, uint8_t* __restrict in, uint8_t* __restrict changed, float px, float py,
             float pz) {
  for (size_t i = 0; i < n; ++i) {
    const float dx = xs[i] - px, dy = ys[i] - py, dz = zs[i] - pz;
    const uint8_t now = (dx * dx + dy * dy + dz * dz) <= rs[i];
    changed[i] = now ^ in[i];
    in[i] = now;
  }
}

}  // namespace

extern "C" {

intptr_t MapLodMgr_New() { return reinterpret_cast<intptr_t>(new MapLod()); }

void MapLodMgr_Destroy(intptr_t handle) { delete FromHandle(handle); }

void MapLodMgr_SetBounds(intptr_t handle, const float* bounds, int count) {
  MapLod* m = FromHandle(handle);
  if (!m) return;
  const size_t n = bounds && count > 0 ? size_t(count) : 0;
  m->x.resize(n);
  m->y.resize(n);
  m->z.resize(n);
  m->reach2.resize(n);
  m->inside.resize(n, 0);
  m->changed.assign((n + 7) / 8 * 8, 0);
  for (size_t i = 0; i < n; ++i) {
    const float* e = bounds + i * 4;
    m->x[i] = e[0];
    m->y[i] = e[1];
    m->z[i] = e[2];
    m->reach2[i] = e[3] >= 0 ? e[3] * e[3] : -1.0f;  // NaN compares false: never in range
  }
  m->added.clear();
  m->removed.clear();
}

void MapLodMgr_Update(intptr_t handle, float px, float py, float pz, int32_t** add_list, int* add_count,
                      int32_t** remove_list, int* remove_count) {
  MapLod* m = FromHandle(handle);
  if (!m) {
    if (add_list) *add_list = nullptr;
    if (add_count) *add_count = 0;
    if (remove_list) *remove_list = nullptr;
    if (remove_count) *remove_count = 0;
    return;
  }
  m->added.clear();
  m->removed.clear();
  const size_t n = m->x.size();
  const uint8_t* in = m->inside.data();
  const uint8_t* changed = m->changed.data();
  TestAll(n, m->x.data(), m->y.data(), m->z.data(), m->reach2.data(), m->inside.data(), m->changed.data(), px, py, pz);
  // The padding past n stays 0.
  for (size_t w = 0; w < n; w += 8) {
    uint64_t word;
    std::memcpy(&word, changed + w, sizeof word);
    if (!word) continue;
    for (size_t i = w; i < w + 8 && i < n; ++i)
      if (changed[i]) (in[i] ? m->added : m->removed).push_back(int32_t(i));
  }
  if (add_list) *add_list = m->added.empty() ? nullptr : m->added.data();
  if (add_count) *add_count = int(m->added.size());
  if (remove_list) *remove_list = m->removed.empty() ? nullptr : m->removed.data();
  if (remove_count) *remove_count = int(m->removed.size());
}

}  // extern "C"
