// The map library's navigation meshes: built from a triangle soup, queried over navigation data.
//
//   unsigned char* data = nullptr;  int len = 0;
//   int r = BuildNavMeshSolo(n, types, areas, tri_counts, verts, nverts, tris, ntris, 0.1f, 0.05f, 45, 0.4f,
//                            2, 0.5f, 8, 12, -10, -1, -10, 10, 5, 10, &data, &len, 1, 1, 2, 3, 4, 5, 6, 7);
//   if (r == kNavOk) { GetPosHeight(data, len, {1, 5, 2});  ...;  FreeNavData(data); }
//
// Everything has C linkage; the Lua module map_manager (see below) gives the queries to scripts. Any
// thread: each thread keeps a copy of the data it last queried, made ready, so that asking again of the
// same bytes costs one comparison instead of checking and linking them anew (other bytes replace it).
//
// Building. The soup is `mesh_count` meshes, one after the other: mesh i owns the next tri_counts[i]
// triangles of `tris` (three vertex indices each, into `verts`, three floats per vertex). Its type:
//   kNavMeshWalkable  ground the agent may stand on where the slope is at most max_slope degrees;
//                     every triangle of it gets the area id of its area kind (areas[i], below)
//   kNavMeshBlock     a solid that nothing walks on or through (the box of a block component); its
//                     outline in x/z is kept clear over its height, with the agent's radius around it
// Area kinds index the seven area ids given last: 0 land, 1 water, 2 water-bottom land, 3 water bottom,
// 4 water float, 5 main road, 6 high step; each id is 1..63 (0 means "no area"). Cell size and height
// are the voxel size in world units; max climb, agent height and radius are world units; min region size
// and max edge length count cells (a region smaller than size x size cells is dropped; 0 edge length:
// edges are not split). The bounds (min x, y, z, max x, y, z) clip the soup; each max must exceed its
// min. The build-detail flag adds height detail (heights follow the soup within a cell height instead
// of the polygon corners). The tiled form cuts the bounds into squares of tile_size cells (8 to 4096,
// at most 2^14 tiles), built one by one, so a large map never needs one large grid. On success *data is a new array of *data_len bytes
// (free it with FreeNavData); on failure *data is null, *data_len 0 and the result says why. Counts that
// disagree (tri_counts not adding up to the index count / 3, a float count that is no multiple of 3, an
// index past the vertices) give kNavBadCounts; bad values (negative counts, null arrays, NaN, an area
// kind or id out of range, an unknown mesh type, sizes of 0, a grid past 4096 x 4096 cells) give
// kNavBadInput; a soup with nothing walkable gives kNavEmpty.
//
// Navigation data (version 1), all little-endian, 4-byte fields:
//   0  magic "MNAV"       4  version (1)         8  form (0 solo, 1 tiled)   12 total length in bytes
//   16 CRC-32 (zlib's) of the bytes from 20 to the end                        20 tile count
//   24 the seven area ids (bytes) and a zero byte
//   32 bounds min (3 floats)  44 bounds max (3 floats)  56 tile width  60 tile depth (world units)
//   64 max tiles (power of two)  68 max polygons per tile  72 agent height  76 agent radius
//   80 agent max climb  84 cell size  88 cell height  92 header end
//   then per tile: int32 tile x, int32 tile z, uint32 byte count, uint32 0, the tile's polygon data (a
//   multiple of 4 bytes)
// Every query checks the whole: magic, version, lengths, the CRC, and each tile's polygon data (its
// counts against its byte count, every vertex, neighbour, detail and tree index in range, every float
// finite, every polygon with its detail triangles and an outline edge among them). Data failing any check
// gives kNavBadData (NaN from GetPosHeight), never a crash; the checksum only catches damage, so data
// crafted to pass the checks is still walked with bounded steps and searched at most one tile sideways.
// Points that are not finite or lie absurdly far from the data's bounds give kNavBadInput.
//
// Queries (points in world units; out arrays are new, freed with FreeNavData, their lengths count
// elements, not bytes; on failure they are null with length 0):
//   GetStraightPath   the corners of the shortest walkable route, start and end included (3 floats a
//                     point). Start and end snap to the mesh within the agent's radius sideways (at least
//                     4 cells, at most a tile) and y_extent up and down; kNavNoPoly when either finds no mesh.
//                     kNavPartialPath (> 0): the end cannot be reached, the route ends as near as it gets.
//   IsPosInBlock      1 when walking straight from start to end (in x/z) leaves the mesh (a block, a wall,
//                     the mesh's edge) or start is not over the mesh; 0 when the walk stays on it
//   GetPosAreaID      the area id of the mesh under or over the point (the nearest in height); 0 when the
//                     point is not over the mesh
//   GetPosHeight      the mesh's height under or over the point (the nearest); NaN when the point is not
//                     over the mesh or the data is bad. It is the voxel field's height, not the soup's:
//                     the navigation library rasterises a surface at y into cells floor(v) to
//                     max(ceil(v), floor(v) + 1), v = (y - bmin.y) / cell height, and the mesh lies on the
//                     top of that span, so a height reads 0 to 1 cell height above the soup (exactly one
//                     when the surface lies on a cell boundary, as a floor at y = 0 with bmin.y = -3 and
//                     cell height 0.05 does: +0.05), with or without the detail mesh. Nothing in the
//                     system places units with it (units stand on colliders); a script that does puts
//                     them up to one cell height above the surface.
//   GetNavMeshTrisAndLines  a preview: vertices (3 floats each), triangles (3 vertex indices each), lines
//                     (2 vertex indices each: every polygon edge, once per tile) and one area id per
//                     triangle
#pragma once

#include <lua.hpp>

#include <cstdint>

// Results (int): 0 success, > 0 success with a remark, < 0 failure.
inline constexpr int kNavOk = 0;
inline constexpr int kNavPartialPath = 1;
inline constexpr int kNavBadInput = -1;
inline constexpr int kNavBadCounts = -2;
inline constexpr int kNavEmpty = -3;
inline constexpr int kNavBuildFailed = -4;
inline constexpr int kNavBadData = -5;
inline constexpr int kNavNoPoly = -6;
inline constexpr int kNavNoPath = -7;

// Mesh types.
inline constexpr int kNavMeshWalkable = 0;
inline constexpr int kNavMeshBlock = 1;

// Area kinds (index into the seven area ids).
inline constexpr int kNavAreaLand = 0;
inline constexpr int kNavAreaWater = 1;
inline constexpr int kNavAreaWaterBottomLand = 2;
inline constexpr int kNavAreaWaterBottom = 3;
inline constexpr int kNavAreaWaterFloat = 4;
inline constexpr int kNavAreaMainRoad = 5;
inline constexpr int kNavAreaHighStep = 6;
inline constexpr int kNavAreaKinds = 7;

inline constexpr uint32_t kNavDataVersion = 1;
inline constexpr int kNavDataHeaderSize = 92;
inline constexpr int kNavTileRecordSize = 16;

extern "C" {

struct NavPoint {
  float x, y, z;
};

int BuildNavMeshSolo(int mesh_count, const int* mesh_types, const int* mesh_areas, const int* mesh_tri_counts,
                     const float* verts, int vert_float_count, const int* tris, int tri_index_count, float cell_size,
                     float cell_height, float max_slope, float max_climb, float agent_height, float agent_radius,
                     int min_region_size, int max_edge_len, float bmin_x, float bmin_y, float bmin_z, float bmax_x,
                     float bmax_y, float bmax_z, unsigned char** data, int* data_len, int build_detail,
                     unsigned char area_land, unsigned char area_water, unsigned char area_water_bottom_land,
                     unsigned char area_water_bottom, unsigned char area_water_float, unsigned char area_main_road,
                     unsigned char area_high_step);

int BuildNavMeshTile(int mesh_count, const int* mesh_types, const int* mesh_areas, const int* mesh_tri_counts,
                     const float* verts, int vert_float_count, const int* tris, int tri_index_count, float cell_size,
                     float cell_height, float max_slope, float max_climb, float agent_height, float agent_radius,
                     int min_region_size, int max_edge_len, int tile_size, float bmin_x, float bmin_y, float bmin_z,
                     float bmax_x, float bmax_y, float bmax_z, unsigned char** data, int* data_len, int build_detail,
                     unsigned char area_land, unsigned char area_water, unsigned char area_water_bottom_land,
                     unsigned char area_water_bottom, unsigned char area_water_float, unsigned char area_main_road,
                     unsigned char area_high_step);

// Frees anything this library handed out (built data, query arrays); null does nothing.
void FreeNavData(void* data);

int GetNavMeshTrisAndLines(const unsigned char* data, int data_len, float** verts, int* vert_len, int** tris,
                           int* tri_len, int** lines, int* line_len, unsigned char** areas, int* area_len);

int GetStraightPath(const unsigned char* data, int data_len, NavPoint start, NavPoint end, float y_extent,
                    float** path, int* path_len);

int IsPosInBlock(const unsigned char* data, int data_len, NavPoint start, NavPoint end);

int GetPosAreaID(const unsigned char* data, int data_len, NavPoint pos);

float GetPosHeight(const unsigned char* data, int data_len, NavPoint pos);

// require "map_manager": the queries over navigation data held in a Lua string. Each returns nil and a
// message on failure ("map_manager.GetPosHeight: bad navigation data"):
//   map_manager.GetStraightPath(data, sx, sy, sz, ex, ey, ez, y_extent) -> {x1, y1, z1, x2, ...}, partial
//   map_manager.IsPosInBlock(data, sx, sy, sz, ex, ey, ez)              -> boolean
//   map_manager.GetPosAreaID(data, x, y, z)                            -> integer (0: not over the mesh)
//   map_manager.GetPosHeight(data, x, y, z)                            -> number
//   map_manager.GetNavMeshTrisAndLines(data) -> verts {x1, y1, z1, ...}, tris, lines (vertex numbers from
//                                               1), areas (one per triangle)
//   map_manager.CheckNavData(data)                                     -> true
//   map_manager.BuildNavMesh(meshes [, settings])                      -> data (a string)
//     meshes: a list of {type = 0 walkable | 1 block, area = kind 0..6, verts = {x1, y1, z1, ...},
//             tris = {a, b, c, ...}} (vertex numbers from 1 within the mesh; type and area default to 0)
//     settings (each optional): cell_size 0.3, cell_height 0.2, max_slope 45, max_climb 0.9,
//             agent_height 2, agent_radius 0.6, min_region_size 8, max_edge_len 12, detail true,
//             area_ids {1, 2, 3, 4, 5, 6, 7}, bmin/bmax {x, y, z} (default: the soup's bounds, raised by
//             the agent's height), tile_size (given: the tiled form)
int luaopen_map_manager(lua_State* L);

}  // extern "C"

// The text of a result code ("bad navigation data").
const char* NavResultText(int result);
