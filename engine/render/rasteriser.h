// The CPU rasteriser: fills render textures with triangles, and the shader behaviours that decide what
// a draw with a given shader and pass paints.
//
// Rules (deterministic, the same on every machine):
//   - vertex positions snap to the nearest 1/256 pixel (halves up); the tests below are exact integer
//     arithmetic on the snapped positions;
//   - a pixel is painted when its centre (x + 0.5, y + 0.5) lies inside the triangle; a centre exactly
//     on an edge belongs to the triangle for which that edge is a top or a left edge (y up: an edge
//     running downwards, or a horizontal one running to -x, of the triangle turned counter-clockwise),
//     so two triangles sharing an edge paint each pixel once; winding does not matter (nothing is
//     culled); a triangle with a vertex more than 2^20 pixels out is first clipped to that square (the
//     clip cuts a shared edge at the same point for both of its triangles), one with a NaN or infinite
//     position is skipped;
//   - texture coordinates, colours interpolate linearly over the triangle (affine);
//   - texel (0, 0) is the bottom-left one; point sampling takes floor(u * w), bilinear sampling blends
//     the four nearest texel centres; outside 0..1 the texture's wrap mode applies; no texture samples
//     white; no colour-space conversion is made anywhere (sRGB flags are recorded only);
//   - blending: none (replace), alpha (src * a + dst * (1 - a), alpha too), over (alpha compositing:
//     a = sa + da (1 - sa)), additive (src + dst, clamped), or factors (a material that sets both
//     "_SrcBlend" and "_DstBlend" uses them, as BlendFactor values, instead of its behaviour's mode; a
//     value outside 0..10, NaN among them, reads as One).
//
// Behaviours are registered by shader name and pass (RegisterBuiltinShaderBehaviours adds the engine's
// own: see rasteriser.cpp); a draw whose shader and pass have none is only recorded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/texture.h"

namespace engine {

class Material;

enum class BlendFactor {
  Zero = 0, One = 1, DstColor = 2, SrcColor = 3, OneMinusDstColor = 4, SrcAlpha = 5, OneMinusSrcColor = 6,
  DstAlpha = 7, OneMinusDstAlpha = 8, SrcAlphaSaturate = 9, OneMinusSrcAlpha = 10
};

struct Blend {
  enum class Mode { None, Alpha, Over, Additive, Factors };
  Mode mode = Mode::None;
  BlendFactor src = BlendFactor::One, dst = BlendFactor::Zero;
};

// A texture read as the rasteriser reads it.
struct Sampler {
  const uint8_t* pixels = nullptr;  // RGBA bottom row first; null samples white
  int width = 0, height = 0;
  bool bilinear = true;
  TextureWrapMode wrap = TextureWrapMode::Clamp;

  static Sampler Of(const Texture* t);
  Color Sample(float u, float v) const;
  Color Texel(int x, int y) const;
};

// A pixel surface drawn into.
struct Surface {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
};

struct RasterVertex {
  float x = 0, y = 0;  // in target pixels, (0, 0) the bottom-left corner
  float u = 0, v = 0;
  Color color = Color(1, 1, 1, 1);
};

namespace raster {

void BlendPixel(uint8_t* dst, const Color& src, const Blend& blend);

// Fills one triangle; `shade(u, v, colour)` gives the source colour of each covered pixel.
template <class Shade>
void FillTriangle(const Surface& s, RasterVertex a, RasterVertex b, RasterVertex c, const Shade& shade,
                  const Blend& blend);

// Pixels written since start-up (covered by triangles, cleared, copied): how tests see pixel work.
uint64_t PixelsWritten();
void AddPixelsWritten(uint64_t n);

// A blend mode's fast paths for the common cases, then the general one.
inline uint8_t ToByte(float f) {
  f = f > 0 ? (f > 1 ? 1 : f) : 0;  // NaN gives 0
  return uint8_t(f * 255.0f + 0.5f);
}

}  // namespace raster

// What a behaviour gets for one draw.
struct DrawInput {
  Surface target;
  const Material* material = nullptr;
  int pass = 0;
  const std::vector<Vector3>* positions = nullptr;
  const std::vector<Vector2>* uvs = nullptr;      // may be null or shorter: (0, 0)
  const std::vector<Color>* colors = nullptr;     // may be null or shorter: white
  const std::vector<int>* indices = nullptr;      // triangle list
  const std::vector<Vector3>* normals = nullptr;  // a mesh's, for behaviours that read them; may be null
  const std::vector<Vector2>* uvs2 = nullptr;     // a mesh's second channel; may be null
  Matrix4x4 model = Matrix4x4::identity;          // model-view
  Matrix4x4 projection = Matrix4x4::identity;
  const Texture* texture = nullptr;  // the item's own main texture (an interface graphic's), else null
  float alpha = 1;                   // the item's opacity (DrawItem::alpha)
};

using ShaderBehaviour = std::function<void(const DrawInput&)>;

class ShaderBehaviours {
 public:
  static void Register(std::string shader, int pass, ShaderBehaviour behaviour);
  static const ShaderBehaviour* Find(std::string_view shader, int pass);
  // Runs the behaviour of the material's shader and pass; false when there is none.
  static bool Run(const DrawInput& in);
};

// How a behaviour places vertices: positions 0..1 (after the model matrix) span the target, or they go
// through the model-view and projection matrices (clip space -1..1 spans the target).
enum class Placement { Unit, Matrices };

// The triangles of `in`, placed, each pixel shaded by `shade(u, v, colour)` and blended.
template <class Shade>
void DrawMeshTriangles(const DrawInput& in, Placement placement, const Blend& blend, const Shade& shade);

// The blend of a material: its "_SrcBlend"/"_DstBlend" when it sets both, else `fallback`.
Blend MaterialBlend(const Material& m, Blend fallback);

void RegisterBuiltinShaderBehaviours();

}  // namespace engine

#include "engine/render/rasteriser_inl.h"
