// Feeds the navigation queries data past its checksum: the input is a list of edits (two bytes of offset,
// one of value) to real tiled data built once, which is then resealed with a fresh CRC, so that each edit
// reaches the field checks and whatever they let through reaches the queries. The raw input is queried
// as data too. Any answer but a crash or a leak is fine.
#include "engine/lua/map_navmesh.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<unsigned char> Base() {
  // A 10 x 10 floor with a 2 x 2 x 2 block, in 2 x 2 tiles (so that links cross tile edges).
  std::vector<float> v = {-5, 0, -5, 5, 0, -5, -5, 0, 5, 5, 0, 5};
  std::vector<int> t = {0, 2, 1, 1, 2, 3};
  for (int k = 0; k < 8; ++k) v.insert(v.end(), {k & 1 ? 1.f : -1.f, k & 2 ? 2.f : 0.f, k & 4 ? 1.f : -1.f});
  const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                            {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
  for (const auto& f : faces) t.insert(t.end(), {4 + f[0], 4 + f[1], 4 + f[2]});
  const int types[] = {kNavMeshWalkable, kNavMeshBlock}, areas[] = {0, 0}, counts[] = {2, 12};
  unsigned char* data = nullptr;
  int len = 0;
  BuildNavMeshTile(2, types, areas, counts, v.data(), int(v.size()), t.data(), int(t.size()), 0.2f, 0.1f, 45, 0.3f,
                   2, 0.4f, 4, 12, 32, -5, -1, -5, 5, 3, 5, &data, &len, 1, 1, 2, 3, 4, 5, 6, 7);
  std::vector<unsigned char> out(data, data + len);
  FreeNavData(data);
  return out;
}

void QueryAll(const unsigned char* d, int n, float x, float z) {
  float* pts = nullptr;
  int np = 0;
  GetStraightPath(d, n, {-4, 0, 0}, {x, 0, z}, 2, &pts, &np);
  FreeNavData(pts);
  IsPosInBlock(d, n, {-4, 0, 0}, {x, 0, z});
  GetPosAreaID(d, n, {x, 0, z});
  GetPosHeight(d, n, {x, 1, z});
  float* v = nullptr;
  int *t = nullptr, *l = nullptr;
  unsigned char* a = nullptr;
  int nv = 0, nt = 0, nl = 0, na = 0;
  GetNavMeshTrisAndLines(d, n, &v, &nv, &t, &nt, &l, &nl, &a, &na);
  FreeNavData(v);
  FreeNavData(t);
  FreeNavData(l);
  FreeNavData(a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* in, std::size_t size) {
  static const std::vector<unsigned char> base = Base();
  if (base.size() <= 20) return 0;
  const float x = size > 0 ? float(in[0] % 11) - 5 : 4, z = size > 1 ? float(in[1] % 11) - 5 : 0;
  QueryAll(in, int(size), x, z);
  std::vector<unsigned char> d = base;
  for (size_t i = 0; i + 3 <= size; i += 3) d[20 + (in[i] | size_t(in[i + 1]) << 8) % (d.size() - 20)] = in[i + 2];
  const uint32_t crc = uint32_t(crc32(crc32(0L, Z_NULL, 0), d.data() + 20, uInt(d.size() - 20)));
  std::memcpy(&d[16], &crc, 4);
  QueryAll(d.data(), int(d.size()), x, z);
  return 0;
}
