// What a camera draws in a frame: recorded when it renders, rasterised only when its picture is read.
//
// A camera's draw list holds the enabled renderers on active objects that its culling mask keeps and
// whose bounds meet its view (mesh renderers; skinned meshes at their bones' pose; lines and trails as
// strips of their width facing the camera; renderers with geometry of their own, such as particle
// billboards, wherever it lies), and whatever the hooks add (the interface toolkit adds its
// camera and world canvases). Each item is kept frozen (the mesh's draw data, a copy of the material
// as it was, the matrices), so that the picture drawn later is the one an eager drawing would have made.
// Order: render queue; then sorting layer and order; then, for opaque queues (up to 2500) front to
// back, for transparent ones back to front, by the view depth of the bounds' centre; then the order of
// recording.
//
// Rasterising (DrawItems): triangles go through the model, view and projection matrices, are cut at
// the near and far planes (and at twice the view's sides, so that projected positions stay small), are
// mapped to the camera's pixel rect (which also bounds what is painted), and are filled by the
// rasteriser's edge rule (rasteriser.h) with a depth buffer: opaque queues test and write depth,
// transparent ones only test it, and items drawn as an overlay neither. Texture coordinates and
// colours are interpolated perspective-correct. A material whose shader and pass have a behaviour
// (rasteriser.h), or an item that names a behaviour of its own, is drawn by it (no depth test: behaviours
// place their own pixels); any other draws
// unlit: "_MainTex" (under its scale and offset; white without one) times "_Color" (white without one)
// times the vertex colour, replacing the pixel in opaque queues and alpha-blended in transparent ones
// (a material's "_SrcBlend"/"_DstBlend" pair wins, as for every draw).
//
// Left out: lighting and shadows (every surface is unlit), real-time reflections, the skybox (a Skybox
// clear is a colour clear), multi-sample smoothing, culling of back faces (nothing is culled by facing).
// Textures a draw samples are read as they are when the picture is read (in the usual case, the same
// frame).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"

namespace engine {

class Camera;
class Material;
class Renderer;
class Texture;

// Triangles given directly (strips, interface graphics), frozen like a mesh's draw data.
struct DrawGeometry {
  std::vector<Vector3> positions;
  std::vector<Vector2> uvs;
  std::vector<Color> colors;
  std::vector<int> indices;
};

struct DrawItem {
  std::shared_ptr<const Mesh::DrawData> mesh;  // with `submesh` (-1: all); or
  std::shared_ptr<const DrawGeometry> geometry;
  int submesh = -1;
  Matrix4x4 model = Matrix4x4::identity;
  // Skinned: per bone slot the matrix from the bind pose into model space; `skinned` marks the slots set.
  std::vector<Matrix4x4> skin;
  std::vector<bool> skinned;
  std::shared_ptr<const Material> material;  // a frozen copy; null draws white
  std::shared_ptr<Texture> texture;          // overrides the material's "_MainTex" when set
  bool textureSet = false;
  // The shader behaviour (rasteriser.h, by its registered name) that draws the item in place of its
  // material's shader's: geometry whose vertex data only its own shader reads (emoji). `alpha` is the
  // opacity such a behaviour applies, which the vertex alpha cannot carry there.
  std::string behaviour;
  float alpha = 1;
  int pass = 0;
  int queue = 2000;
  bool overlay = false;  // no depth test or write
  int sortingLayer = 0, sortingOrder = 0;
  float depth = 0;  // view depth it sorts by
  uint64_t order = 0;
};

// The view an item list is drawn through, and where.
struct DrawView {
  Matrix4x4 view = Matrix4x4::identity, projection = Matrix4x4::identity;
  Rect pixelRect;  // in the target's pixels
};

// A depth buffer for one camera's drawing (far everywhere at first), shared by the stages of its frame.
struct DepthBuffer {
  int width = 0, height = 0;
  std::vector<float> depth;
  void Fit(int w, int h);
};

// A camera's draw list as its rendering records it: the items Collect answers, with the plain meshes kept
// as compact entries and nothing sorted, finished (into items, sorted) once, when the picture is drawn,
// so that a frame nobody reads pays for the recording alone. Reused frame after frame, it keeps its
// buffers.
class DrawRecording {
 public:
  // How many items it finishes into, and how many of them are in queues up to 2500 (those sort first).
  size_t size() const { return items_.size() + plain_.size(); }
  size_t opaqueCount() const { return opaque_; }
  // The items in drawing order, as Collect gives them; the first call finishes them.
  std::vector<DrawItem>& Finish();
  void Clear();

 private:
  friend class DrawList;
  // A material slot of a plain mesh renderer in view.
  struct Plain {
    std::shared_ptr<const Mesh::DrawData> mesh;
    std::shared_ptr<const Material> material;
    Matrix4x4 model;
    float depth;
    int submesh, queue, sortingLayer, sortingOrder;
    size_t before;  // how many of items_ were recorded before it
  };
  std::vector<DrawItem> items_;  // the other items, in recording order
  std::vector<Plain> plain_;
  size_t opaque_ = 0;
  bool finished_ = false;
  std::vector<DrawItem> sorted_;
  std::vector<Renderer*> renderers_;  // scratch
};

class DrawList {
 public:
  // Adds what a camera draws besides its renderers (set by the layers above; one each).
  using CameraHook = std::function<void(const Camera& camera, const DrawView& view, std::vector<DrawItem>& out)>;
  static void SetCameraHook(CameraHook hook);
  // Draws over the screen once every camera has rendered (interface overlays), into `out` with the view
  // of the screen's pixels.
  using ScreenHook = std::function<void(std::vector<DrawItem>& out)>;
  static void SetScreenHook(ScreenHook hook);
  // Run before the cameras of a frame record (the toolkit rebuilds what it draws).
  static void SetPrepareHook(std::function<void()> hook);
  static void Prepare();

  // The renderers and hook items a camera draws this frame, in drawing order.
  static std::vector<DrawItem> Collect(const Camera& camera, const DrawView& view);
  // The same recorded into `out` (cleared first), finished when it is drawn.
  static void Record(const Camera& camera, const DrawView& view, DrawRecording& out);
  static std::vector<DrawItem> CollectScreen();
  // The items of a plain mesh renderer (one a material slot: its mesh's draw data, its matrix, the
  // material frozen with the renderer's property blocks over it), appended to `out` in slot order, each
  // a copy of `base` for what the caller decides (queue, overlay, sorting, depth). Nothing for a renderer
  // without a live mesh or materials.
  static void MeshRendererItems(const Renderer& r, const DrawItem& base, std::vector<DrawItem>& out);
  // Sorts items as the file comment says.
  static void Sort(std::vector<DrawItem>& items);
  // Rasterises items into pixels (RGBA, bottom row first); `depth` may be null for overlay items only.
  static void DrawItems(const std::vector<DrawItem>& items, const DrawView& view, uint8_t* pixels, int width,
                        int height, DepthBuffer* depth);
  static void DrawItems(const DrawItem* items, size_t count, const DrawView& view, uint8_t* pixels, int width,
                        int height, DepthBuffer* depth);
  // Whether the view meets a world box (false when all eight corners lie beyond one clip plane).
  static bool InView(const Matrix4x4& viewProjection, const Bounds& worldBounds);
};

}  // namespace engine
