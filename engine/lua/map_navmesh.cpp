/*
 * Turns triangle meshes into navigation data with Recast and Detour, and answers path, blocking,
 * area and height questions about that data. Build cuts the bounds into grids, runs BuildTile on
 * each and packs the results into one checksummed byte block. Each query takes such a block back
 * as raw bytes and passes it to Acquire, which checks, copies and links it once and keeps the
 * result for the thread. The C functions and the Lua module are thin shells over the same Build
 * and Query functions. Results travel as codes: negative ones are failures, and a partial path
 * still counts as success.
 */
#include "engine/lua/map_navmesh.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <zlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/lua/lua_runtime.h"

namespace {

constexpr char kMagic[4] = {'M', 'N', 'A', 'V'};
constexpr int kMaxGridCells = 4096;  // per side, solo grid or one tile
// Fourteen bits allow 16384 tiles. Tile and polygon numbers share 22 bits of a polygon reference,
// so a mesh with that many tiles has 8 bits left, or 256 polygons a tile.
constexpr int kMaxTileBits = 14;
// A corridor longer than this is cut off by findPath; its last polygon is then not the end's, and
// QueryPath reports a partial path.
constexpr int kMaxPathPolys = 4096;
constexpr int kMaxPathPoints = 2048;
// Size of the search's node pool. A search that uses it up stops at the best polygon found so far,
// which also comes out as a partial path.
constexpr int kQueryNodes = 4096;
// The default dtQueryFilter passes any polygon with at least one flag bit set, so one bit is
// enough to make a polygon usable and 0 hides it.
constexpr unsigned short kWalkFlag = 1;

// ---- the soup and its checks ----

struct Soup {
  int mesh_count = 0;
  const int* types = nullptr;
  // Index into ids, one per mesh. It is read for walkable meshes only; a block's value is neither
  // checked nor used.
  const int* kinds = nullptr;
  // Meshes lie one after another in tris with no stored offsets, so a mesh starts at the sum of
  // the counts before it: counts 2, 3, 1 put the third mesh at triangle 5. Loops over meshes must
  // add the count of the ones they skip too.
  const int* tri_counts = nullptr;
  const float* verts = nullptr;
  int nverts = 0;  // vertices, not floats
  const int* tris = nullptr;
  int ntris = 0;  // triangles, not indices
  unsigned char ids[kNavAreaKinds] = {};
};

// cs, ch, climb, height and radius are in world units and slope is in degrees, while min_region,
// max_edge and tile_size count cells. Build does the conversion to Recast's cell units.
struct Settings {
  float cs = 0, ch = 0, slope = 0, climb = 0, height = 0, radius = 0;
  int min_region = 0, max_edge = 0, tile_size = 0;
  float bmin[3] = {}, bmax[3] = {};
  bool detail = false;
  bool tiled = false;
};

bool Finite(float v) { return std::isfinite(v); }

// Runs before anything indexes the arrays: counts and pointers first, then the sums, then each
// index and coordinate. Later stages read the soup without testing it again.
int CheckSoup(const Soup& s) {
  if (s.mesh_count < 0 || s.nverts < 0 || s.ntris < 0) return kNavBadInput;
  if (s.mesh_count > 0 && (!s.types || !s.kinds || !s.tri_counts)) return kNavBadInput;
  if (s.nverts > 0 && !s.verts) return kNavBadInput;
  if (s.ntris > 0 && !s.tris) return kNavBadInput;
  // Summed in 64 bits, so that many large counts cannot wrap round to a total that happens to
  // match ntris.
  int64_t total = 0;
  for (int i = 0; i < s.mesh_count; ++i) {
    if (s.tri_counts[i] < 0) return kNavBadCounts;
    if (s.types[i] != kNavMeshWalkable && s.types[i] != kNavMeshBlock) return kNavBadInput;
    if (s.types[i] == kNavMeshWalkable && (s.kinds[i] < 0 || s.kinds[i] >= kNavAreaKinds)) return kNavBadInput;
    total += s.tri_counts[i];
  }
  if (total != s.ntris) return kNavBadCounts;
  for (int i = 0; i < s.ntris * 3; ++i)
    if (s.tris[i] < 0 || s.tris[i] >= s.nverts) return kNavBadCounts;
  for (int i = 0; i < s.nverts * 3; ++i)
    if (!Finite(s.verts[i])) return kNavBadInput;
  // Id 0 is RC_NULL_AREA and would turn a walkable mesh into an unwalkable one; ids from
  // DT_MAX_AREAS up do not fit the bits Detour keeps for a polygon's area.
  for (unsigned char id : s.ids)
    if (id == 0 || id >= DT_MAX_AREAS) return kNavBadInput;
  return kNavOk;
}

// Keeps the settings within what Recast's integer grids can hold, so the casts to int in Build
// cannot overflow. Finiteness is tested first because the range comparisons alone would let a NaN
// through.
int CheckSettings(const Settings& p) {
  const float fs[] = {p.cs, p.ch, p.slope, p.climb, p.height, p.radius};
  for (float f : fs)
    if (!Finite(f)) return kNavBadInput;
  if (p.cs <= 0 || p.ch <= 0 || p.slope < 0 || p.slope > 90 || p.climb < 0 || p.height <= 0 || p.radius < 0)
    return kNavBadInput;
  if (p.min_region < 0 || p.max_edge < 0 || p.min_region > kMaxGridCells || p.max_edge > kMaxGridCells)
    return kNavBadInput;
  for (int a = 0; a < 3; ++a)
    if (!Finite(p.bmin[a]) || !Finite(p.bmax[a]) || !(p.bmax[a] > p.bmin[a])) return kNavBadInput;
  // Cells per side, counted in double so that a tiny cell cannot overflow the count.
  const double w = std::ceil((double(p.bmax[0]) - p.bmin[0]) / p.cs);
  const double d = std::ceil((double(p.bmax[2]) - p.bmin[2]) / p.cs);
  const double h = (double(p.bmax[1]) - p.bmin[1]) / p.ch;
  // Recast stores span heights in 13 bits, at most 8191, so the height of the bounds in cells has
  // to stay under that. Bounds 100 high with 0.2 cells make about 500.
  if (h > 8000 || p.height / p.ch > 8000 || p.climb / p.ch > 8000) return kNavBadInput;
  if (p.radius / p.cs > 1000) return kNavBadInput;
  if (p.tiled) {
    if (p.tile_size < 8 || p.tile_size > kMaxGridCells) return kNavBadInput;
    // Partial tiles count as whole ones: 1000 by 600 cells with tile size 256 give 4 by 3, so 12
    // tiles. The product is taken in double, so it cannot overflow before the comparison.
    const double tiles = std::ceil(w / p.tile_size) * std::ceil(d / p.tile_size);
    if (tiles > double(1 << kMaxTileBits)) return kNavBadInput;
  } else if (w > kMaxGridCells || d > kMaxGridCells) {
    return kNavBadInput;
  }
  return kNavOk;
}

// ---- building one tile (or the one grid of the solo form) ----

struct Context : rcContext {
  // Logging stays on because doLog is how a failure's text is caught; the timers are of no use
  // here and are switched off.
  Context() : rcContext(true) { enableTimer(false); }
  std::string last_error;
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    // Holds the latest error only. BuildTile appends it to its own failure text right after the
    // Recast call that failed.
    if (category == RC_LOG_ERROR) last_error.assign(msg, size_t(std::max(0, len)));
  }
};

// Recast's objects come from its own allocator and must return through the matching free function.
// These deleters let unique_ptr do that on each early return of BuildTile.
struct HfDel { void operator()(rcHeightfield* p) const { rcFreeHeightField(p); } };
struct ChfDel { void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); } };
struct CsetDel { void operator()(rcContourSet* p) const { rcFreeContourSet(p); } };
struct PmeshDel { void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); } };
struct DmeshDel { void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); } };

// One run of BuildTile: the grid's size and bounds, with the border included in the tiled form,
// and the tile coordinates Detour files the result under. The solo form uses 0, 0.
struct Grid {
  rcConfig cfg{};
  int tx = 0, tz = 0;
};

// The x/z convex hull (monotone chain) of the vertices a block mesh uses.
std::vector<float> BlockHull(const Soup& s, int first_tri, int count, float* ymin, float* ymax) {
  std::vector<std::pair<float, float>> pts;
  *ymin = FLT_MAX;
  *ymax = -FLT_MAX;
  // The height range is gathered over the same corners as the outline, and is set even when the
  // outline comes out empty.
  for (int t = first_tri; t < first_tri + count; ++t) {
    for (int k = 0; k < 3; ++k) {
      const float* v = &s.verts[s.tris[t * 3 + k] * 3];
      pts.emplace_back(v[0], v[2]);
      *ymin = std::min(*ymin, v[1]);
      *ymax = std::max(*ymax, v[1]);
    }
  }
  // Sorting by x, then z, is what the chain below relies on. Duplicates go, so that the count
  // tested next is of distinct points.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  if (pts.size() < 3) return {};
  // Positive when o, a, b turn counter-clockwise in x/z. The chains drop a point at 0 or less, so
  // points along a straight side go too: for (0,0), (1,0), (2,0) the middle one gives 0 and is
  // removed.
  auto cross = [](const auto& o, const auto& a, const auto& b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  // Room for both chains: neither can hold more points than pts has.
  std::vector<std::pair<float, float>> hull(pts.size() * 2);
  size_t k = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
    hull[k++] = pts[i];
  }
  // Second chain, walked back from the largest point. The bound t keeps it from removing points of
  // the first chain. It ends by adding the starting point again, which is why the resize below
  // drops one: a unit square fills 5 places and keeps 4 corners.
  for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
    hull[k++] = pts[i - 1];
  }
  hull.resize(k - 1);
  // Points on one line collapse to two here, as with a wall seen exactly edge-on from above. Such
  // a block has no outline to clear, and only its rasterised triangles act.
  if (hull.size() < 3) return {};
  std::vector<float> out;
  // The y is only a filler: the marking call takes its height range as separate arguments and uses
  // x and z of these points.
  for (const auto& [x, z] : hull) out.insert(out.end(), {x, *ymin, z});
  return out;
}

// Builds one tile's polygon data; an empty result with kNavOk means nothing walkable in it.
int BuildTile(const Soup& s, const Settings& p, const Grid& g, int max_polys, std::vector<unsigned char>* out,
              std::string* why) {
  // The early kNavOk returns below leave this empty, and Build takes an empty result as a tile to
  // leave out.
  out->clear();
  Context ctx;
  const rcConfig& cfg = g.cfg;
  std::unique_ptr<rcHeightfield, HfDel> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch)) {
    *why = "no memory for the height field";
    return kNavBuildFailed;
  }
  // Starts as unwalkable throughout. Only walkable meshes get ids written in, so the triangles of
  // blocks are rasterised with the null area.
  std::vector<unsigned char> areas(size_t(s.ntris), RC_NULL_AREA);
  // Walkable meshes first, blocks last: where spans merge, the later span's area only gives way to an
  // earlier one that ends at the same height, so a block's top stays unwalkable.
  for (int pass = 0; pass < 2; ++pass) {
    int first = 0;
    for (int m = 0; m < s.mesh_count; ++m) {
      const int n = s.tri_counts[m];
      const bool block = s.types[m] == kNavMeshBlock;
      // Pass 0 takes the walkable meshes and pass 1 the blocks; an empty mesh is skipped in both.
      if (n > 0 && block == (pass == 1)) {
        unsigned char* a = areas.data() + first;
        if (!block) {
          // Recast marks only triangles within the slope limit, with its own walkable value, which
          // the loop below replaces by the mesh's area id. Steeper triangles keep the null area
          // but are still rasterised, so they stand as obstacles.
          rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, s.verts, s.nverts, s.tris + first * 3, n, a);
          for (int i = 0; i < n; ++i)
            if (a[i] != RC_NULL_AREA) a[i] = s.ids[s.kinds[m]];
        }
        if (!rcRasterizeTriangles(&ctx, s.verts, s.nverts, s.tris + first * 3, a, n, *hf, cfg.walkableClimb)) {
          *why = "rasterising failed: " + ctx.last_error;
          return kNavBuildFailed;
        }
      }
      // Outside the if on purpose: meshes left for the other pass, or empty, still take up their
      // place in tris.
      first += n;
    }
  }
  // The order matters. The first filter can make a low obstacle's top walkable again when it is
  // within a climb of the ground; the ledge and headroom filters then judge that result and may
  // take spans away.
  rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
  std::unique_ptr<rcCompactHeightfield, ChfDel> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf)) {
    *why = "compacting failed: " + ctx.last_error;
    return kNavBuildFailed;
  }
  // The compact field has its own copy of what it needs, so the first field's memory is given back
  // before the larger steps that follow.
  hf.reset();
  // A block's outline is cleared over its height even where it is too thin to stand out as a wall;
  // before the erosion, so the agent keeps its radius from it.
  int first = 0;
  for (int m = 0; m < s.mesh_count; ++m) {
    if (s.types[m] == kNavMeshBlock && s.tri_counts[m] > 0) {
      float ymin = 0, ymax = 0;
      std::vector<float> hull = BlockHull(s, first, s.tri_counts[m], &ymin, &ymax);
      // The cleared range starts one climb below the block's lowest point, so ground the block
      // hovers slightly over is cleared as well. With ymin 2, a climb of 4 cells and 0.25 cells it
      // runs from 1 up to ymax.
      if (!hull.empty())
        rcMarkConvexPolyArea(&ctx, hull.data(), int(hull.size() / 3), ymin - cfg.walkableClimb * cfg.ch, ymax,
                             RC_NULL_AREA, *chf);
    }
    first += s.tri_counts[m];
  }
  if (cfg.walkableRadius > 0 && !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) {
    *why = "erosion failed: " + ctx.last_error;
    return kNavBuildFailed;
  }
  // Regions grow along the distance field, so it has to be built first, and after the erosion,
  // whose result it measures. Regions under the minimum area are dropped and small ones merged
  // into neighbours where possible.
  if (!rcBuildDistanceField(&ctx, *chf) ||
      !rcBuildRegions(&ctx, *chf, cfg.borderSize, cfg.minRegionArea, cfg.mergeRegionArea)) {
    *why = "regions failed: " + ctx.last_error;
    return kNavBuildFailed;
  }
  std::unique_ptr<rcContourSet, CsetDel> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset)) {
    *why = "contours failed: " + ctx.last_error;
    return kNavBuildFailed;
  }
  if (cset->nconts == 0) return kNavOk;
  std::unique_ptr<rcPolyMesh, PmeshDel> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) {
    *why = "polygons failed: " + ctx.last_error;
    return kNavBuildFailed;
  }
  if (pmesh->npolys == 0) return kNavOk;
  // max_polys is what the polygon bits of a reference can number; a polygon past it could not be
  // addressed. Detour itself refuses 0xffff vertices or more in a tile.
  if (pmesh->npolys > max_polys || pmesh->nverts >= 0xffff) {
    *why = "too many polygons in one tile (" + std::to_string(pmesh->npolys) + ")";
    return kNavBuildFailed;
  }
  std::unique_ptr<rcPolyMeshDetail, DmeshDel> dmesh;
  if (p.detail) {
    dmesh.reset(rcAllocPolyMeshDetail());
    if (!dmesh ||
        !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *dmesh)) {
      *why = "height detail failed: " + ctx.last_error;
      return kNavBuildFailed;
    }
  }
  // Queries filter on flags, not on areas, so a walkable polygon without this flag would be
  // invisible to them.
  for (int i = 0; i < pmesh->npolys; ++i) pmesh->flags[i] = pmesh->areas[i] != RC_NULL_AREA ? kWalkFlag : 0;

  dtNavMeshCreateParams params{};
  params.verts = pmesh->verts;
  params.vertCount = pmesh->nverts;
  params.polys = pmesh->polys;
  params.polyAreas = pmesh->areas;
  params.polyFlags = pmesh->flags;
  params.polyCount = pmesh->npolys;
  params.nvp = pmesh->nvp;
  // With no detail mesh given, Detour triangulates each polygon by itself and still writes one
  // detail record per polygon. CheckTile relies on that and asks for equal counts in both cases.
  if (dmesh) {
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
  }
  // World units here, as set by the caller; the values in cfg are the same measures in rounded
  // cells and would be wrong for Detour.
  params.walkableHeight = p.height;
  params.walkableRadius = p.radius;
  params.walkableClimb = p.climb;
  params.tileX = g.tx;
  // Detour calls the second tile axis y; in this code it is z.
  params.tileY = g.tz;
  params.tileLayer = 0;
  // Taken from the polygon mesh and not from cfg: Recast has removed the border from these bounds,
  // so they cover just the tile's own square.
  rcVcopy(params.bmin, pmesh->bmin);
  rcVcopy(params.bmax, pmesh->bmax);
  params.cs = cfg.cs;
  params.ch = cfg.ch;
  params.buildBvTree = true;
  unsigned char* nav = nullptr;
  int nav_size = 0;
  if (!dtCreateNavMeshData(&params, &nav, &nav_size)) {
    *why = "the tile's polygon data could not be made";
    return kNavBuildFailed;
  }
  // The data is copied into the vector, then the original goes back to Detour's allocator, where
  // it came from.
  out->assign(nav, nav + nav_size);
  dtFree(nav);
  return kNavOk;
}

// ---- the container ----

void Put32(std::vector<unsigned char>& b, size_t at, uint32_t v) { std::memcpy(&b[at], &v, 4); }
// memcpy lets a value sit at any offset without alignment rules. The bytes are in the machine's
// own order, and Get32 and GetF read them the same way.
void PutF(std::vector<unsigned char>& b, size_t at, float v) { std::memcpy(&b[at], &v, 4); }
uint32_t Get32(const unsigned char* p, size_t at) {
  uint32_t v;
  std::memcpy(&v, p + at, 4);
  return v;
}
float GetF(const unsigned char* p, size_t at) {
  float v;
  std::memcpy(&v, p + at, 4);
  return v;
}

// The container's header in memory. WriteData and ParseHeader each spell out the same byte
// offsets, so a field added or moved in one must change in the other. form is 0 for a single grid
// and 1 for tiles.
struct Header {
  uint32_t form = 0, tile_count = 0, max_tiles = 0, max_polys = 0;
  unsigned char ids[kNavAreaKinds] = {};
  float bmin[3] = {}, bmax[3] = {};
  float tile_w = 0, tile_d = 0, height = 0, radius = 0, climb = 0, cs = 0, ch = 0;
};

struct TileRecord {
  int x = 0, z = 0;
  std::vector<unsigned char> bytes;
};

// Starts at byte 20, just past the checksum's own place at 16, so storing the sum does not change
// it. Callers must have made sure that len is at least 20; ParseHeader tests the header size
// first.
uint32_t Crc(const unsigned char* data, size_t len) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), data + 20, uInt(len - 20)));
}

// Layout: the header, then for each tile a record with x, z and byte count, followed by its bytes.
// The buffer starts as zeros, so words not written here are 0; Load insists on that for the
// record's word at offset 12.
std::vector<unsigned char> WriteData(const Header& h, const std::vector<TileRecord>& tiles) {
  size_t size = kNavDataHeaderSize;
  for (const auto& t : tiles) size += kNavTileRecordSize + t.bytes.size();
  std::vector<unsigned char> b(size, 0);
  std::memcpy(&b[0], kMagic, 4);
  Put32(b, 4, kNavDataVersion);
  Put32(b, 8, h.form);
  Put32(b, 12, uint32_t(size));
  Put32(b, 20, uint32_t(tiles.size()));
  std::memcpy(&b[24], h.ids, kNavAreaKinds);
  for (int a = 0; a < 3; ++a) {
    PutF(b, 32 + 4 * a, h.bmin[a]);
    PutF(b, 44 + 4 * a, h.bmax[a]);
  }
  PutF(b, 56, h.tile_w);
  PutF(b, 60, h.tile_d);
  Put32(b, 64, h.max_tiles);
  Put32(b, 68, h.max_polys);
  PutF(b, 72, h.height);
  PutF(b, 76, h.radius);
  PutF(b, 80, h.climb);
  PutF(b, 84, h.cs);
  PutF(b, 88, h.ch);
  size_t at = kNavDataHeaderSize;
  for (const auto& t : tiles) {
    Put32(b, at, uint32_t(t.x));
    Put32(b, at + 4, uint32_t(t.z));
    Put32(b, at + 8, uint32_t(t.bytes.size()));
    std::memcpy(&b[at + kNavTileRecordSize], t.bytes.data(), t.bytes.size());
    at += kNavTileRecordSize + t.bytes.size();
  }
  // Must come last, because it covers the tile count, the header fields and all the tiles written
  // above.
  Put32(b, 16, Crc(b.data(), b.size()));
  return b;
}

// Rounds up to a multiple of 4, as Detour pads each section of a tile: 13 becomes 16, and 16
// stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t(3); }
bool IsPow2(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }
// Rounds down, and gives 0 for 0 and 1. It is used on powers of two, where it is the number of
// bits needed: 16 gives 4.
int Log2(uint32_t v) {
  int r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

bool FiniteAll(const float* f, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

// Every count, index and float of one tile's polygon data, so that nothing Detour later reads lies
// outside it.
bool CheckTile(const unsigned char* p, size_t size, const Header& h, int tx, int tz) {
  // Works from the header outwards: counts, then the section sizes they imply, then each section's
  // contents. The header is copied out first, since the bytes may not be aligned for direct
  // access.
  if (size < sizeof(dtMeshHeader) || size % 4 != 0) return false;
  dtMeshHeader mh;
  std::memcpy(&mh, p, sizeof mh);
  if (mh.magic != DT_NAVMESH_MAGIC || mh.version != DT_NAVMESH_VERSION) return false;
  if (mh.x != tx || mh.y != tz || mh.layer != 0) return false;
  // Polygon numbers must fit the bits the container's header promises, since mesh->init sets up
  // references from that same figure.
  if (mh.polyCount <= 0 || uint32_t(mh.polyCount) > h.max_polys || mh.vertCount < 3 || mh.vertCount >= 0xffff)
    return false;
  if (mh.maxLinkCount < 0 || mh.detailMeshCount != mh.polyCount || mh.detailVertCount < 0 ||
      mh.detailTriCount < 0 || mh.offMeshConCount != 0 || mh.offMeshBase != mh.polyCount)
    return false;
  // Detour writes either no tree at all or room for two nodes per polygon.
  if (mh.bvNodeCount != 0 && mh.bvNodeCount != mh.polyCount * 2) return false;
  if (mh.maxLinkCount > 1 << 24 || mh.detailVertCount > 1 << 24 || mh.detailTriCount > 1 << 24) return false;
  const float hf[] = {mh.walkableHeight, mh.walkableRadius, mh.walkableClimb, mh.bmin[0], mh.bmin[1], mh.bmin[2],
                      mh.bmax[0],        mh.bmax[1],        mh.bmax[2],        mh.bvQuantFactor};
  if (!FiniteAll(hf, std::size(hf))) return false;
  for (int a = 0; a < 3; ++a)
    if (mh.bmin[a] > mh.bmax[a]) return false;
  if (mh.bvNodeCount > 0) {
    if (!(mh.bvQuantFactor > 0)) return false;
    // Detour scales query boxes by this factor into 16-bit numbers, so the scaled extent has to
    // stay below 65536. A tile 100 wide with a factor of 1/0.3 reaches about 333.
    for (int a = 0; a < 3; ++a)
      if (double(mh.bvQuantFactor) * (double(mh.bmax[a]) - mh.bmin[a]) > 65000.0) return false;
  }
  // The sections in the order Detour lays them out. It finds each one by adding up these same
  // sizes, so the sum has to match the record's size exactly; a smaller record would have it read
  // past the end.
  const size_t header_size = Align4(sizeof(dtMeshHeader));
  const size_t verts_size = Align4(sizeof(float) * 3 * size_t(mh.vertCount));
  const size_t polys_size = Align4(sizeof(dtPoly) * size_t(mh.polyCount));
  const size_t links_size = Align4(sizeof(dtLink) * size_t(mh.maxLinkCount));
  const size_t dmesh_size = Align4(sizeof(dtPolyDetail) * size_t(mh.detailMeshCount));
  const size_t dverts_size = Align4(sizeof(float) * 3 * size_t(mh.detailVertCount));
  const size_t dtris_size = Align4(4 * size_t(mh.detailTriCount));
  const size_t bv_size = Align4(sizeof(dtBVNode) * size_t(mh.bvNodeCount));
  if (header_size + verts_size + polys_size + links_size + dmesh_size + dverts_size + dtris_size + bv_size != size)
    return false;
  size_t at = header_size;
  std::vector<float> verts(size_t(mh.vertCount) * 3);
  std::memcpy(verts.data(), p + at, verts.size() * 4);
  if (!FiniteAll(verts.data(), verts.size())) return false;
  at += verts_size;
  std::vector<dtPoly> polys(size_t(mh.polyCount));
  std::memcpy(polys.data(), p + at, polys.size() * sizeof(dtPoly));
  // The links section is stepped over unread: Detour fills it in itself when the tile is added.
  at += polys_size + links_size;
  for (const dtPoly& poly : polys) {
    if (poly.getType() != DT_POLYTYPE_GROUND || poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON)
      return false;
    for (int j = 0; j < poly.vertCount; ++j) {
      if (poly.verts[j] >= mh.vertCount) return false;
      // 0 is a wall, 1 to polyCount is a polygon of this tile counted from 1, and the DT_EXT_LINK
      // bit marks a tile border with the side in the low byte.
      const unsigned short nei = poly.neis[j];
      if (nei & DT_EXT_LINK) {
        if ((nei & 0xff) > 7 && (nei & 0xff) != 0xff) return false;
      } else if (nei != 0 && nei > mh.polyCount) {
        return false;
      }
    }
  }
  std::vector<dtPolyDetail> dms(size_t(mh.detailMeshCount));
  std::memcpy(dms.data(), p + at, dms.size() * sizeof(dtPolyDetail));
  at += dmesh_size;
  std::vector<float> dverts(size_t(mh.detailVertCount) * 3);
  if (!dverts.empty()) std::memcpy(dverts.data(), p + at, dverts.size() * 4);
  if (!FiniteAll(dverts.data(), dverts.size())) return false;
  at += dverts_size;
  const unsigned char* dtris = p + at;
  at += dtris_size;
  for (size_t i = 0; i < dms.size(); ++i) {
    const dtPolyDetail& d = dms[i];
    // Added in 64 bits: a base of 4294967295 plus 1 would wrap to 0 in 32 bits and pass.
    if (uint64_t(d.vertBase) + d.vertCount > uint64_t(mh.detailVertCount)) return false;
    if (uint64_t(d.triBase) + d.triCount > uint64_t(mh.detailTriCount)) return false;
    // A polygon of n corners needs its n - 2 triangles: Detour's nearest-point search assumes at least one.
    if (d.triCount < polys[i].vertCount - 2) return false;
    // A detail triangle's corner below the polygon's vertex count names a polygon corner, and one
    // above it a detail vertex. For a quad with 3 detail vertices the limit is 7, and corner 5 is
    // detail vertex 1.
    const int limit = polys[i].vertCount + d.vertCount;
    bool outline = false;
    for (int t = 0; t < d.triCount; ++t) {
      const unsigned char* tri = &dtris[(size_t(d.triBase) + t) * 4];
      for (int k = 0; k < 3; ++k) {
        if (tri[k] >= limit) return false;
        outline = outline || (dtGetDetailTriEdgeFlags(tri[3], k) & DT_DETAIL_EDGE_BOUNDARY) != 0;
      }
    }
    // The nearest point off a polygon is searched on its outline edges, and none found reads null corners.
    if (!outline) return false;
  }
  if (mh.bvNodeCount > 0) {
    std::vector<dtBVNode> nodes(size_t(mh.bvNodeCount));
    std::memcpy(nodes.data(), p + at, nodes.size() * sizeof(dtBVNode));
    for (size_t i = 0; i < nodes.size(); ++i) {
      const int idx = nodes[i].i;
      // A node with i of 0 or more is a leaf naming a polygon. A negative one says how many nodes
      // to skip when its box is missed: -5 at node 3 continues at 8, which may be the end but not
      // beyond. The smallest int is refused first because it has no positive counterpart.
      if (idx >= 0 ? idx >= mh.polyCount : (idx == std::numeric_limits<int>::min() || i + size_t(-idx) > nodes.size()))
        return false;
    }
  }
  return true;
}

int ParseHeader(const unsigned char* data, int len, Header* h) {
  if (!data || len < kNavDataHeaderSize) return kNavBadData;
  if (std::memcmp(data, kMagic, 4) != 0 || Get32(data, 4) != kNavDataVersion) return kNavBadData;
  // The stored length is compared first, so the checksum runs only over a block whose size agrees
  // with its header.
  if (Get32(data, 12) != uint32_t(len) || Get32(data, 16) != Crc(data, size_t(len))) return kNavBadData;
  h->form = Get32(data, 8);
  h->tile_count = Get32(data, 20);
  std::memcpy(h->ids, data + 24, kNavAreaKinds);
  for (int a = 0; a < 3; ++a) {
    h->bmin[a] = GetF(data, 32 + 4 * a);
    h->bmax[a] = GetF(data, 44 + 4 * a);
  }
  h->tile_w = GetF(data, 56);
  h->tile_d = GetF(data, 60);
  h->max_tiles = Get32(data, 64);
  h->max_polys = Get32(data, 68);
  h->height = GetF(data, 72);
  h->radius = GetF(data, 76);
  h->climb = GetF(data, 80);
  h->cs = GetF(data, 84);
  h->ch = GetF(data, 88);
  const float fs[] = {h->bmin[0], h->bmin[1], h->bmin[2], h->bmax[0], h->bmax[1], h->bmax[2], h->tile_w,
                      h->tile_d,  h->height,  h->radius,  h->climb,   h->cs,      h->ch};
  if (!FiniteAll(fs, std::size(fs))) return kNavBadData;
  // Both limits must be powers of two, as their bits are packed side by side in a polygon
  // reference. More than 22 together would leave fewer than the 10 bits Detour demands for its
  // salt in a 32-bit reference. 16 tiles take 4 bits and leave 18 for polygons.
  if (h->form > 1 || h->tile_count == 0 || !IsPow2(h->max_tiles) || !IsPow2(h->max_polys) ||
      h->tile_count > h->max_tiles || Log2(h->max_tiles) > kMaxTileBits ||
      Log2(h->max_tiles) + Log2(h->max_polys) > 22)
    return kNavBadData;
  if (!(h->tile_w > 0) || !(h->tile_d > 0) || !(h->cs > 0) || !(h->ch > 0) || h->radius < 0 || h->height < 0)
    return kNavBadData;
  for (unsigned char id : h->ids)
    if (id == 0 || id >= DT_MAX_AREAS) return kNavBadData;
  return kNavOk;
}

// Navigation data made ready for queries: its own copy of each tile, which Detour links in place.
struct LoadedNav {
  Header h;
  // The mesh keeps pointers into these bytes and writes its links there, so they must not be
  // resized or freed while it exists.
  std::vector<std::vector<unsigned char>> tiles;
  dtNavMesh* mesh = nullptr;
  dtNavMeshQuery* query = nullptr;
  // Left at its defaults: any polygon with a flag passes, and the areas all cost the same, so
  // paths do not prefer one kind over another.
  dtQueryFilter filter;

  LoadedNav() = default;
  // A copy would free the same mesh and query twice and point into the other object's tiles.
  LoadedNav(const LoadedNav&) = delete;
  LoadedNav& operator=(const LoadedNav&) = delete;
  ~LoadedNav() {
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(mesh);  // before the tiles it points into
  }
};

// Reads and checks all records before Detour sees any of them. On failure nav may be half filled;
// its destructor copes, and Acquire discards it.
int Load(const unsigned char* data, int len, LoadedNav* nav) {
  if (int r = ParseHeader(data, len, &nav->h); r != kNavOk) return r;
  const Header& h = nav->h;
  size_t at = kNavDataHeaderSize;
  std::vector<TileRecord> recs;
  for (uint32_t i = 0; i < h.tile_count; ++i) {
    // Written as a subtraction because at never exceeds len, whereas at plus a size from the data
    // could go past the end before being compared.
    if (size_t(len) - at < size_t(kNavTileRecordSize)) return kNavBadData;
    TileRecord r;
    r.x = int(Get32(data, at));
    r.z = int(Get32(data, at + 4));
    const uint32_t n = Get32(data, at + 8);
    if (Get32(data, at + 12) != 0) return kNavBadData;
    at += kNavTileRecordSize;
    if (n > size_t(len) - at) return kNavBadData;
    // Widened before abs, since the smallest int has no positive counterpart in 32 bits.
    if (std::abs(int64_t(r.x)) > (1 << 20) || std::abs(int64_t(r.z)) > (1 << 20)) return kNavBadData;
    if (!CheckTile(data + at, n, h, r.x, r.z)) return kNavBadData;
    // A private copy, because addTile writes into the tile while the caller's bytes are const, and
    // in Lua's case belong to an immutable string.
    nav->tiles.emplace_back(data + at, data + at + n);
    at += n;
  }
  // Bytes left over after the last record mean that the tile count and the length disagree.
  if (at != size_t(len)) return kNavBadData;
  nav->mesh = dtAllocNavMesh();
  nav->query = dtAllocNavMeshQuery();
  if (!nav->mesh || !nav->query) return kNavBuildFailed;
  dtNavMeshParams params{};
  // Tile 0, 0 starts at the corner of the build bounds; the grids in Build are laid out from the
  // same corner.
  rcVcopy(params.orig, h.bmin);
  params.tileWidth = h.tile_w;
  params.tileHeight = h.tile_d;
  params.maxTiles = int(h.max_tiles);
  params.maxPolys = int(h.max_polys);
  if (dtStatusFailed(nav->mesh->init(&params))) return kNavBadData;
  // Also catches two records with the same x and z, as Detour refuses a second tile in an occupied
  // place.
  for (auto& t : nav->tiles) {
    // Flags 0: the tile stays ours (freed after the mesh).
    if (dtStatusFailed(nav->mesh->addTile(t.data(), int(t.size()), 0, 0, nullptr))) return kNavBadData;
  }
  if (dtStatusFailed(nav->query->init(nav->mesh, kQueryNodes))) return kNavBuildFailed;
  return kNavOk;
}

// The data last queried on this thread, ready: a game asks many questions of the same data, and making
// it ready (checks, copies, links) costs far more than comparing it with the copy kept here.
// The result code; on kNavOk `*out` is the ready data.
int Acquire(const unsigned char* data, int len, LoadedNav** out) {
  struct Cache {
    std::vector<unsigned char> bytes;
    std::unique_ptr<LoadedNav> nav;
  };
  // One entry per thread: a dtNavMeshQuery keeps its search state between calls and cannot serve
  // two threads at once. The entry is matched by content and not by address, so an equal block in
  // another buffer hits it too.
  thread_local Cache cache;
  *out = nullptr;
  if (!(data && len > 0 && cache.nav && cache.bytes.size() == size_t(len) &&
        std::memcmp(cache.bytes.data(), data, size_t(len)) == 0)) {
    // Loaded beside the cached entry, so data that fails its checks leaves the previous one in
    // place.
    auto nav = std::make_unique<LoadedNav>();
    if (int r = Load(data, len, nav.get()); r != kNavOk) return r;
    // Emptied before the bytes change, so that if copying them throws, the new bytes are never
    // paired with the old mesh. A pointer handed out earlier dies here: it is good only until the
    // thread's next Acquire with other data.
    cache.nav.reset();
    cache.bytes.assign(data, data + len);
    cache.nav = std::move(nav);
  }
  *out = cache.nav.get();
  return kNavOk;
}

// A query point must be finite and within reach of the tile grid's integer coordinates.
bool PointOk(const LoadedNav& nav, const NavPoint& p) {
  if (!Finite(p.x) || !Finite(p.y) || !Finite(p.z)) return false;
  // Detour turns a position into tile numbers by a cast to int; 1e8 tiles either way stays well
  // inside that range.
  const double tx = (double(p.x) - nav.h.bmin[0]) / nav.h.tile_w;
  const double tz = (double(p.z) - nav.h.bmin[2]) / nav.h.tile_d;
  return std::fabs(tx) < 1e8 && std::fabs(tz) < 1e8 && std::fabs(p.y) < 1e30f;
}

// A sideways search reach, at most one tile: the search visits every tile its box touches, and the data's
// own sizes (cell, radius) must not make that a sweep over millions of empty tiles.
float SideReach(const LoadedNav& nav, float want) {
  return std::min(want, std::min(nav.h.tile_w, nav.h.tile_d));
}

// The polygon under or over the point (the nearest in height); 0 when none.
dtPolyRef PolyAt(const LoadedNav& nav, const NavPoint& p, float* nearest) {
  const float pos[3] = {p.x, p.y, p.z};
  // Tall enough to span the whole height of the data from wherever the point is. With bounds from
  // 0 to 20, an agent height of 2 and a point at y 5 it is 15 + 2 + 1 = 18.
  const float reach = std::max(std::fabs(p.y - nav.h.bmin[1]), std::fabs(p.y - nav.h.bmax[1])) + nav.h.height + 1;
  const float side = SideReach(nav, nav.h.cs * 0.5f);
  const float ext[3] = {side, reach, side};
  dtPolyRef ref = 0;
  bool over = false;
  float pt[3];
  // over tells whether the point's x/z lies inside the polygon found. The box is half a cell wide
  // to each side, so a polygon that is merely beside the point can be returned, and it is turned
  // down here.
  if (dtStatusFailed(nav.query->findNearestPoly(pos, ext, &nav.filter, &ref, pt, &over)) || !ref || !over) return 0;
  if (nearest) rcVcopy(nearest, pt);
  return ref;
}

template <class T>
int Hand(const std::vector<T>& v, T** out, int* len) {
  *out = nullptr;
  *len = 0;
  // An empty list is a success with a null pointer and length 0.
  if (v.empty()) return kNavOk;
  *out = static_cast<T*>(std::malloc(v.size() * sizeof(T)));
  if (!*out) return kNavBuildFailed;
  // malloc'ed memory, because the caller releases it through FreeNavData, which calls free. The
  // length counts elements, not bytes.
  std::memcpy(*out, v.data(), v.size() * sizeof(T));
  *len = int(v.size());
  return kNavOk;
}

template <class T>
void Clear(T** out, int* len) {
  if (out) *out = nullptr;
  if (len) *len = 0;
}

// Checks the input, derives Recast's cell settings, lays out one grid or many, and packs those
// that produced polygons. The two outputs are set only on success; until then they hold null and
// 0.
int Build(const Soup& s, Settings p, unsigned char** data, int* data_len) {
  if (!data || !data_len) return kNavBadInput;
  *data = nullptr;
  *data_len = 0;
  if (int r = CheckSoup(s); r != kNavOk) return r;
  if (int r = CheckSettings(p); r != kNavOk) return r;

  rcConfig base{};
  base.cs = p.cs;
  base.ch = p.ch;
  base.walkableSlopeAngle = p.slope;
  // Each rounding errs towards less walkable ground: height and radius go up, climb goes down.
  // With 0.25 high cells a height of 1.8 becomes 8 cells and a climb of 0.9 becomes 3; a radius of
  // 0.5 on 0.3 cells becomes 2. Recast needs at least 3 cells of height.
  base.walkableHeight = std::max(3, int(std::ceil(p.height / p.ch)));
  base.walkableClimb = int(std::floor(p.climb / p.ch));
  base.walkableRadius = int(std::ceil(p.radius / p.cs));
  base.maxEdgeLen = p.max_edge;
  base.maxSimplificationError = 1.3f;
  // The setting is the side of a square, so 8 means regions of fewer than 64 cells are dropped.
  base.minRegionArea = p.min_region * p.min_region;
  base.mergeRegionArea = 20 * 20;
  base.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
  base.detailSampleDist = p.cs * 6;
  base.detailSampleMaxError = p.ch;
  rcVcopy(base.bmin, p.bmin);
  rcVcopy(base.bmax, p.bmax);
  int gw = 0, gd = 0;
  rcCalcGridSize(p.bmin, p.bmax, p.cs, &gw, &gd);

  Header h;
  std::memcpy(h.ids, s.ids, kNavAreaKinds);
  rcVcopy(h.bmin, p.bmin);
  rcVcopy(h.bmax, p.bmax);
  h.height = p.height;
  h.radius = p.radius;
  h.climb = p.climb;
  h.cs = p.cs;
  h.ch = p.ch;
  std::vector<Grid> grids;
  if (!p.tiled) {
    h.form = 0;
    h.tile_w = p.bmax[0] - p.bmin[0];
    h.tile_d = p.bmax[2] - p.bmin[2];
    h.max_tiles = 1;
    // A single tile needs no tile bits, so all 22 go to polygon numbers.
    h.max_polys = 1u << 22;
    Grid g;
    g.cfg = base;
    g.cfg.width = gw;
    g.cfg.height = gd;
    grids.push_back(g);
  } else {
    h.form = 1;
    const int ts = p.tile_size;
    const float tcs = ts * p.cs;
    // Rounds up so that a partial tile at the far edge is kept: 1000 cells with tile size 256 give
    // 1255 / 256 = 4 tiles.
    const int tw = (gw + ts - 1) / ts, td = (gd + ts - 1) / ts;
    h.tile_w = h.tile_d = tcs;
    uint32_t max_tiles = 1;
    while (max_tiles < uint32_t(tw * td)) max_tiles <<= 1;
    h.max_tiles = max_tiles;
    // Each doubling of the tile limit halves the polygons a tile may have. 12 tiles round up to
    // 16, which takes 4 bits and leaves 18, or 262144 polygons. Finer tiles can thus make
    // BuildTile fail less or more, depending on the detail in each.
    h.max_polys = 1u << (22 - Log2(max_tiles));
    for (int z = 0; z < td; ++z) {
      for (int x = 0; x < tw; ++x) {
        Grid g;
        g.cfg = base;
        g.cfg.tileSize = ts;
        // Neighbouring tiles are built apart and must agree along their shared edge, so each one
        // also sees the ground around it: the agent radius for the erosion and 3 cells to spare. A
        // radius of 2 cells gives a border of 5, and a 256 tile is built 266 wide.
        g.cfg.borderSize = base.walkableRadius + 3;
        g.cfg.width = g.cfg.height = ts + 2 * g.cfg.borderSize;
        // Pushed out by the border on each side; the tile's own square still starts at x times the
        // tile size. The height range stays that of the whole build.
        g.cfg.bmin[0] = p.bmin[0] + x * tcs - g.cfg.borderSize * p.cs;
        g.cfg.bmin[2] = p.bmin[2] + z * tcs - g.cfg.borderSize * p.cs;
        g.cfg.bmax[0] = p.bmin[0] + (x + 1) * tcs + g.cfg.borderSize * p.cs;
        g.cfg.bmax[2] = p.bmin[2] + (z + 1) * tcs + g.cfg.borderSize * p.cs;
        g.tx = x;
        g.tz = z;
        grids.push_back(g);
      }
    }
  }
  std::vector<TileRecord> tiles;
  for (const Grid& g : grids) {
    TileRecord t;
    std::string why;
    if (int r = BuildTile(s, p, g, int(h.max_polys), &t.bytes, &why); r != kNavOk) {
      engine::lua::DebugPrint("MapNav.Build: tile %d,%d: %s", g.tx, g.tz, why.c_str());
      // One failed tile fails the whole build, so the data never has a hole where ground was
      // expected.
      return r;
    }
    // Records carry their own coordinates, so leaving out empty tiles shifts nothing.
    if (t.bytes.empty()) continue;
    t.x = g.tx;
    t.z = g.tz;
    tiles.push_back(std::move(t));
  }
  if (tiles.empty()) return kNavEmpty;
  const std::vector<unsigned char> bytes = WriteData(h, tiles);
  // Lengths cross the C interface as int, so a larger block could not be described.
  if (bytes.size() > size_t(std::numeric_limits<int>::max())) return kNavBuildFailed;
  int n = 0;
  return Hand(bytes, data, &n) == kNavOk ? (*data_len = n, kNavOk) : kNavBuildFailed;
}

Soup MakeSoup(int mesh_count, const int* types, const int* areas, const int* tri_counts, const float* verts,
              int vert_float_count, const int* tris, int tri_index_count, const unsigned char (&ids)[kNavAreaKinds],
              int* bad) {
  Soup s;
  s.mesh_count = mesh_count;
  s.types = types;
  s.kinds = areas;
  s.tri_counts = tri_counts;
  s.verts = verts;
  s.tris = tris;
  std::memcpy(s.ids, ids, kNavAreaKinds);
  *bad = kNavOk;
  // Callers count floats and indices, the soup counts vertices and triangles. 10 floats are no
  // whole number of vertices, so that is a count error. When *bad is set, the soup must not be
  // used.
  if (vert_float_count < 0 || tri_index_count < 0) *bad = kNavBadInput;
  else if (vert_float_count % 3 != 0 || tri_index_count % 3 != 0) *bad = kNavBadCounts;
  s.nverts = vert_float_count / 3;
  s.ntris = tri_index_count / 3;
  return s;
}

// ---- queries, with their result codes (the C functions and the Lua module share them) ----

int QueryPath(const unsigned char* data, int len, NavPoint start, NavPoint end, float y_extent,
              std::vector<float>* out) {
  out->clear();
  LoadedNav* loaded = nullptr;
  if (int r = Acquire(data, len, &loaded); r != kNavOk) return r;
  LoadedNav& nav = *loaded;
  if (!PointOk(nav, start) || !PointOk(nav, end) || !Finite(y_extent) || !(y_extent > 0) || y_extent > 1e30f)
    return kNavBadInput;
  // Start and end may lie a little off the mesh: up to four cells or the agent's radius sideways,
  // whichever is more, and y_extent up or down.
  const float side = SideReach(nav, std::max(nav.h.radius, nav.h.cs * 4));
  const float ext[3] = {side, y_extent, side};
  const float spos[3] = {start.x, start.y, start.z}, epos[3] = {end.x, end.y, end.z};
  dtPolyRef sref = 0, eref = 0;
  float spt[3], ept[3];
  if (dtStatusFailed(nav.query->findNearestPoly(spos, ext, &nav.filter, &sref, spt)) || !sref) return kNavNoPoly;
  if (dtStatusFailed(nav.query->findNearestPoly(epos, ext, &nav.filter, &eref, ept)) || !eref) return kNavNoPoly;
  std::vector<dtPolyRef> polys(kMaxPathPolys);
  int npolys = 0;
  const dtStatus st = nav.query->findPath(sref, eref, spt, ept, &nav.filter, polys.data(), &npolys, kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return kNavNoPath;
  // Either sign is enough: the search says it gave up early, or the corridor does not end in the
  // end point's polygon, as when the buffer was too short.
  const bool partial = dtStatusDetail(st, DT_PARTIAL_RESULT) || polys[size_t(npolys) - 1] != eref;
  float goal[3];
  rcVcopy(goal, ept);
  // The corridor stops short of the end, so the goal moves to the point of its last polygon
  // closest to it; the straight path then stays within the corridor.
  if (polys[size_t(npolys) - 1] != eref) nav.query->closestPointOnPoly(polys[size_t(npolys) - 1], ept, goal, nullptr);
  std::vector<float> pts(size_t(kMaxPathPoints) * 3);
  std::vector<unsigned char> flags(kMaxPathPoints);
  std::vector<dtPolyRef> refs(kMaxPathPoints);
  int n = 0;
  if (dtStatusFailed(nav.query->findStraightPath(spt, goal, polys.data(), npolys, pts.data(), flags.data(),
                                                 refs.data(), &n, kMaxPathPoints)) ||
      n == 0)
    return kNavNoPath;
  // n counts corners, each three floats: a direct path of two corners gives 6.
  out->assign(pts.begin(), pts.begin() + n * 3);
  return partial ? kNavPartialPath : kNavOk;
}

// Whether walking straight from s (over polygon ref) to e in x/z leaves the mesh. The walk that the
// query library offers follows links until it meets a wall and trusts the data to make progress; data
// edited past its checks could send it round in circles, so this walk counts its steps (a true walk
// never enters a polygon twice) and calls a walk that does not end blocked.
bool WalkBlocked(const LoadedNav& nav, dtPolyRef ref, const float* s, const float* e) {
  const dtNavMesh* mesh = nav.mesh;
  // One step per polygon of all loaded tiles is the most a true walk can need, plus a small
  // allowance.
  int64_t steps = 16;
  for (int i = 0; i < mesh->getMaxTiles(); ++i)
    if (const dtMeshTile* t = mesh->getTile(i); t && t->header) steps += t->header->polyCount;
  for (dtPolyRef cur = ref; steps > 0; --steps) {
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (dtStatusFailed(mesh->getTileAndPolyByRef(cur, &tile, &poly))) return true;
    const int nv = poly->vertCount;
    float verts[DT_VERTS_PER_POLYGON * 3];
    for (int k = 0; k < nv; ++k) rcVcopy(&verts[k * 3], &tile->verts[poly->verts[k] * 3]);
    float tmin = 0, tmax = 0;
    int seg_min = -1, seg_max = -1;
    // Clips the walk to this polygon in x/z. A miss means the walk has lost the polygon it should
    // be in, and counts as blocked. seg_max is the edge it leaves by and tmax how far along it
    // does so, from 0 at s to 1 at e.
    if (!dtIntersectSegmentPoly2D(s, e, verts, nv, tmin, tmax, seg_min, seg_max)) return true;
    if (seg_max == -1) return false;  // the end lies in this polygon
    dtPolyRef next = 0;
    for (unsigned int li = poly->firstLink; li != DT_NULL_LINK && !next; li = tile->links[li].next) {
      const dtLink& link = tile->links[li];
      if (link.edge != seg_max) continue;
      // Side 0xff is a link inside the tile and always covers the whole edge; a border link
      // covering 0 to 255 does too. Setting next ends the loop at its condition.
      if (link.side == 0xff || (link.bmin == 0 && link.bmax == 255)) {
        next = link.ref;
        continue;
      }
      // A link to another tile may cover part of the edge only: it counts where the walk crosses it.
      const float* left = &verts[link.edge * 3];
      const float* right = &verts[((link.edge + 1) % nv) * 3];
      // Sides 0 and 4 face along x, so the shared edge runs along z and is compared there; the
      // other sides are compared along x.
      const int axis = (link.side == 0 || link.side == 4) ? 2 : 0;
      // bmin and bmax are fractions of the edge in 255ths. On an edge from z 0 to 10, 51 and 153
      // cover 2 to 6: a walk crossing at 5 goes through, one crossing at 7 does not.
      float lo = left[axis] + (right[axis] - left[axis]) * (link.bmin / 255.0f);
      float hi = left[axis] + (right[axis] - left[axis]) * (link.bmax / 255.0f);
      if (lo > hi) std::swap(lo, hi);
      const float at = s[axis] + (e[axis] - s[axis]) * tmax;
      if (at >= lo && at <= hi) next = link.ref;
    }
    // No link at the crossing means the edge is a wall there.
    if (!next) return true;
    cur = next;
  }
  return true;
}

int QueryInBlock(const unsigned char* data, int len, NavPoint start, NavPoint end, bool* blocked) {
  LoadedNav* loaded = nullptr;
  if (int r = Acquire(data, len, &loaded); r != kNavOk) return r;
  LoadedNav& nav = *loaded;
  if (!PointOk(nav, start) || !PointOk(nav, end)) return kNavBadInput;
  float at[3];
  const dtPolyRef ref = PolyAt(nav, start, at);
  // A start that is not over the mesh counts as blocked, and is not reported as an error.
  if (!ref) {
    *blocked = true;
    return kNavOk;
  }
  const float spos[3] = {start.x, at[1], start.z}, epos[3] = {end.x, end.y, end.z};
  *blocked = WalkBlocked(nav, ref, spos, epos);
  return kNavOk;
}

int QueryArea(const unsigned char* data, int len, NavPoint pos, int* area) {
  LoadedNav* loaded = nullptr;
  if (int r = Acquire(data, len, &loaded); r != kNavOk) return r;
  LoadedNav& nav = *loaded;
  if (!PointOk(nav, pos)) return kNavBadInput;
  *area = 0;
  const dtPolyRef ref = PolyAt(nav, pos, nullptr);
  // The answer stays 0 here, which cannot be confused with a built area, as CheckSoup refuses 0 as
  // an id.
  if (!ref) return kNavOk;
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  if (dtStatusFailed(nav.mesh->getTileAndPolyByRef(ref, &tile, &poly))) return kNavBadData;
  *area = poly->getArea();
  return kNavOk;
}

int QueryHeight(const unsigned char* data, int len, NavPoint pos, float* height) {
  *height = std::numeric_limits<float>::quiet_NaN();
  // The NaN set above stays in place on each failure below; GetPosHeight depends on that, since it
  // has no other way to report one.
  LoadedNav* loaded = nullptr;
  if (int r = Acquire(data, len, &loaded); r != kNavOk) return r;
  LoadedNav& nav = *loaded;
  if (!PointOk(nav, pos)) return kNavBadInput;
  const dtPolyRef ref = PolyAt(nav, pos, nullptr);
  if (!ref) return kNavNoPoly;
  const float p[3] = {pos.x, pos.y, pos.z};
  float h = 0;
  // Uses the detail triangles, so with height detail built the answer follows the ground more
  // closely than the flat polygon would.
  if (dtStatusFailed(nav.query->getPolyHeight(ref, p, &h))) return kNavNoPoly;
  *height = h;
  return kNavOk;
}

// Flat lists for drawing: three floats a vertex, three indices a triangle, two a line, and one
// area per triangle. Indices count vertices from 0; LuaPreview shifts them for scripts.
struct Preview {
  std::vector<float> verts;
  std::vector<int> tris, lines;
  std::vector<unsigned char> areas;
};

int QueryPreview(const unsigned char* data, int len, Preview* out) {
  LoadedNav* loaded = nullptr;
  if (int r = Acquire(data, len, &loaded); r != kNavOk) return r;
  LoadedNav& nav = *loaded;
  const dtNavMesh* mesh = nav.mesh;
  for (int i = 0; i < mesh->getMaxTiles(); ++i) {
    const dtMeshTile* tile = mesh->getTile(i);
    if (!tile || !tile->header) continue;
    // Each tile adds its polygon vertices and then its detail vertices to one shared list, so its
    // local numbers are shifted by what was there before.
    const int base = int(out->verts.size() / 3);
    const int nv = tile->header->vertCount;
    out->verts.insert(out->verts.end(), tile->verts, tile->verts + nv * 3);
    out->verts.insert(out->verts.end(), tile->detailVerts, tile->detailVerts + tile->header->detailVertCount * 3);
    for (int pi = 0; pi < tile->header->polyCount; ++pi) {
      const dtPoly& poly = tile->polys[pi];
      const dtPolyDetail& pd = tile->detailMeshes[pi];
      for (int t = 0; t < pd.triCount; ++t) {
        const unsigned char* tv = &tile->detailTris[(pd.triBase + t) * 4];
        // Corners past the polygon's own count are detail vertices, which sit after the tile's nv
        // polygon vertices. With base 100, nv 40 and vertBase 12, corner 5 of a quad becomes 100 +
        // 40 + 12 + 1 = 153.
        for (int k = 0; k < 3; ++k)
          out->tris.push_back(tv[k] < poly.vertCount ? base + poly.verts[tv[k]]
                                                     : base + nv + int(pd.vertBase) + (tv[k] - poly.vertCount));
        out->areas.push_back(poly.getArea());
      }
      for (int j = 0; j < poly.vertCount; ++j) {
        const unsigned short nei = poly.neis[j];
        // An edge inside the tile is shared by two polygons: the lower-numbered one lists it.
        if (nei != 0 && !(nei & DT_EXT_LINK) && nei - 1 < pi) continue;
        // Walls and tile-border edges get here as well, so a border between two tiles is listed
        // once by each of them. The modulo closes the outline from the last corner to the first.
        out->lines.push_back(base + poly.verts[j]);
        out->lines.push_back(base + poly.verts[(j + 1) % poly.vertCount]);
      }
    }
  }
  return kNavOk;
}

// ---- the Lua module ----

NavPoint CheckPoint(lua_State* L, int idx) {
  return NavPoint{float(luaL_checknumber(L, idx)), float(luaL_checknumber(L, idx + 1)),
                  float(luaL_checknumber(L, idx + 2))};
}

int LuaFail(lua_State* L, const char* fn, int r) {
  // Scripts get nil and a message instead of a raised error; the 2 is the result count, so callers
  // can return this call directly.
  lua_pushnil(L);
  lua_pushfstring(L, "map_manager.%s: %s", fn, NavResultText(r));
  return 2;
}

template <class T>
void PushList(lua_State* L, const std::vector<T>& v, int add) {
  lua_createtable(L, int(v.size()), 0);
  for (size_t i = 0; i < v.size(); ++i) {
    // add is 1 for lists of indices, which turns them into Lua's counting from 1, and 0 for plain
    // values such as area ids.
    if constexpr (std::is_floating_point_v<T>) lua_pushnumber(L, v[i]);
    else lua_pushinteger(L, lua_Integer(v[i]) + add);
    lua_rawseti(L, -2, lua_Integer(i + 1));
  }
}

// The data string at index 1; a length past int reads as -1, which every query refuses as bad data.
const unsigned char* CheckData(lua_State* L, int* len) {
  size_t n = 0;
  const char* d = luaL_checklstring(L, 1, &n);
  *len = n > size_t(std::numeric_limits<int>::max()) ? -1 : int(n);
  return reinterpret_cast<const unsigned char*>(d);
}

// Every luaL_check runs before any C++ object with a destructor exists, and those die before a failure
// is pushed, so no Lua error can skip them.
int LuaStraightPath(lua_State* L) {
  int n = 0;
  const unsigned char* d = CheckData(L, &n);
  // Each point takes three arguments: the start is 2 to 4, the end 5 to 7, and the vertical reach
  // follows at 8.
  const NavPoint s = CheckPoint(L, 2), e = CheckPoint(L, 5);
  const float y = float(luaL_checknumber(L, 8));
  int r;
  {
    std::vector<float> path;
    r = QueryPath(d, n, s, e, y, &path);
    // A partial path is a success too: the script gets the list and a flag that is true when the
    // end was not reached.
    if (r >= 0) {
      PushList(L, path, 0);
      lua_pushboolean(L, r == kNavPartialPath);
      return 2;
    }
  }
  return LuaFail(L, "GetStraightPath", r);
}

// The overload follows Answer's T, so a blocked test reaches the script as a boolean and an area
// as an integer.
void PushAnswer(lua_State* L, bool v) { lua_pushboolean(L, v); }
void PushAnswer(lua_State* L, int v) { lua_pushinteger(L, v); }
void PushAnswer(lua_State* L, float v) { lua_pushnumber(L, v); }

// One answer of type T from query(data, length, &answer); the query reads its points itself.
template <class T, class Query>
int Answer(lua_State* L, const char* fn, const Query& query) {
  int n = 0;
  const unsigned char* d = CheckData(L, &n);
  T v{};
  const int r = query(d, n, &v);
  if (r < 0) return LuaFail(L, fn, r);
  PushAnswer(L, v);
  return 1;
}

int LuaInBlock(lua_State* L) {
  return Answer<bool>(L, "IsPosInBlock", [L](const unsigned char* d, int n, bool* v) {
    // The points are read as arguments, so a bad one raises its Lua error before the query has
    // begun and created anything to clean up.
    return QueryInBlock(d, n, CheckPoint(L, 2), CheckPoint(L, 5), v);
  });
}

int LuaAreaID(lua_State* L) {
  return Answer<int>(L, "GetPosAreaID",
                     [L](const unsigned char* d, int n, int* v) { return QueryArea(d, n, CheckPoint(L, 2), v); });
}

int LuaHeight(lua_State* L) {
  return Answer<float>(L, "GetPosHeight",
                       [L](const unsigned char* d, int n, float* v) { return QueryHeight(d, n, CheckPoint(L, 2), v); });
}

// ---- building from a script ----

constexpr size_t kMaxScriptFloats = size_t(1) << 24;

// Owns the arrays that the Soup in LuaBuild merely points into, so it has to outlive the call to
// Build.
struct ScriptBuild {
  std::vector<int> types, kinds, tri_counts, tris;
  std::vector<float> verts;
  Settings p;
  unsigned char ids[kNavAreaKinds] = {1, 2, 3, 4, 5, 6, 7};
  bool have_bounds = false;
};

// t[key] of the table at idx, without metamethods (which could raise past the C++ locals).
int RawField(lua_State* L, int idx, const char* key) {
  // Pushing the key moves everything below it one place further from the top, hence the correction
  // for a negative idx. The value is left on the stack for the caller to pop.
  lua_pushstring(L, key);
  return lua_rawget(L, idx < 0 ? idx - 1 : idx);
}

// A number field: absent keeps *out; anything but a number is an error (false).
bool NumberField(lua_State* L, int idx, const char* key, double* out) {
  const int t = RawField(L, idx, key);
  int isnum = 1;
  if (t != LUA_TNIL) *out = lua_tonumberx(L, -1, &isnum);
  lua_pop(L, 1);
  // The type test refuses strings such as "5", which the conversion alone would accept.
  return t == LUA_TNIL || (t == LUA_TNUMBER && isnum);
}

// A list of numbers at the top of the stack, appended to out; false for anything else or too many.
template <class T>
bool NumberList(lua_State* L, std::vector<T>* out) {
  if (lua_type(L, -1) != LUA_TTABLE) return false;
  const size_t n = lua_rawlen(L, -1);
  // The second test limits the total over all meshes, since each one appends to the same list. The
  // subscripts and sizes derived from it therefore fit an int.
  if (n > kMaxScriptFloats || out->size() + n > kMaxScriptFloats) return false;
  for (size_t i = 1; i <= n; ++i) {
    int isnum = 0;
    lua_rawgeti(L, -1, lua_Integer(i));
    const double v = lua_tonumberx(L, -1, &isnum);
    lua_pop(L, 1);
    if (!isnum) return false;
    if constexpr (std::is_integral_v<T>) {
      // The range is tested before the cast, which would be undefined outside it; a NaN fails the
      // first test. 2.5 is refused and not rounded.
      if (!(v >= -2147483648.0 && v <= 2147483647.0) || v != std::floor(v)) return false;
      out->push_back(T(v));
    } else {
      out->push_back(T(v));
    }
  }
  return true;
}

// Reads map_manager.BuildNavMesh's two tables; the error text, or null.
const char* ReadScriptBuild(lua_State* L, ScriptBuild* b) {
  if (lua_type(L, 1) != LUA_TTABLE) return "the meshes are not a table";
  if (!lua_isnoneornil(L, 2) && lua_type(L, 2) != LUA_TTABLE) return "the settings are not a table";
  const size_t meshes = lua_rawlen(L, 1);
  if (meshes > size_t(1) << 20) return "too many meshes";
  for (size_t m = 1; m <= meshes; ++m) {
    if (lua_rawgeti(L, 1, lua_Integer(m)) != LUA_TTABLE) {
      lua_pop(L, 1);
      return "a mesh is not a table";
    }
    double type = kNavMeshWalkable, area = kNavAreaLand;
    const bool fields_ok = NumberField(L, -1, "type", &type) && NumberField(L, -1, "area", &area);
    // Scripts number vertices within each mesh; this is where the mesh's own start in the shared
    // list.
    const int base = int(b->verts.size() / 3);
    RawField(L, -1, "verts");
    // The running total can be tested in place of this mesh's share, because the meshes before it
    // already left a multiple of 3.
    const bool verts_ok = NumberList(L, &b->verts) && b->verts.size() % 3 == 0;
    lua_pop(L, 1);
    const size_t first = b->tris.size();
    RawField(L, -1, "tris");
    const bool tris_ok = NumberList(L, &b->tris) && (b->tris.size() - first) % 3 == 0;
    // Takes off both the tris value and the mesh table. The errors are returned only after this,
    // so each path leaves the stack as it was.
    lua_pop(L, 2);
    if (!fields_ok || type != std::floor(type) || area != std::floor(area) || std::fabs(type) > 1e6 ||
        std::fabs(area) > 1e6)
      return "a mesh's type or area is not an integer";
    if (!verts_ok) return "a mesh's verts are not a list of x, y, z numbers";
    if (!tris_ok) return "a mesh's tris are not a list of vertex numbers, three a triangle";
    const int nverts = int(b->verts.size() / 3) - base;
    for (size_t i = first; i < b->tris.size(); ++i) {
      // Vertex numbers from 1 within the mesh; one outside it is left out of range for the counts check.
      const int v = b->tris[i];
      // With 4 vertices before it, a mesh of 3 maps its 1 to 4 and its 3 to 6. Its 4 becomes -1
      // and does not reach into the next mesh; CheckSoup then reports the counts.
      b->tris[i] = v >= 1 && v <= nverts ? base + v - 1 : -1;
    }
    b->types.push_back(int(type));
    b->kinds.push_back(int(area));
    b->tri_counts.push_back(int((b->tris.size() - first) / 3));
  }
  Settings& p = b->p;
  double cs = 0.3, ch = 0.2, slope = 45, climb = 0.9, height = 2, radius = 0.6, min_region = 8, max_edge = 12;
  double tile = 0;
  bool detail = true, tiled = false;
  if (lua_type(L, 2) == LUA_TTABLE) {
    if (!NumberField(L, 2, "cell_size", &cs) || !NumberField(L, 2, "cell_height", &ch) ||
        !NumberField(L, 2, "max_slope", &slope) || !NumberField(L, 2, "max_climb", &climb) ||
        !NumberField(L, 2, "agent_height", &height) || !NumberField(L, 2, "agent_radius", &radius) ||
        !NumberField(L, 2, "min_region_size", &min_region) || !NumberField(L, 2, "max_edge_len", &max_edge))
      return "a setting is not a number";
    // The mere presence of tile_size selects the tiled form. A value that is no number becomes -1,
    // which CheckSettings refuses as too small.
    if (RawField(L, 2, "tile_size") != LUA_TNIL) {
      int isnum = 0;
      tile = lua_tonumberx(L, -1, &isnum);
      tiled = true;
      if (!isnum) tile = -1;
    }
    lua_pop(L, 1);
    if (RawField(L, 2, "detail") != LUA_TNIL) detail = lua_toboolean(L, -1);
    lua_pop(L, 1);
    for (const char* key : {"bmin", "bmax"}) {
      std::vector<float> v;
      const int t = RawField(L, 2, key);
      const bool ok = t == LUA_TNIL || (NumberList(L, &v) && v.size() == 3);
      lua_pop(L, 1);
      if (!ok) return "bmin and bmax are lists of x, y, z";
      if (!v.empty()) std::copy(v.begin(), v.end(), std::strcmp(key, "bmin") == 0 ? p.bmin : p.bmax);
      if (!v.empty()) b->have_bounds = true;
    }
    std::vector<int> ids;
    const int t = RawField(L, 2, "area_ids");
    const bool ids_ok = t == LUA_TNIL || (NumberList(L, &ids) && ids.size() == kNavAreaKinds);
    lua_pop(L, 1);
    if (!ids_ok) return "area_ids is a list of seven ids";
    // Ids outside a byte become 0, which CheckSoup refuses; a bare cast would turn 257 into a
    // valid-looking 1.
    for (size_t i = 0; i < ids.size(); ++i) b->ids[i] = ids[i] >= 0 && ids[i] <= 255 ? (unsigned char)ids[i] : 0;
  }
  // Fractions, NaN and values too large become -1, which CheckSettings turns down, so a bad
  // setting is reported and not silently rounded.
  auto to_int = [](double v) { return v >= -1e9 && v <= 1e9 && v == std::floor(v) ? int(v) : -1; };
  p.cs = float(cs);
  p.ch = float(ch);
  p.slope = float(slope);
  p.climb = float(climb);
  p.height = float(height);
  p.radius = float(radius);
  p.min_region = to_int(min_region);
  p.max_edge = to_int(max_edge);
  p.tiled = tiled;
  p.tile_size = to_int(tile);
  p.detail = detail;
  if (!b->have_bounds) {
    // The soup's own bounds, with room for an agent standing on its top.
    for (int a = 0; a < 3; ++a) {
      // Starts inside out so that the first vertex sets both ends. With no vertices it stays that
      // way, and CheckSettings refuses it as bad input.
      p.bmin[a] = FLT_MAX;
      p.bmax[a] = -FLT_MAX;
    }
    for (size_t i = 0; i < b->verts.size(); ++i) {
      p.bmin[i % 3] = std::min(p.bmin[i % 3], b->verts[i]);
      p.bmax[i % 3] = std::max(p.bmax[i % 3], b->verts[i]);
    }
    // Also gives perfectly flat ground some height, without which its bounds would be empty and
    // refused.
    p.bmax[1] += p.height;
  }
  return nullptr;
}

int LuaBuild(lua_State* L) {
  const char* error = nullptr;
  int r = kNavOk;
  {
    ScriptBuild b;
    error = ReadScriptBuild(L, &b);
    if (!error) {
      Soup s;
      s.mesh_count = int(b.types.size());
      s.types = b.types.data();
      s.kinds = b.kinds.data();
      s.tri_counts = b.tri_counts.data();
      s.verts = b.verts.data();
      s.nverts = int(b.verts.size() / 3);
      s.tris = b.tris.data();
      s.ntris = int(b.tris.size() / 3);
      std::memcpy(s.ids, b.ids, kNavAreaKinds);
      unsigned char* data = nullptr;
      int len = 0;
      r = Build(s, b.p, &data, &len);
      if (r == kNavOk) {
        // Lua copies the bytes, zeros included, by the given length, so the buffer can be freed at
        // once.
        lua_pushlstring(L, reinterpret_cast<const char*>(data), size_t(len));
        FreeNavData(data);
        return 1;
      }
    }
  }
  // The messages are string literals, so the pointer is still good after the build data above has
  // gone.
  if (error) {
    lua_pushnil(L);
    lua_pushfstring(L, "map_manager.BuildNavMesh: %s", error);
    return 2;
  }
  return LuaFail(L, "BuildNavMesh", r);
}

int LuaPreview(lua_State* L) {
  int n = 0;
  const unsigned char* d = CheckData(L, &n);
  int r;
  {
    Preview pv;
    r = QueryPreview(d, n, &pv);
    if (r >= 0) {
      PushList(L, pv.verts, 0);
      // Triangles and lines hold vertex numbers and are shifted to count from 1; coordinates and
      // area ids go over unchanged.
      PushList(L, pv.tris, 1);
      PushList(L, pv.lines, 1);
      PushList(L, pv.areas, 0);
      return 4;
    }
  }
  return LuaFail(L, "GetNavMeshTrisAndLines", r);
}

int LuaCheck(lua_State* L) {
  int n = 0;
  const unsigned char* d = CheckData(L, &n);
  LoadedNav* loaded = nullptr;
  // Runs the full check and linking, so a success also leaves the data ready for the thread's next
  // query.
  if (int r = Acquire(d, n, &loaded); r != kNavOk) return LuaFail(L, "CheckNavData", r);
  lua_pushboolean(L, 1);
  return 1;
}

}  // namespace

// Returns string literals, which the caller must not free; a code it does not know gets a text
// too.
const char* NavResultText(int result) {
  switch (result) {
    case kNavOk: return "ok";
    case kNavPartialPath: return "the end cannot be reached";
    case kNavBadInput: return "bad input";
    case kNavBadCounts: return "counts disagree";
    case kNavEmpty: return "nothing walkable";
    case kNavBuildFailed: return "build failed";
    case kNavBadData: return "bad navigation data";
    case kNavNoPoly: return "not over the navigation mesh";
    case kNavNoPath: return "no path";
    default: return "unknown result";
  }
}

namespace {

int BuildEither(bool tiled, int mesh_count, const int* mesh_types, const int* mesh_areas, const int* mesh_tri_counts,
                const float* verts, int vert_float_count, const int* tris, int tri_index_count, float cell_size,
                float cell_height, float max_slope, float max_climb, float agent_height, float agent_radius,
                int min_region_size, int max_edge_len, int tile_size, const float (&bmin)[3], const float (&bmax)[3],
                unsigned char** data, int* data_len, int build_detail, const unsigned char (&ids)[kNavAreaKinds]) {
  // Cleared here already because the count test below can return before Build gets to do it.
  if (data) *data = nullptr;
  if (data_len) *data_len = 0;
  int bad = kNavOk;
  const Soup s = MakeSoup(mesh_count, mesh_types, mesh_areas, mesh_tri_counts, verts, vert_float_count, tris,
                          tri_index_count, ids, &bad);
  if (bad != kNavOk) return bad;
  Settings p;
  p.cs = cell_size;
  p.ch = cell_height;
  p.slope = max_slope;
  p.climb = max_climb;
  p.height = agent_height;
  p.radius = agent_radius;
  p.min_region = min_region_size;
  p.max_edge = max_edge_len;
  // The solo form passes 0; CheckSettings looks at the tile size only when tiled is set.
  p.tile_size = tile_size;
  p.tiled = tiled;
  p.detail = build_detail != 0;
  std::copy(bmin, bmin + 3, p.bmin);
  std::copy(bmax, bmax + 3, p.bmax);
  return Build(s, p, data, data_len);
}

}  // namespace

extern "C" {

int BuildNavMeshSolo(int mesh_count, const int* mesh_types, const int* mesh_areas, const int* mesh_tri_counts,
                     const float* verts, int vert_float_count, const int* tris, int tri_index_count, float cell_size,
                     float cell_height, float max_slope, float max_climb, float agent_height, float agent_radius,
                     int min_region_size, int max_edge_len, float bmin_x, float bmin_y, float bmin_z, float bmax_x,
                     float bmax_y, float bmax_z, unsigned char** data, int* data_len, int build_detail,
                     unsigned char area_land, unsigned char area_water, unsigned char area_water_bottom_land,
                     unsigned char area_water_bottom, unsigned char area_water_float, unsigned char area_main_road,
                     unsigned char area_high_step) {
  // The order of the ids at the end is what mesh_areas indexes: 0 stands for area_land and 6 for
  // area_high_step. Both build functions must keep it the same.
  return BuildEither(false, mesh_count, mesh_types, mesh_areas, mesh_tri_counts, verts, vert_float_count, tris,
                     tri_index_count, cell_size, cell_height, max_slope, max_climb, agent_height, agent_radius,
                     min_region_size, max_edge_len, 0, {bmin_x, bmin_y, bmin_z}, {bmax_x, bmax_y, bmax_z}, data,
                     data_len, build_detail,
                     {area_land, area_water, area_water_bottom_land, area_water_bottom, area_water_float,
                      area_main_road, area_high_step});
}

int BuildNavMeshTile(int mesh_count, const int* mesh_types, const int* mesh_areas, const int* mesh_tri_counts,
                     const float* verts, int vert_float_count, const int* tris, int tri_index_count, float cell_size,
                     float cell_height, float max_slope, float max_climb, float agent_height, float agent_radius,
                     int min_region_size, int max_edge_len, int tile_size, float bmin_x, float bmin_y, float bmin_z,
                     float bmax_x, float bmax_y, float bmax_z, unsigned char** data, int* data_len, int build_detail,
                     unsigned char area_land, unsigned char area_water, unsigned char area_water_bottom_land,
                     unsigned char area_water_bottom, unsigned char area_water_float, unsigned char area_main_road,
                     unsigned char area_high_step) {
  return BuildEither(true, mesh_count, mesh_types, mesh_areas, mesh_tri_counts, verts, vert_float_count, tris,
                     tri_index_count, cell_size, cell_height, max_slope, max_climb, agent_height, agent_radius,
                     min_region_size, max_edge_len, tile_size, {bmin_x, bmin_y, bmin_z}, {bmax_x, bmax_y, bmax_z},
                     data, data_len, build_detail,
                     {area_land, area_water, area_water_bottom_land, area_water_bottom, area_water_float,
                      area_main_road, area_high_step});
}

// For each buffer the functions here hand out, whatever its element type. Null is accepted, as
// free ignores it.
void FreeNavData(void* data) { std::free(data); }

int GetNavMeshTrisAndLines(const unsigned char* data, int data_len, float** verts, int* vert_len, int** tris,
                           int* tri_len, int** lines, int* line_len, unsigned char** areas, int* area_len) {
  // Clearing comes before the null test, so that the outputs that were given are null and 0 even
  // when another one is missing.
  Clear(verts, vert_len);
  Clear(tris, tri_len);
  Clear(lines, line_len);
  Clear(areas, area_len);
  if (!verts || !vert_len || !tris || !tri_len || !lines || !line_len || !areas || !area_len) return kNavBadInput;
  Preview pv;
  if (int r = QueryPreview(data, data_len, &pv); r != kNavOk) return r;
  if (Hand(pv.verts, verts, vert_len) != kNavOk || Hand(pv.tris, tris, tri_len) != kNavOk ||
      Hand(pv.lines, lines, line_len) != kNavOk || Hand(pv.areas, areas, area_len) != kNavOk) {
    // All four lists or none. Those not reached yet are still null from the clearing above, so
    // freeing all of them is correct wherever the copying stopped.
    FreeNavData(*verts);
    FreeNavData(*tris);
    FreeNavData(*lines);
    FreeNavData(*areas);
    Clear(verts, vert_len);
    Clear(tris, tri_len);
    Clear(lines, line_len);
    Clear(areas, area_len);
    return kNavBuildFailed;
  }
  return kNavOk;
}

int GetStraightPath(const unsigned char* data, int data_len, NavPoint start, NavPoint end, float y_extent,
                    float** path, int* path_len) {
  Clear(path, path_len);
  if (!path || !path_len) return kNavBadInput;
  std::vector<float> pts;
  const int r = QueryPath(data, data_len, start, end, y_extent, &pts);
  if (r < 0) return r;
  // Passes on the code for a partial path together with the points. path_len counts floats, so it
  // is three times the number of corners.
  return Hand(pts, path, path_len) == kNavOk ? r : kNavBuildFailed;
}

int IsPosInBlock(const unsigned char* data, int data_len, NavPoint start, NavPoint end) {
  bool blocked = false;
  const int r = QueryInBlock(data, data_len, start, end, &blocked);
  // 1 is blocked, 0 is free, and a failure keeps its negative code, so a caller must not treat the
  // result as a plain truth value.
  return r < 0 ? r : blocked ? 1 : 0;
}

int GetPosAreaID(const unsigned char* data, int data_len, NavPoint pos) {
  int area = 0;
  const int r = QueryArea(data, data_len, pos, &area);
  return r < 0 ? r : area;
}

float GetPosHeight(const unsigned char* data, int data_len, NavPoint pos) {
  float h = 0;
  // The code is dropped because the return value is the height itself; a failure shows as NaN,
  // which has to be tested with isnan and not with ==.
  QueryHeight(data, data_len, pos, &h);
  return h;
}

int luaopen_map_manager(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"GetStraightPath", LuaStraightPath},
      {"IsPosInBlock", LuaInBlock},
      {"GetPosAreaID", LuaAreaID},
      {"GetPosHeight", LuaHeight},
      {"GetNavMeshTrisAndLines", LuaPreview},
      {"CheckNavData", LuaCheck},
      {"BuildNavMesh", LuaBuild},
      {nullptr, nullptr},
  };
  // Makes a fresh table of these functions; the null pair ends the list.
  luaL_newlib(L, kFunctions);
  return 1;
}

}  // extern "C"
