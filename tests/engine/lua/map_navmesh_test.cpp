// Navigation meshes over a 20 x 20 plane with a 4 x 2 x 4 block in its middle, checked against closed
// forms: the shortest route round the block (tangents to the block's outline grown by the agent's radius),
// the plane's height, which half of the floor an area covers.
#include "engine/lua/map_navmesh.h"

#include <DetourNavMesh.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

// The agent radius goes into each default build and into the closed forms, so the expected numbers
// follow the mesh. The build keeps the floor's edge this far from walls and rims: a 20 wide plane
// leaves about 19 to stand on.
constexpr float kRadius = 0.5f;
constexpr float kHalfBlock = 2.0f;  // the block covers x, z in [-2, 2], y in [0, 2]

// A triangle soup in the flat arrays the build functions take. Each Plane or Box call appends one
// mesh: one entry in types, areas and tri_counts, and its triangles at the end of tris. The three
// per-mesh arrays must stay equally long, because Build takes the mesh count from types alone.
struct Soup {
  std::vector<int> types, areas, tri_counts;
  std::vector<float> verts;
  std::vector<int> tris;

  // A quad grid over [x0, x1] x [z0, z1] at height f(x, z), n x n quads.
  void Plane(float x0, float x1, float z0, float z1, const std::function<float(float, float)>& f, int kind,
             int n = 10) {
    // Indices count over the whole soup and not per mesh, so a mesh's own numbers are shifted by
    // the vertices already there. verts holds floats, three to a vertex.
    const int base = int(verts.size() / 3);
    for (int j = 0; j <= n; ++j)
      for (int i = 0; i <= n; ++i) {
        const float x = x0 + (x1 - x0) * i / n, z = z0 + (z1 - z0) * j / n;
        verts.insert(verts.end(), {x, f(x, z), z});
      }
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        // The vertices lie row by row, n + 1 to a row. With n = 10 the first quad has a = base, b
        // = base + 1, c = base + 11 and d = base + 12.
        const int a = base + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
        // Up-facing (counter-clockwise seen from above in a left-handed x/z: a, c, b).
        tris.insert(tris.end(), {a, c, b, b, c, d});
      }
    types.push_back(kNavMeshWalkable);
    areas.push_back(kind);
    // Two triangles a quad: 200 for the default n of 10.
    tri_counts.push_back(2 * n * n);
  }
  // Takes the centre and the full side lengths. The bits of k choose the corner: bit 0 is x, bit 1
  // is y, bit 2 is z, so corner 5 is at high x, low y, high z.
  void Box(float cx, float cy, float cz, float sx, float sy, float sz) {
    const int base = int(verts.size() / 3);
    for (int k = 0; k < 8; ++k)
      verts.insert(verts.end(), {cx + (k & 1 ? sx : -sx) / 2, cy + (k & 2 ? sy : -sy) / 2, cz + (k & 4 ? sz : -sz) / 2});
    // Two triangles a side, in the order low z, high z, low y, high y, low x, high x.
    const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    for (const auto& f : faces) tris.insert(tris.end(), {base + f[0], base + f[1], base + f[2]});
    types.push_back(kNavMeshBlock);
    areas.push_back(0);
    tri_counts.push_back(12);
  }
};

// Build settings that suit the 20 x 20 plane: at 0.1 a cell the grid is 200 x 200. The tile size
// of 0 only works for the solo form, so a test that sets tiled must set tile_size too.
struct Params {
  float cs = 0.1f, ch = 0.05f, slope = 45, climb = 0.3f, height = 2, radius = kRadius;
  int min_region = 8, max_edge = 12;
  bool tiled = false;
  int tile_size = 0;
  float bmin[3] = {-10, -3, -10}, bmax[3] = {10, 5, 10};
  int detail = 1;
  // A mesh's area kind picks its id from this list. The ids differ from each other and from 0, the
  // answer off the mesh, so a query's result tells which kind it found: land reads 10, water 11,
  // main road 15.
  unsigned char ids[7] = {10, 11, 12, 13, 14, 15, 16};
};

// Builds the soup in the form p asks for and leaves a copy of the data in out, which is empty
// after a failure. On the way it checks the contract of the output pointers, so each build in
// these tests covers that as well.
int Build(const Soup& s, const Params& p, std::vector<unsigned char>* out, bool null_out = false) {
  // Neither start value is a legal result. A refused build has to overwrite both, or the null and
  // zero checks below fail.
  unsigned char* data = reinterpret_cast<unsigned char*>(1);
  int len = -1;
  // With null_out the address of the result pointer is itself null, which is a different case from
  // a pointer that holds null.
  unsigned char** dp = null_out ? nullptr : &data;
  const int mesh_count = int(s.types.size());
  int r;
  if (!p.tiled) {
    r = BuildNavMeshSolo(mesh_count, s.types.data(), s.areas.data(), s.tri_counts.data(), s.verts.data(),
                         int(s.verts.size()), s.tris.data(), int(s.tris.size()), p.cs, p.ch, p.slope, p.climb,
                         p.height, p.radius, p.min_region, p.max_edge, p.bmin[0], p.bmin[1], p.bmin[2], p.bmax[0],
                         p.bmax[1], p.bmax[2], dp, &len, p.detail, p.ids[0], p.ids[1], p.ids[2], p.ids[3], p.ids[4],
                         p.ids[5], p.ids[6]);
  } else {
    r = BuildNavMeshTile(mesh_count, s.types.data(), s.areas.data(), s.tri_counts.data(), s.verts.data(),
                         int(s.verts.size()), s.tris.data(), int(s.tris.size()), p.cs, p.ch, p.slope, p.climb,
                         p.height, p.radius, p.min_region, p.max_edge, p.tile_size, p.bmin[0], p.bmin[1], p.bmin[2],
                         p.bmax[0], p.bmax[1], p.bmax[2], dp, &len, p.detail, p.ids[0], p.ids[1], p.ids[2], p.ids[3],
                         p.ids[4], p.ids[5], p.ids[6]);
  }
  out->clear();
  // In this case data still holds its made-up start value, so it must be neither checked nor
  // freed.
  if (null_out) return r;
  if (r == kNavOk) {
    EXPECT_NE(data, nullptr);
    EXPECT_GT(len, kNavDataHeaderSize);
    // The buffer belongs to the library until FreeNavData, so the bytes are copied out first.
    out->assign(data, data + len);
    FreeNavData(data);
  } else {
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(len, 0);
  }
  return r;
}

// Mesh 0 is the plane with 200 triangles and mesh 1 the block with 12. The bad input cases change
// entries by these positions, so the order matters. The box is centred at y = 1 with height 2,
// which puts its foot on the plane.
Soup PlaneWithBlock() {
  Soup s;
  s.Plane(-10, 10, -10, 10, [](float, float) { return 0.0f; }, kNavAreaLand);
  s.Box(0, 1, 0, 2 * kHalfBlock, 2, 2 * kHalfBlock);
  return s;
}

// pts is flat, x, y, z for each point, so a straight line from start to end has 6 floats.
struct Path {
  int result = 0;
  std::vector<float> pts;
};

Path StraightPath(const std::vector<unsigned char>& d, NavPoint a, NavPoint b, float y_extent = 2) {
  Path p;
  float* pts = nullptr;
  int n = 0;
  p.result = GetStraightPath(d.data(), int(d.size()), a, b, y_extent, &pts, &n);
  // The query counts floats, not points. Without a buffer pts stays empty and only result tells
  // what happened.
  if (pts) p.pts.assign(pts, pts + n);
  FreeNavData(pts);
  return p;
}

double Length(const std::vector<float>& pts) {
  double len = 0;
  // i is the x of a segment's second point and i - 3 that of its first. Fewer than two points give
  // a length of 0.
  for (size_t i = 3; i + 2 < pts.size(); i += 3)
    len += std::hypot(pts[i] - pts[i - 3], pts[i + 1] - pts[i - 2], pts[i + 2] - pts[i - 1]);
  return len;
}

// The shortest route from (-d, 0) to (d, 0) round the square [-a, a]^2 grown by r (rounded corners):
// two tangents to the corner circles, two arcs and the straight run along the top.
double RouteRoundBlock(double d, double a, double r) {
  // Needs a start outside the corner circle, or the root below has no real value. For d = 6, a =
  // 2, r = 0.5: cx = 4, cz = 2, dist = 4.472, tangent = 4.444 and turn = 0.464 + 0.112 = 0.576, so
  // the route is 8.888 + 0.576 + 4 = 13.464, against 12 for the straight line.
  const double cx = d - a, cz = a;  // from the start to the corner circle's centre
  const double dist = std::hypot(cx, cz);
  const double tangent = std::sqrt(dist * dist - r * r);
  // The first term is the heading to the circle's centre. The tangent passes outside the centre by
  // r, which adds the second angle.
  const double turn = std::atan2(cz, cx) + std::asin(r / dist);  // the tangent's heading; the top run's is 0
  // The path turns by the same angle at both corners, and the run along the top goes from one
  // circle's centre to the other's, 2a apart.
  return 2 * tangent + 2 * r * turn + 2 * a;
}

// Distance in x/z from a point to the block's footprint.
double DistanceToBlock(double x, double z) {
  // Each axis counts only what lies beyond the block's side: (-3, 0) gives 1, (3, 3) gives 1.41,
  // and a point on or in the block gives 0.
  const double dx = std::max(0.0, std::fabs(x) - kHalfBlock), dz = std::max(0.0, std::fabs(z) - kHalfBlock);
  return std::hypot(dx, dz);
}

// Walks each segment in 200 steps, both ends included, because corners that are clear of the block
// can still be joined by a line that cuts it. With fewer than two points the result stays 1e9.
double ClosestApproach(const std::vector<float>& pts) {
  double best = 1e9;
  for (size_t i = 3; i + 2 < pts.size(); i += 3)
    for (int k = 0; k <= 200; ++k) {
      const double t = k / 200.0;
      // pts[i - 1] is the z of the segment's first point and pts[i + 2] that of its second. Height
      // plays no part.
      best = std::min(best, DistanceToBlock(pts[i - 3] + t * (pts[i] - pts[i - 3]),
                                            pts[i - 1] + t * (pts[i + 2] - pts[i - 1])));
    }
  return best;
}

// NaN stands for each kind of failure here, whether the data is bad, the point is bad or there is
// no floor, so callers test with isnan and cannot tell the reasons apart.
float Height(const std::vector<unsigned char>& d, float x, float y, float z) {
  return GetPosHeight(d.data(), int(d.size()), {x, y, z});
}
// Gives 1 for blocked and 0 for clear, but also the kNav error codes, which is why the result is
// an int and is compared with exact values.
int InBlock(const std::vector<unsigned char>& d, NavPoint a, NavPoint b) {
  return IsPosInBlock(d.data(), int(d.size()), a, b);
}

// Holds for solo and tiled data alike. A failed ASSERT leaves only this helper, so the calling
// test goes on to its next checks.
void ExpectGoesRoundTheBlock(const std::vector<unsigned char>& d) {
  const Path p = StraightPath(d, {-6, 0, 0}, {6, 0, 0});
  ASSERT_EQ(p.result, kNavOk);
  // Nine floats are three points. Two points would be the straight line through the block.
  ASSERT_GE(p.pts.size(), 9u);  // start, at least one corner, end
  EXPECT_NEAR(p.pts[0], -6, 1e-3);
  EXPECT_NEAR(p.pts[p.pts.size() - 3], 6, 1e-3);
  // The voxels and the outline's simplification cost up to a cell or two against the exact route.
  EXPECT_NEAR(Length(p.pts), RouteRoundBlock(6, kHalfBlock, kRadius), 0.15);
  // The slack of 0.2 is two cells, so the route may come no closer than 0.3 to the block.
  EXPECT_GT(ClosestApproach(p.pts), kRadius - 0.2);
  // Starting at 1 and stepping by 3 visits the y of each point.
  for (size_t i = 1; i < p.pts.size(); i += 3) EXPECT_NEAR(p.pts[i], 0, 0.1);

  // At z = 5 the line passes 3 from the block, well outside the radius, so the path should be just
  // its two ends.
  const Path clear = StraightPath(d, {-6, 0, 5}, {6, 0, 5});
  ASSERT_EQ(clear.result, kNavOk);
  EXPECT_EQ(clear.pts.size(), 6u);
  EXPECT_NEAR(Length(clear.pts), 12, 1e-3);
}

// IsPosInBlock asks whether the straight move leaves the mesh, so the plane's rim counts like the
// block. The mesh ends about 0.5 from the block: x = -3 is 1 away and on it, x = -2.3 is 0.3 away
// and off it.
void ExpectBlockAnswers(const std::vector<unsigned char>& d) {
  struct Case {
    NavPoint a, b;
    int expected;
  } cases[] = {
      {{-6, 0, 0}, {6, 0, 0}, 1},    // straight through the block
      {{-6, 0, 5}, {6, 0, 5}, 0},    // beside it
      {{-6, 0, 0}, {-3, 0, 0}, 0},   // stops short of the agent's clearance
      {{0, 0, 0}, {1, 0, 0}, 1},     // starts inside it
      {{-6, 0, 0}, {-6, 0, 12}, 1},  // off the mesh's edge
      {{-2.3f, 0, 0}, {-6, 0, 0}, 1},  // starts within the agent's radius of the block
  };
  for (const auto& c : cases)
    EXPECT_EQ(InBlock(d, c.a, c.b), c.expected) << c.a.x << "," << c.a.z << " -> " << c.b.x << "," << c.b.z;
  // The points are 0.7 above and 0.5 below the floor, so the answer must be the surface's height
  // and not the y passed in. The tolerance leaves room for one cell height of 0.05.
  EXPECT_NEAR(Height(d, 5, 0.7f, -4), 0, 0.06);
  EXPECT_NEAR(Height(d, -7, -0.5f, 7), 0, 0.06);
  EXPECT_TRUE(std::isnan(Height(d, 0, 2, 0)));   // the block's top is no floor
  EXPECT_TRUE(std::isnan(Height(d, 15, 0, 0)));  // beyond the plane
  // On the floor the land id comes back. Inside the block there is no polygon, and the answer is
  // 0, which the build refuses as an area id.
  EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {5, 0, 5}), 10);
  EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {0, 0, 0}), 0);
}

TEST(MapNavMesh, SoloPathsGoRoundTheBlockAndPointsAnswer) {
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(PlaneWithBlock(), Params{}, &d), kNavOk);
  // 9 is the number of neither form, so the check can only pass on what was read. The field at
  // byte 8 is 0 for solo data and 1 for tiled.
  uint32_t form = 9;
  std::memcpy(&form, &d[8], 4);
  EXPECT_EQ(form, 0u);
  ExpectGoesRoundTheBlock(d);
  ExpectBlockAnswers(d);
}

TEST(MapNavMesh, TiledPathsGoRoundTheBlockAcrossTiles) {
  Params p;
  p.tiled = true;
  p.tile_size = 32;  // 3.2 units: the block and the route span several tiles
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(PlaneWithBlock(), p, &d), kNavOk);
  uint32_t form = 9, tiles = 0;
  std::memcpy(&form, &d[8], 4);
  // The tile count sits at byte 20, right behind the CRC at 16, and is the first field the CRC
  // covers.
  std::memcpy(&tiles, &d[20], 4);
  EXPECT_EQ(form, 1u);
  EXPECT_EQ(tiles, 49u);  // 200 cells / 32 -> 7 x 7
  ExpectGoesRoundTheBlock(d);
  ExpectBlockAnswers(d);
}

TEST(MapNavMesh, HeightsFollowASlopedPlane) {
  // The height runs from -2 to 4 over the plane, inside the default bounds of -3 to 5, and the
  // slope of about 13 degrees is well under the limit of 45.
  const auto f = [](float x, float z) { return 0.2f * x + 0.1f * z + 1; };
  Soup s;
  s.Plane(-10, 10, -10, 10, f, kNavAreaLand);
  for (int detail : {1, 0}) {
    // 0 stands for the solo form. 40 cells are 4 units, which gives 5 x 5 tiles.
    for (int tile : {0, 40}) {
      Params p;
      p.detail = detail;
      p.tiled = tile > 0;
      p.tile_size = tile;
      std::vector<unsigned char> d;
      ASSERT_EQ(Build(s, p, &d), kNavOk);
      // The samples stay within 8 of the middle, clear of the rim that the radius takes away at
      // about 9.5. Each is asked from 0.8 above the slope and may be off by 2.5 cell heights,
      // 0.125.
      for (float x = -8; x <= 8; x += 1.7f)
        for (float z = -8; z <= 8; z += 2.3f) {
          // Voxel heights round up to the next cell height, corners take their highest neighbour.
          EXPECT_NEAR(Height(d, x, f(x, z) + 0.8f, z), f(x, z), 2.5f * p.ch) << x << "," << z << " " << detail;
        }
      // The slope rises from 0 to 2 over these 10 units, so the length is sqrt(104) = 10.198 and
      // not 10.
      const Path up = StraightPath(d, {-5, f(-5, 0), 0}, {5, f(5, 0), 0});
      ASSERT_EQ(up.result, kNavOk);
      EXPECT_NEAR(Length(up.pts), std::hypot(10.0, 2.0), 0.1);  // straight up the slope
    }
  }
}

// Heights are those of the voxel field the mesh is built from: a flat surface at y fills cells from
// floor(v) to max(ceil(v), floor(v) + 1), v = (y - bmin.y) x (1 / ch) in floats, and the span's top is
// the mesh's height. So a height reads 0 to 1 cell height above the soup, exactly one when v is whole.
TEST(MapNavMesh, HeightsAreTheTopOfTheVoxelCellThatHoldsTheSurface) {
  struct Case {
    float y0, ch;
    int detail;
  } cases[] = {{0, 0.25f, 1}, {0.1f, 0.25f, 1}, {0.3f, 0.25f, 1}, {0, 0.25f, 0}, {0.3f, 0.25f, 0},
               {0, 0.05f, 1}, {0.02f, 0.05f, 1}, {1.01f, 0.125f, 1}};
  for (const Case& c : cases) {
    Soup s;
    s.Plane(-10, 10, -10, 10, [&](float, float) { return c.y0; }, kNavAreaLand);
    Params p;
    p.ch = c.ch;
    p.detail = c.detail;
    std::vector<unsigned char> d;
    ASSERT_EQ(Build(s, p, &d), kNavOk);
    // Kept in float and as a product with the reciprocal, since a different rounding near a whole
    // v would move the expected height by a full cell. For y0 = 0.3 and ch = 0.25, v = 13.2 and
    // the top is -3 + 14 x 0.25 = 0.5. For y0 = 0, v = 12 exactly and the top is cell 13, at 0.25.
    const float v = (c.y0 - p.bmin[1]) * (1.0f / c.ch);
    const double top = p.bmin[1] + double(c.ch) * std::max(std::ceil(v), std::floor(v) + 1);
    // Asked half a unit above the surface at three places, as a flat plane must read the same
    // everywhere. The tolerance is far below a cell height, so a result one cell off fails.
    for (float x : {-7.3f, 0.0f, 4.6f})
      EXPECT_NEAR(Height(d, x, c.y0 + 0.5f, 2.2f), top, 1e-4) << c.y0 << " " << c.ch << " " << c.detail << " at " << x;
  }
}

TEST(MapNavMesh, AreasComeFromTheirMeshesKinds) {
  // Two planes that meet at x = 0 and differ only in kind, so each half must keep its own id while
  // the floor stays connected.
  Soup s;
  s.Plane(-10, 0, -10, 10, [](float, float) { return 0.0f; }, kNavAreaLand);
  s.Plane(0, 10, -10, 10, [](float, float) { return 0.0f; }, kNavAreaMainRoad);
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(s, Params{}, &d), kNavOk);
  for (float z : {-7.0f, 0.0f, 6.0f}) {
    EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {-5, 0, z}), 10);
    EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {5, 0, z}), 15);
  }
  EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {25, 0, 0}), 0);
  // The border between the areas is no obstacle, so the route is still a straight 12.
  const Path across = StraightPath(d, {-6, 0, 1}, {6, 0, 1});
  EXPECT_EQ(across.result, kNavOk);
  EXPECT_NEAR(Length(across.pts), 12, 1e-3);

  float* verts = nullptr;
  int* tris = nullptr;
  int* lines = nullptr;
  unsigned char* areas = nullptr;
  int nv = 0, nt = 0, nl = 0, na = 0;
  // The counts have different units: nv counts floats, nt and nl count indices, and na counts
  // triangles, with one area id each.
  ASSERT_EQ(GetNavMeshTrisAndLines(d.data(), int(d.size()), &verts, &nv, &tris, &nt, &lines, &nl, &areas, &na),
            kNavOk);
  EXPECT_EQ(nv % 3, 0);
  EXPECT_EQ(nt % 3, 0);
  EXPECT_EQ(na * 3, nt);
  EXPECT_EQ(nl % 2, 0);
  // The triangles cover the eroded floor: 19 x 19 less a cell or so at the rim, in two areas.
  double area_land = 0, area_road = 0;
  for (int t = 0; t < na; ++t) {
    // A triangle's entries are vertex numbers, so each is multiplied by 3 to reach the vertex's x.
    const float* a = &verts[tris[t * 3] * 3];
    const float* b = &verts[tris[t * 3 + 1] * 3];
    const float* c = &verts[tris[t * 3 + 2] * 3];
    // Twice the triangle's area seen from above. The sign depends on the winding, so only the size
    // is added up.
    const double cross = (b[0] - a[0]) * (c[2] - a[2]) - (b[2] - a[2]) * (c[0] - a[0]);
    (areas[t] == 10 ? area_land : area_road) += std::fabs(cross) / 2;
    EXPECT_TRUE(areas[t] == 10 || areas[t] == 15);
  }
  // The radius takes 0.5 from each side, which leaves 19 x 19 = 361, about 180 for each half.
  EXPECT_NEAR(area_land + area_road, 19.0 * 19.0, 8.0);
  EXPECT_NEAR(area_land, area_road, 4.0);
  // These indices count from 0, so nv / 3 is already one too many.
  for (int i = 0; i < nt; ++i) EXPECT_LT(tris[i], nv / 3);
  for (int i = 0; i < nl; ++i) EXPECT_LT(lines[i], nv / 3);
  FreeNavData(verts);
  FreeNavData(tris);
  FreeNavData(lines);
  FreeNavData(areas);
}

TEST(MapNavMesh, BadBuildInputIsRefusedWithNoData) {
  // Each case starts from a build that works and spoils one thing. The size limits come out as
  // follows: a cell of 0.004 makes 20 / 0.004 = 5000 cells a side, and the 100 unit bounds at 0.01
  // in tiles of 8 make 1250 tiles a side, over 1.5 million against a limit of 16384.
  struct Case {
    const char* what;
    std::function<void(Soup&, Params&)> change;
    int expected;
  } cases[] = {
      {"triangle counts add up to more than the indices", [](Soup& s, Params&) { s.tri_counts[0] += 1; }, kNavBadCounts},
      {"triangle counts add up to fewer", [](Soup& s, Params&) { s.tri_counts[1] -= 1; }, kNavBadCounts},
      {"an index count that is no multiple of 3", [](Soup& s, Params&) { s.tris.push_back(0); }, kNavBadCounts},
      {"a float count that is no multiple of 3", [](Soup& s, Params&) { s.verts.push_back(0); }, kNavBadCounts},
      {"an index past the vertices", [](Soup& s, Params&) { s.tris[5] = int(s.verts.size() / 3); }, kNavBadCounts},
      {"a negative index", [](Soup& s, Params&) { s.tris[0] = -1; }, kNavBadCounts},
      {"a negative triangle count", [](Soup& s, Params&) { s.tri_counts = {212, -12, 0}; s.types.push_back(0); s.areas.push_back(0); }, kNavBadCounts},
      {"an unknown mesh type", [](Soup& s, Params&) { s.types[0] = 2; }, kNavBadInput},
      {"an area kind past the seven", [](Soup& s, Params&) { s.areas[0] = 7; }, kNavBadInput},
      {"an area id of 0", [](Soup&, Params& p) { p.ids[3] = 0; }, kNavBadInput},
      {"an area id of 64", [](Soup&, Params& p) { p.ids[6] = 64; }, kNavBadInput},
      {"a cell size of 0", [](Soup&, Params& p) { p.cs = 0; }, kNavBadInput},
      {"a NaN agent height", [](Soup&, Params& p) { p.height = NAN; }, kNavBadInput},
      {"a NaN vertex", [](Soup& s, Params&) { s.verts[4] = NAN; }, kNavBadInput},
      {"bounds inside out", [](Soup&, Params& p) { p.bmax[2] = -20; }, kNavBadInput},
      {"a grid past 4096 cells a side", [](Soup&, Params& p) { p.cs = 0.004f; }, kNavBadInput},
      {"a tile size of 0 in the tiled form", [](Soup&, Params& p) { p.tiled = true; }, kNavBadInput},
      {"a tile below 8 cells", [](Soup&, Params& p) { p.tiled = true; p.tile_size = 7; }, kNavBadInput},
      {"tiles past 2^14", [](Soup&, Params& p) { p.tiled = true; p.tile_size = 8; p.cs = 0.01f; p.bmax[0] = 90; p.bmax[2] = 90; }, kNavBadInput},
      {"nothing walkable", [](Soup& s, Params&) { s.types[0] = kNavMeshBlock; }, kNavEmpty},
      {"nothing inside the bounds", [](Soup&, Params& p) { p.bmin[1] = 50; p.bmax[1] = 60; }, kNavEmpty},
  };
  for (const auto& c : cases) {
    // A fresh soup and fresh settings for each case, so that one change does not carry over to the
    // next.
    Soup s = PlaneWithBlock();
    Params p;
    c.change(s, p);
    std::vector<unsigned char> d;
    EXPECT_EQ(Build(s, p, &d), c.expected) << c.what;
  }
  std::vector<unsigned char> d;
  EXPECT_EQ(Build(PlaneWithBlock(), Params{}, &d, /*null_out=*/true), kNavBadInput);
  // A negative mesh count with null arrays and a null result pointer: the refusal must come
  // without reading through any of them.
  int len = 5;
  EXPECT_EQ(BuildNavMeshSolo(-1, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, 0.1f, 0.1f, 45, 0.3f, 2, 0.5f, 8,
                             12, -1, -1, -1, 1, 1, 1, nullptr, &len, 0, 1, 2, 3, 4, 5, 6, 7),
            kNavBadInput);
}

// Covers all from byte 20 to the end, so the bytes in front, the version, form and length among
// them, lie outside it. The data must be longer than 20 bytes, or the unsigned length wraps round.
uint32_t Crc(const std::vector<unsigned char>& d) {
  return uint32_t(crc32(crc32(0L, Z_NULL, 0), d.data() + 20, uInt(d.size() - 20)));
}
// Must come after the last edit. Without it the CRC would turn the data away before the field
// checks see it.
void Reseal(std::vector<unsigned char>& d) {
  const uint32_t c = Crc(d);
  std::memcpy(&d[16], &c, 4);
}

// Every query on the data; whether each gave the bad-data answer.
bool AllRefuse(const unsigned char* data, int len) {
  // &= evaluates its right side even when all is already false, so each query runs whatever the
  // earlier ones answered.
  bool all = true;
  float* pts = nullptr;
  int n = 0;
  // A refusal must also leave the outputs null and zero. The buffer is freed in either case,
  // because on good data the query does hand one out.
  all &= GetStraightPath(data, len, {-6, 0, 0}, {6, 0, 0}, 2, &pts, &n) == kNavBadData && pts == nullptr && n == 0;
  FreeNavData(pts);
  all &= IsPosInBlock(data, len, {-6, 0, 0}, {6, 0, 0}) == kNavBadData;
  all &= GetPosAreaID(data, len, {5, 0, 5}) == kNavBadData;
  // NaN would also mean no floor at the point. (5, 0, 5) is on the good data's floor, so there it
  // reads a number.
  all &= std::isnan(GetPosHeight(data, len, {5, 0, 5}));
  float* v = nullptr;
  int *t = nullptr, *l = nullptr;
  unsigned char* a = nullptr;
  int nv = 0, nt = 0, nl = 0, na = 0;
  all &= GetNavMeshTrisAndLines(data, len, &v, &nv, &t, &nt, &l, &nl, &a, &na) == kNavBadData && !v && !t && !l && !a;
  FreeNavData(v);
  FreeNavData(t);
  FreeNavData(l);
  FreeNavData(a);
  return all;
}

// Runs every query and frees what comes back; the answers may be anything but a crash.
void QueryAll(const std::vector<unsigned char>& d) {
  float* pts = nullptr;
  int n = 0;
  GetStraightPath(d.data(), int(d.size()), {-6, 0, 0}, {6, 0, 0}, 2, &pts, &n);
  FreeNavData(pts);
  IsPosInBlock(d.data(), int(d.size()), {-6, 0, 0}, {6, 0, 0});
  GetPosAreaID(d.data(), int(d.size()), {5, 0, 5});
  GetPosHeight(d.data(), int(d.size()), {5, 0, 5});
  float* v = nullptr;
  int *t = nullptr, *l = nullptr;
  unsigned char* a = nullptr;
  int nv = 0, nt = 0, nl = 0, na = 0;
  GetNavMeshTrisAndLines(d.data(), int(d.size()), &v, &nv, &t, &nt, &l, &nl, &a, &na);
  FreeNavData(v);
  FreeNavData(t);
  FreeNavData(l);
  FreeNavData(a);
}

// Gives each test its own freshly built tiled data, which the tests copy and then damage. Tiles of
// 64 cells over 200 make 4 x 4, so there are tile records and links between tiles to spoil.
class MapNavMeshData : public testing::Test {
 protected:
  void SetUp() override {
    Params p;
    p.tiled = true;
    p.tile_size = 64;
    ASSERT_EQ(Build(PlaneWithBlock(), p, &good), kNavOk);
    // The counter-check for the tests below: if good data were refused too, their refusals would
    // prove nothing.
    ASSERT_FALSE(AllRefuse(good.data(), int(good.size())));
  }
  // Offset of the first tile's polygon data.
  static constexpr size_t kTile0 = kNavDataHeaderSize + kNavTileRecordSize;
  // Copied out, since the header's place in the byte buffer need not suit its alignment. Its
  // counts are needed to find the sections behind it.
  dtMeshHeader TileHeader() const {
    dtMeshHeader h;
    std::memcpy(&h, &good[kTile0], sizeof h);
    return h;
  }
  std::vector<unsigned char> good;
};

TEST_F(MapNavMeshData, DamagedTruncatedAndForeignDataAreRefused) {
  // Every byte flipped in turn (a stride keeps it quick): the CRC or a field check catches it.
  for (size_t i = 0; i < good.size(); i += 7) {
    std::vector<unsigned char> d = good;
    // The mask is not zero, so the byte does change.
    d[i] ^= 0x5a;
    EXPECT_TRUE(AllRefuse(d.data(), int(d.size()))) << "byte " << i;
  }
  for (int len : {0, 4, kNavDataHeaderSize - 1, kNavDataHeaderSize, int(good.size()) - 1}) {
    EXPECT_TRUE(AllRefuse(good.data(), len)) << len;
  }
  // One byte too many is refused as well: the length in the data must match the given one exactly.
  std::vector<unsigned char> longer = good;
  longer.push_back(0);
  EXPECT_TRUE(AllRefuse(longer.data(), int(longer.size())));
  EXPECT_TRUE(AllRefuse(nullptr, 100));
  EXPECT_TRUE(AllRefuse(good.data(), -5));
  // A fixed seed gives the same noise in each run.
  std::mt19937 rng(3);
  std::vector<unsigned char> noise(4096);
  for (auto& b : noise) b = static_cast<unsigned char>(rng());
  EXPECT_TRUE(AllRefuse(noise.data(), int(noise.size())));
  const std::string png = "\x89PNG\r\n\x1a\n" + std::string(200, '\0');
  EXPECT_TRUE(AllRefuse(reinterpret_cast<const unsigned char*>(png.data()), int(png.size())));
}

TEST_F(MapNavMeshData, ABufferChangedInPlaceOrSwappedIsReadAgain) {
  // The same bytes answer from the thread's ready copy; changed bytes at the same address are read anew.
  std::vector<unsigned char> b = good;
  EXPECT_EQ(GetPosAreaID(b.data(), int(b.size()), {5, 0, 5}), 10);
  // Address and length stay the same and only one bit differs, so a copy looked up by these two
  // alone would still answer 10. The second flip restores the bytes, and the old answer must
  // return.
  b[200] ^= 1;
  EXPECT_TRUE(AllRefuse(b.data(), int(b.size())));
  b[200] ^= 1;
  EXPECT_EQ(GetPosAreaID(b.data(), int(b.size()), {5, 0, 5}), 10);
  Soup s;
  s.Plane(-10, 10, -10, 10, [](float, float) { return 0.0f; }, kNavAreaWater);
  std::vector<unsigned char> other;
  ASSERT_EQ(Build(s, Params{}, &other), kNavOk);
  // The calls alternate between two buffers, and the second round shows that going back to an
  // earlier one works too. The point is water in one and inside the block in the other, so a
  // mix-up shows in the id.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(GetPosAreaID(other.data(), int(other.size()), {0, 0, 0}), 11);
    EXPECT_EQ(GetPosAreaID(b.data(), int(b.size()), {0, 0, 0}), 0);  // the block
  }
}

TEST_F(MapNavMeshData, ResealedDataWithBadFieldsIsRefused) {
  // The data is resealed after each change, so the CRC fits and the refusal has to come from a
  // field check. Single-byte edits hit the low byte of a little-endian field.
  struct Case {
    const char* what;
    std::function<void(std::vector<unsigned char>&, const dtMeshHeader&)> change;
  } cases[] = {
      {"a later version", [](auto& d, const auto&) { d[4] = 2; }},
      {"an unknown form", [](auto& d, const auto&) { d[8] = 2; }},
      {"a length that is not the data's", [](auto& d, const auto&) { d[12] ^= 4; }},
      {"no tiles", [](auto& d, const auto&) { std::memset(&d[20], 0, 4); }},
      {"an area id of 0", [](auto& d, const auto&) { d[25] = 0; }},
      {"max tiles no power of two", [](auto& d, const auto&) { d[64] = 3; }},
      {"a NaN cell size", [](auto& d, const auto&) { const float f = NAN; std::memcpy(&d[84], &f, 4); }},
      {"a tile's byte count past the end", [](auto& d, const auto&) { d[kNavDataHeaderSize + 10] = 0x7f; }},
      {"a tile's polygon count past its bytes", [](auto& d, const auto&) { d[kTile0 + offsetof(dtMeshHeader, polyCount)] += 1; }},
      {"a tile at other coordinates than its record", [](auto& d, const auto&) { d[kTile0 + offsetof(dtMeshHeader, x)] = 5; }},
      {"a tile's magic", [](auto& d, const auto&) { d[kTile0] ^= 1; }},
      {"a polygon vertex past the tile's vertices",
       [](auto& d, const dtMeshHeader& h) {
         // A tile holds its header, the vertices at 12 bytes each, the polygons, the links, the
         // detail meshes, the detail vertices at 12 bytes each, and then the detail triangles. The
         // offsets in these cases add up the sections in front.
         const size_t poly = kTile0 + sizeof(dtMeshHeader) + 12 * size_t(h.vertCount);
         const unsigned short bad = 0xfff0;
         std::memcpy(&d[poly + offsetof(dtPoly, verts)], &bad, 2);
       }},
      {"a neighbour past the tile's polygons",
       [](auto& d, const dtMeshHeader& h) {
         const size_t poly = kTile0 + sizeof(dtMeshHeader) + 12 * size_t(h.vertCount);
         // Detour stores a neighbour as its index plus one, with 0 for none, so polyCount is the
         // highest valid number inside a tile.
         const unsigned short bad = static_cast<unsigned short>(h.polyCount + 2);
         std::memcpy(&d[poly + offsetof(dtPoly, neis)], &bad, 2);
       }},
      {"a polygon without detail triangles",
       [](auto& d, const dtMeshHeader& h) {
         const size_t dmesh = kTile0 + sizeof(dtMeshHeader) + 12 * size_t(h.vertCount) +
                              sizeof(dtPoly) * size_t(h.polyCount) + sizeof(dtLink) * size_t(h.maxLinkCount);
         d[dmesh + offsetof(dtPolyDetail, triCount)] = 0;
       }},
      {"a polygon whose detail triangles mark no outline edge",
       [](auto& d, const dtMeshHeader& h) {
         const size_t dtris = kTile0 + sizeof(dtMeshHeader) + 12 * size_t(h.vertCount) +
                              sizeof(dtPoly) * size_t(h.polyCount) + sizeof(dtLink) * size_t(h.maxLinkCount) +
                              sizeof(dtPolyDetail) * size_t(h.detailMeshCount) + 12 * size_t(h.detailVertCount);
         dtPolyDetail first;
         // The first polygon's detail record is found by stepping back from the triangles over the
         // detail vertices and the detail meshes.
         std::memcpy(&first, &d[dtris - sizeof(dtPolyDetail) * size_t(h.detailMeshCount) - 12 * size_t(h.detailVertCount)], sizeof first);
         // A detail triangle is four bytes, three vertex numbers and then the flags that mark
         // which of its edges lie on the polygon's outline. Clearing the fourth byte of each of
         // the polygon's triangles leaves no edge marked.
         for (int t = 0; t < first.triCount; ++t) d[dtris + (first.triBase + t) * 4 + 3] = 0;
       }},
      {"a NaN vertex",
       [](auto& d, const dtMeshHeader&) {
         const float f = NAN;
         // Four bytes into the vertices is the y of the first one.
         std::memcpy(&d[kTile0 + sizeof(dtMeshHeader) + 4], &f, 4);
       }},
  };
  for (const auto& c : cases) {
    std::vector<unsigned char> d = good;
    // The header comes from the good data, so the offsets hold whatever the change does to the
    // copy.
    c.change(d, TileHeader());
    Reseal(d);
    EXPECT_TRUE(AllRefuse(d.data(), int(d.size()))) << c.what;
  }
}

TEST_F(MapNavMeshData, HugeSizesInTheDataKeepSearchesNearThePoint) {
  // A search box as wide as the agent's radius or the cell would visit every tile it touches: with a
  // radius of 1e9 that was some 10^17 empty tile slots for one query.
  for (size_t field : {size_t(76), size_t(84)}) {  // agent radius, cell size
    std::vector<unsigned char> d = good;
    const float huge = 1e9f;
    std::memcpy(&d[field], &huge, 4);
    Reseal(d);
    // These points lie on open floor beside the block, so the answers must be the ones the
    // undamaged data gives.
    const Path p = StraightPath(d, {-6, 0, 5}, {6, 0, 5});
    EXPECT_EQ(p.result, kNavOk) << field;
    EXPECT_EQ(InBlock(d, {-6, 0, 5}, {6, 0, 5}), 0) << field;
    EXPECT_NEAR(Height(d, 6, 0.5f, 5), 0, 0.06) << field;
  }
}

TEST_F(MapNavMeshData, ResealedRandomDamageNeverCrashes) {
  // Data crafted past the CRC: whatever the checks let through must still be safe to query.
  std::mt19937 rng(11);
  int accepted = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<unsigned char> d = good;
    const int flips = 1 + int(rng() % 4);
    // The mask runs from 1 to 255, so each flip alters its byte. Offsets start at 20, as a damaged
    // version or length would only be refused early.
    for (int k = 0; k < flips; ++k) d[20 + rng() % (d.size() - 20)] ^= static_cast<unsigned char>(1 + rng() % 255);
    Reseal(d);
    QueryAll(d);
    // Counts the rounds that got through the checks. If nearly all were refused, the queries would
    // hardly have run on damaged data and the test would show little.
    if (GetPosAreaID(d.data(), int(d.size()), {5, 0, 5}) != kNavBadData) ++accepted;
  }
  // Most damage lands in vertices, areas and links, which no check can tell from real data.
  EXPECT_GT(accepted, 100);
}

TEST(MapNavMesh, QueriesRefuseBadPointsAndExtents) {
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(PlaneWithBlock(), Params{}, &d), kNavOk);
  // Numbers that are not finite or are far too large are bad input, while an ordinary point with
  // no floor in reach, such as x = -30, gives kNavNoPoly.
  EXPECT_EQ(StraightPath(d, {NAN, 0, 0}, {6, 0, 0}).result, kNavBadInput);
  EXPECT_EQ(StraightPath(d, {-6, 0, 0}, {1e20f, 0, 0}).result, kNavBadInput);
  EXPECT_EQ(StraightPath(d, {-6, 0, 0}, {6, 0, 0}, 0).result, kNavBadInput);
  EXPECT_EQ(StraightPath(d, {-6, 0, 0}, {6, 0, 0}, INFINITY).result, kNavBadInput);
  EXPECT_EQ(StraightPath(d, {-30, 0, 0}, {6, 0, 0}).result, kNavNoPoly);
  EXPECT_EQ(StraightPath(d, {-6, 50, 0}, {6, 0, 0}).result, kNavNoPoly);  // out of the y extent
  EXPECT_EQ(InBlock(d, {0, 0, INFINITY}, {1, 0, 0}), kNavBadInput);
  EXPECT_EQ(GetPosAreaID(d.data(), int(d.size()), {0, NAN, 0}), kNavBadInput);
  EXPECT_TRUE(std::isnan(Height(d, -1e30f, 0, 0)));
  // The pointer starts out non-null, so the check below shows that it is cleared even when the
  // call is refused for its missing count.
  float* pts = reinterpret_cast<float*>(8);
  EXPECT_EQ(GetStraightPath(d.data(), int(d.size()), {-6, 0, 0}, {6, 0, 0}, 2, &pts, nullptr), kNavBadInput);
  EXPECT_EQ(pts, nullptr);
}

TEST(MapNavMesh, AnUnreachableEndGivesAPartialPathToItsNearestPoint) {
  // Two floors 4 apart: the end's floor is no neighbour of the start's.
  Soup s;
  // The floors end at x = -1 and x = 1, and the radius widens the gap between them to 3.
  s.Plane(-10, -1, -10, 10, [](float, float) { return 0.0f; }, kNavAreaLand);
  s.Plane(1, 10, -10, 10, [](float, float) { return 0.0f; }, kNavAreaLand);
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(s, Params{}, &d), kNavOk);
  const Path p = StraightPath(d, {-6, 0, 0}, {6, 0, 0});
  ASSERT_EQ(p.result, kNavPartialPath);
  ASSERT_GE(p.pts.size(), 6u);
  // Ends at the start floor's edge nearest the end: x = -1 less the agent's radius.
  EXPECT_NEAR(p.pts[p.pts.size() - 3], -1 - kRadius, 0.15);
  // The end lies at z = 0, so the nearest point on the straight edge does too.
  EXPECT_NEAR(p.pts[p.pts.size() - 1], 0, 0.15);
}

TEST(MapNavMesh, TheLuaModuleQueriesDataInAString) {
  std::vector<unsigned char> d;
  ASSERT_EQ(Build(PlaneWithBlock(), Params{}, &d), kNavOk);
  lua_State* L = engine::lua::NewState();
  luaL_openlibs(L);
  luaS_openextlibs(L);
  // Pushed with its length, because the data contains zero bytes that would end a C string.
  lua_pushlstring(L, reinterpret_cast<const char*>(d.data()), d.size());
  lua_setglobal(L, "nav");
  EXPECT_EQ(lua_test::Eval(L, "return type(require('map_manager').GetStraightPath)"), "function");
  // Lua lists start at 1, so the second point's x is p[4]. The second result says whether the path
  // is partial.
  const std::string length = lua_test::Eval(L, R"(
      local mm = require('map_manager')
      local p, partial = mm.GetStraightPath(nav, -6, 0, 0, 6, 0, 0, 2)
      local len = 0
      for i = 4, #p, 3 do len = len + math.sqrt((p[i]-p[i-3])^2 + (p[i+1]-p[i-2])^2 + (p[i+2]-p[i-1])^2) end
      assert(#p % 3 == 0 and partial == false)
      return string.format('%.3f', len))");
  EXPECT_NEAR(std::stod(length), RouteRoundBlock(6, kHalfBlock, kRadius), 0.3) << length;
  EXPECT_EQ(lua_test::Eval(L, R"(
      local mm = require('map_manager')
      return table.concat({tostring(mm.IsPosInBlock(nav, -6, 0, 0, 6, 0, 0)), tostring(mm.IsPosInBlock(nav, -6, 0, 5, 6, 0, 5)),
                           mm.GetPosAreaID(nav, 5, 0, 5), mm.GetPosAreaID(nav, 0, 0, 0),
                           tostring(math.abs(mm.GetPosHeight(nav, 5, 1, 5)) < 0.06), tostring(mm.CheckNavData(nav))}, ' '))"),
            "true false 10 0 true true");
  // The module's vertex numbers start at 1, where the C function's start at 0, so the last valid
  // one is #v // 3.
  EXPECT_EQ(lua_test::Eval(L, R"(
      local v, t, l, a = require('map_manager').GetNavMeshTrisAndLines(nav)
      local ok = #v % 3 == 0 and #t == 3 * #a and #l % 2 == 0
      for _, i in ipairs(t) do ok = ok and i >= 1 and i <= #v // 3 end
      for _, i in ipairs(l) do ok = ok and i >= 1 and i <= #v // 3 end
      return tostring(ok and #a > 0))"),
            "true");
  // Replaces the 51st byte and keeps the length, so only the contents are wrong. Failures that
  // depend on the data give nil and a message with the function's name.
  EXPECT_EQ(lua_test::Eval(L, R"(
      local mm = require('map_manager')
      local bad = nav:sub(1, 50) .. 'x' .. nav:sub(52)
      local a, e1 = mm.GetPosHeight(bad, 5, 0, 5)
      local b, e2 = mm.GetPosHeight(nav, 50, 0, 5)
      local c, e3 = mm.GetStraightPath('nonsense', 0, 0, 0, 1, 0, 1, 2)
      return table.concat({tostring(a), e1, tostring(b), e2, tostring(c), e3}, '|'))"),
            "nil|map_manager.GetPosHeight: bad navigation data|nil|map_manager.GetPosHeight: not over the navigation "
            "mesh|nil|map_manager.GetStraightPath: bad navigation data");
  // An argument of the wrong type is a Lua error instead, and its text comes back through Eval.
  EXPECT_NE(lua_test::Eval(L, "return require('map_manager').GetPosHeight(nav, 'x', 0, 0)").find("number expected"),
            std::string::npos);
  engine::lua::CloseState(L);
}

TEST(MapNavMesh, ScriptsBuildDataFromTables) {
  lua_State* L = engine::lua::NewState();
  luaL_openlibs(L);
  luaS_openextlibs(L);
  // The plane and block of the C tests, as a script writes them: solo, then tiled.
  const std::string soup = R"(
      local mm = require('map_manager')
      local plane = {type = 0, area = 5, verts = {-10, 0, -10,  10, 0, -10,  -10, 0, 10,  10, 0, 10}, tris = {1, 3, 2, 2, 3, 4}}
      local v = {}
      for k = 0, 7 do
        v[#v + 1] = (k & 1 ~= 0) and 2 or -2; v[#v + 1] = (k & 2 ~= 0) and 2 or 0; v[#v + 1] = (k & 4 ~= 0) and 2 or -2
      end
      local block = {type = 1, verts = v, tris = {1,2,4, 1,4,3, 5,7,8, 5,8,6, 1,5,6, 1,6,2, 3,4,8, 3,8,7, 1,3,7, 1,7,5, 2,6,8, 2,8,4}}
      local settings = {cell_size = 0.1, cell_height = 0.05, max_climb = 0.3, agent_radius = 0.5,
                        area_ids = {10, 11, 12, 13, 14, 15, 16}, bmin = {-10, -3, -10}, bmax = {10, 5, 10}}
      local function route(data)
        local p = assert(mm.GetStraightPath(data, -6, 0, 0, 6, 0, 0, 2))
        local len = 0
        for i = 4, #p, 3 do len = len + math.sqrt((p[i]-p[i-3])^2 + (p[i+1]-p[i-2])^2 + (p[i+2]-p[i-1])^2) end
        return len
      end
      local solo = assert(mm.BuildNavMesh({plane, block}, settings))
      settings.tile_size = 32
      local tiled = assert(mm.BuildNavMesh({plane, block}, settings))
  )";
  // The script text is put in front of each query, so each Eval builds both meshes again from its
  // own locals. The tile size is set between the two builds, which is what makes the second one
  // tiled.
  const std::string lengths = lua_test::Eval(
      L, soup + "return string.format('%.3f %.3f %d %d', route(solo), route(tiled), mm.GetPosAreaID(solo, 5, 0, 5),"
                " mm.GetPosAreaID(tiled, 0, 0, 0))");
  double solo = 0, tiled = 0;
  // 0 is the expected answer inside the block, so the variable starts at -1.
  int area = 0, inside = -1;
  ASSERT_EQ(std::sscanf(lengths.c_str(), "%lf %lf %d %d", &solo, &tiled, &area, &inside), 4) << lengths;
  EXPECT_NEAR(solo, RouteRoundBlock(6, kHalfBlock, kRadius), 0.15);
  EXPECT_NEAR(tiled, RouteRoundBlock(6, kHalfBlock, kRadius), 0.15);
  EXPECT_EQ(area, 15);  // main road
  EXPECT_EQ(inside, 0);
  // Defaults: the soup's bounds and the standard agent.
  EXPECT_EQ(lua_test::Eval(L, soup + "local d = assert(mm.BuildNavMesh({plane})) return mm.GetPosAreaID(d, 3, 0, 3)"),
            "6");
  // Some messages come from reading the tables and some from the build's own checks: vertex 1.5 is
  // no vertex number, while 5 is one but lies past the plane's four vertices, so the build answers
  // that the counts disagree.
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"'plane'", "map_manager.BuildNavMesh: the meshes are not a table"},
      {"{plane}, 5", "map_manager.BuildNavMesh: the settings are not a table"},
      {"{5}", "map_manager.BuildNavMesh: a mesh is not a table"},
      {"{{verts = {0, 0}, tris = {}}}", "map_manager.BuildNavMesh: a mesh's verts are not a list of x, y, z numbers"},
      {"{{verts = plane.verts, tris = {1, 2}}}", "map_manager.BuildNavMesh: a mesh's tris are not a list of vertex numbers, three a triangle"},
      {"{{verts = plane.verts, tris = {1, 2, 5}}}", "map_manager.BuildNavMesh: counts disagree"},
      {"{{verts = plane.verts, tris = {1, 2, 1.5}}}", "map_manager.BuildNavMesh: a mesh's tris are not a list of vertex numbers, three a triangle"},
      {"{{type = 'x', verts = plane.verts, tris = plane.tris}}", "map_manager.BuildNavMesh: a mesh's type or area is not an integer"},
      {"{{area = 9, verts = plane.verts, tris = plane.tris}}", "map_manager.BuildNavMesh: bad input"},
      {"{plane}, {cell_size = 'big'}", "map_manager.BuildNavMesh: a setting is not a number"},
      {"{plane}, {cell_size = 0}", "map_manager.BuildNavMesh: bad input"},
      {"{plane}, {tile_size = 'x'}", "map_manager.BuildNavMesh: bad input"},
      {"{plane}, {area_ids = {1, 2}}", "map_manager.BuildNavMesh: area_ids is a list of seven ids"},
      {"{plane}, {bmin = {0, 0}}", "map_manager.BuildNavMesh: bmin and bmax are lists of x, y, z"},
      {"{block}", "map_manager.BuildNavMesh: nothing walkable"},
      {"{}", "map_manager.BuildNavMesh: bad input"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lua_test::Eval(L, soup + "local d, e = mm.BuildNavMesh(" + c.args + ") return tostring(d) .. ' ' .. e"),
              std::string("nil ") + c.message)
        << c.args;
  engine::lua::CloseState(L);
}

}  // namespace
