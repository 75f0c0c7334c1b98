/*
 * Holds the table of paint functions keyed by shader name and pass, and the engine's own entries
 * in it. A draw enters at Run, which looks up the function for its material's shader and pass and
 * calls it. That function reads its textures and parameters from the material once, picks a
 * default blend, and hands DrawMeshTriangles a lambda that computes the source colour of each
 * covered pixel. The built-in entries are added on the first lookup, so no start-up call is
 * needed. The table and the pixel counter are shared by the whole process.
 */
#include "engine/render/rasteriser.h"

#include <array>
#include <atomic>
#include <mutex>
#include <unordered_map>

#include "engine/render/material.h"

namespace engine {

// Both properties must be present, and then they replace the fallback's mode entirely. Values are
// truncated: 5 and 10 give SrcAlpha and OneMinusSrcAlpha, and 5.9 still reads as 5.
Blend MaterialBlend(const Material& m, Blend fallback) {
  const auto& f = m.floats();
  auto src = f.find("_SrcBlend"), dst = f.find("_DstBlend");
  if (src == f.end() || dst == f.end()) return fallback;
  // Checked before the conversion: a NaN or a huge float has no int.
  auto factor = [](float v) {
    return v >= 0.0f && v < 11.0f ? BlendFactor(int(v)) : BlendFactor::One;
  };
  Blend b;
  b.mode = Blend::Mode::Factors;
  b.src = factor(src->second);
  b.dst = factor(dst->second);
  return b;
}

namespace {
// Relaxed order is enough because the number is only a tally and guards no other data.
// ForEachCovered adds one total per triangle, which keeps the atomic out of the pixel loop.
std::atomic<uint64_t> pixels_written{0};
}  // namespace

uint64_t raster::PixelsWritten() {
  return pixels_written.load(std::memory_order_relaxed);
}
void raster::AddPixelsWritten(uint64_t n) {
  pixels_written.fetch_add(n, std::memory_order_relaxed);
}

// --- the registry ---

namespace {
// Each vector is indexed by pass; passes skipped between registered ones hold empty functions.
struct Registry {
  std::unordered_map<std::string, std::vector<ShaderBehaviour>> by_shader;
};
// A function-local static is built on first use, so Register also works from another file's static
// initialiser.
Registry& TheRegistry() {
  static Registry r;
  return r;
}
}  // namespace

// Registering the same shader and pass again replaces the earlier behaviour. Growing the vector
// moves its elements, so a pointer obtained from Find must not be kept across a Register for that
// shader.
void ShaderBehaviours::Register(std::string shader, int pass, ShaderBehaviour behaviour) {
  if (pass < 0 || pass > 255) return;
  auto& v = TheRegistry().by_shader[std::move(shader)];
  if (v.size() <= size_t(pass)) v.resize(size_t(pass) + 1);
  v[size_t(pass)] = std::move(behaviour);
}

const ShaderBehaviour* ShaderBehaviours::Find(std::string_view shader, int pass) {
  // Must come before the lookup, or the first draw would find no built-ins. A behaviour registered
  // before this point under a built-in's name and pass is replaced by the built-in; one registered
  // later wins.
  RegisterBuiltinShaderBehaviours();
  auto& m = TheRegistry().by_shader;
  auto it = m.find(std::string(shader));
  // The last test catches gaps: the post-process shader fills passes 0 and 2 to 7, so pass 1 has a
  // slot but an empty function and gives null.
  if (it == m.end() || pass < 0 || size_t(pass) >= it->second.size() || !it->second[size_t(pass)]) return nullptr;
  return &it->second[size_t(pass)];
}

bool ShaderBehaviours::Run(const DrawInput& in) {
  // Behaviours dereference the material unchecked and rely on this test.
  if (!in.material || !in.material->shader() || !in.target.pixels) return false;
  const ShaderBehaviour* b = Find(in.material->shader()->name(), in.pass);
  if (!b) return false;
  (*b)(in);
  return true;
}

// --- the engine's own behaviours ---

namespace {

// The Sampler keeps a bare pixel pointer, not a share in the texture, so the texture must stay
// alive until the draw ends. Without a texture it samples white.
Sampler MainTex(const Material& m) {
  auto t = m.GetTexture("_MainTex");
  return Sampler::Of(t.get());
}

float FloatOr(const Material& m, const char* name, float fallback) {
  return m.HasProperty(name) ? m.GetFloat(name) : fallback;
}

// Brush stamps: the brush times the vertex colour, composited over the canvas.
void Scrawl(const DrawInput& in) {
  const Sampler tex = MainTex(*in.material);
  Blend over;
  // Over keeps colour unweighted by alpha: a half-transparent red stamp on an empty pixel stores
  // full red with alpha 0.5, where Alpha mode would darken it to half red.
  over.mode = Blend::Mode::Over;
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(*in.material, over), [&](float u, float v, const Color& c) {
    Color t = tex.Sample(u, v);
    return Color(t.r * c.r, t.g * c.g, t.b * c.b, t.a * c.a);
  });
}

void SolidColor(const DrawInput& in) {
  DrawMeshTriangles(in, Placement::Matrices, MaterialBlend(*in.material, Blend()),
                    [](float, float, const Color& c) { return c; });
}

// Vertex colour is ignored, and the default blend replaces the target's alpha along with its
// colour.
void CopyMain(const DrawInput& in) {
  const Sampler tex = MainTex(*in.material);
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(*in.material, Blend()),
                    [&](float u, float v, const Color&) { return tex.Sample(u, v); });
}

void Face(const DrawInput& in) {
  const Material& m = *in.material;
  const Sampler tex = MainTex(m);
  const Vector2 scale = m.GetTextureScale("_MainTex"), offset = m.GetTextureOffset("_MainTex");
  const Color tint = m.HasProperty("_Color") ? m.GetColor("_Color") : Color(1, 1, 1, 1);
  Blend alpha;
  // Alpha mode blends the alpha channel by the same formula: 0.5 over an opaque pixel stores 0.5 *
  // 0.5 + 1 * 0.5 = 0.75.
  alpha.mode = Blend::Mode::Alpha;
  DrawMeshTriangles(in, Placement::Matrices, MaterialBlend(m, alpha), [&](float u, float v, const Color&) {
    Color t = tex.Sample(u * scale.x + offset.x, v * scale.y + offset.y);
    return Color(t.r * tint.r, t.g * tint.g, t.b * tint.b, t.a * tint.a);
  });
}

// Post-processing: resampling by "_uv_param" (xy: the part of the source drawn, zw: one source texel).
void Resample(const DrawInput& in, bool four_taps) {
  const Material& m = *in.material;
  const Sampler tex = MainTex(m);
  // The fallback draws the whole source with a zero texel step, so the four taps would fall on one
  // point.
  const Vector4 p = m.HasProperty("_uv_param") ? m.GetVector("_uv_param") : Vector4(1, 1, 0, 0);
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(m, Blend()), [&](float u, float v, const Color&) {
    const float su = u * p.x, sv = v * p.y;
    if (!four_taps) return tex.Sample(su, sv);
    Color a = tex.Sample(su - p.z, sv - p.w), b = tex.Sample(su + p.z, sv - p.w);
    Color c = tex.Sample(su - p.z, sv + p.w), d = tex.Sample(su + p.z, sv + p.w);
    return Color((a.r + b.r + c.r + d.r) * 0.25f, (a.g + b.g + c.g + d.g) * 0.25f, (a.b + b.b + c.b + d.b) * 0.25f,
                 (a.a + b.a + c.a + d.a) * 0.25f);
  });
}

// Two bilinear taps a side at the offsets "_norm_dist_param" gives (x, y in texture coordinates) with
// its weights (z, w); `vertical` picks the axis; `bloom` applies the threshold and brightness after.
void Gaussian(const DrawInput& in, bool vertical, bool bloom) {
  const Material& m = *in.material;
  const Sampler tex = MainTex(m);
  const Vector4 n = m.GetVector("_norm_dist_param");
  // The vertical flag moves both distances from u to v: distances 0.01 and 0.03 become offsets (0,
  // 0.01) and (0, 0.03).
  const float o1u = vertical ? 0 : n.x, o1v = vertical ? n.x : 0, o2u = vertical ? 0 : n.y, o2v = vertical ? n.y : 0;
  const float w1 = n.z, w2 = n.w;
  const float bright = FloatOr(m, "_bright", 1), tscale = FloatOr(m, "_threshold_scale", 1),
              toffset = FloatOr(m, "_threshold_offset", 0);
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(m, Blend()), [&](float u, float v, const Color&) {
    Color a = tex.Sample(u + o1u, v + o1v), b = tex.Sample(u - o1u, v - o1v);
    Color c = tex.Sample(u + o2u, v + o2v), d = tex.Sample(u - o2u, v - o2v);
    // Each weight counts for two taps, so brightness is kept when 2 * (w1 + w2) is 1, as with 0.3
    // and 0.2.
    Color r((a.r + b.r) * w1 + (c.r + d.r) * w2, (a.g + b.g) * w1 + (c.g + d.g) * w2,
            (a.b + b.b) * w1 + (c.b + d.b) * w2, (a.a + b.a) * w1 + (c.a + d.a) * w2);
    if (bloom) {
      // Clamping comes before the brightness: with scale 2, offset -1 and brightness 1.5, 0.8
      // gives 0.9 and 0.4 gives 0. Alpha is left out.
      auto t = [&](float x) { return std::max(0.0f, x * tscale + toffset) * bright; };
      r = Color(t(r.r), t(r.g), t(r.b), r.a);
    }
    return r;
  });
}

void BloomAdd(const DrawInput& in) {
  const Material& m = *in.material;
  const Sampler tex = MainTex(m);
  const Vector4 p = m.HasProperty("_uv_param") ? m.GetVector("_uv_param") : Vector4(1, 1, 0, 0);
  Blend add;
  add.mode = Blend::Mode::Additive;
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(m, add), [&](float u, float v, const Color&) {
    Color c = tex.Sample(u * p.x, v * p.y);
    // Zero alpha makes the additive blend leave the target's alpha as it was.
    return Color(c.r, c.g, c.b, 0);
  });
}

// The terrain's splat bake: the control texture (at the vertex UV) weighs four layers in r, g, b, a; each
// texture is sampled under its own scale and offset (a normal map under its "_Normal<j>" tiling, not its
// splat's). Pass 0 blends "_Splat0".."_Splat3", pass 1 "_Normal0".."_Normal3"; "_SrcBlend"/"_DstBlend"
// say how the result meets the target.
void TerrainCombine(const DrawInput& in, const char* prefix) {
  const Material& m = *in.material;
  const Sampler control = Sampler::Of(m.GetTexture("_Control").get());
  struct Layer {
    Sampler tex;
    Vector2 scale, offset;
    bool set = false;
  };
  Layer layers[4];
  for (int j = 0; j < 4; ++j) {
    const std::string name = prefix + std::to_string(j);
    const std::shared_ptr<Texture> t = m.GetTexture(name);
    // A missing layer is skipped, since an empty Sampler would add white.
    if (!t) continue;
    layers[j] = Layer{Sampler::Of(t.get()), m.GetTextureScale(name), m.GetTextureOffset(name), true};
  }
  DrawMeshTriangles(in, Placement::Unit, MaterialBlend(m, Blend{}), [&](float u, float v, const Color&) {
    // Without a control texture the weights are zero and the result is opaque black; sampling it
    // anyway would read white and add all four layers in full.
    const Color w = control.pixels ? control.Sample(u, v) : Color(0, 0, 0, 0);
    const float weights[4] = {w.r, w.g, w.b, w.a};
    // Weights are not normalised: 0.5 and 0.25 alone give a sum at three quarters strength. Alpha
    // stays 1 whatever the layers hold.
    Color sum(0, 0, 0, 1);
    for (int j = 0; j < 4; ++j) {
      if (!layers[j].set || weights[j] == 0) continue;
      const Color c = layers[j].tex.Sample(u * layers[j].scale.x + layers[j].offset.x, v * layers[j].scale.y + layers[j].offset.y);
      sum.r += c.r * weights[j];
      sum.g += c.g * weights[j];
      sum.b += c.b * weights[j];
    }
    return sum;
  });
}

}  // namespace

void RegisterBuiltinShaderBehaviours() {
  static std::once_flag once;
  // Nothing in here may call Find or Run: they would re-enter call_once on the same flag and
  // deadlock.
  std::call_once(once, [] {
    ShaderBehaviours::Register("Game/UI/UIScrawl", 0, Scrawl);
    ShaderBehaviours::Register("Game/UI/UISolidColor", 0, SolidColor);
    ShaderBehaviours::Register("Game/Utility/copy", 0, CopyMain);
    ShaderBehaviours::Register("Game/Unit/CombineUnitTex", 0, CopyMain);
    ShaderBehaviours::Register("Game/Unit/NewFace", 0, Face);
    ShaderBehaviours::Register("Game/Terrain/TerrainCombine", 0, [](const DrawInput& in) { TerrainCombine(in, "_Splat"); });
    ShaderBehaviours::Register("Game/Terrain/TerrainCombine", 1, [](const DrawInput& in) { TerrainCombine(in, "_Normal"); });
    const char* post = "Game/Post process";
    ShaderBehaviours::Register(post, 0, [](const DrawInput& in) { Resample(in, false); });
    ShaderBehaviours::Register(post, 2, [](const DrawInput& in) { Resample(in, true); });
    // Pass 3 also converts to linear colour on a device; the rasteriser converts no colour space.
    ShaderBehaviours::Register(post, 3, [](const DrawInput& in) { Resample(in, true); });
    // Pass 4 blurs horizontally, 5 and 7 vertically, so a blur in both directions takes pass 4 and
    // one of the others. Only pass 5 applies the threshold.
    ShaderBehaviours::Register(post, 4, [](const DrawInput& in) { Gaussian(in, false, false); });
    ShaderBehaviours::Register(post, 5, [](const DrawInput& in) { Gaussian(in, true, true); });
    ShaderBehaviours::Register(post, 6, BloomAdd);
    ShaderBehaviours::Register(post, 7, [](const DrawInput& in) { Gaussian(in, true, false); });
  });
}

}  // namespace engine
