// The render folder's classes for the scripts: shaders, materials, textures, render textures, meshes,
// sprites, renderers, cameras, lights and the render and quality settings.
//
// Assets a script creates (Material(shader), Texture2D(w, h), RenderTexture(...), Mesh(), Sprite.Create) are kept alive
// by the engine until the script destroys them (Object.Destroy) or the engine resets, as an engine keeps
// the assets it made; a script that drops its last reference without destroying leaks until then.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/detail/engine_state.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/camera.h"
#include "engine/render/graphics.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_settings.h"
#include "engine/render/render_texture.h"
#include "engine/render/render_types.h"
#include "engine/render/renderer.h"
#include "engine/render/shader.h"
#include "engine/render/sprite.h"
#include "engine/render/terrain.h"
#include "engine/render/texture_2d.h"
#include "engine/render/tilemap.h"
#include "lua_api/lua_api.h"

namespace lua_api {

namespace {

// Assets made by scripts, held until destroyed.
std::vector<std::shared_ptr<engine::Object>>& Held() {
  // Function-local statics are built on the first call, so the list exists before anything is
  // pushed or cleared, whatever order the program's globals are set up in. Later calls reach the
  // same vector.
  static std::vector<std::shared_ptr<engine::Object>> held;
  // Initialised once, so the reset hook is added a single time however often Held runs. The flag
  // carries no information; its initialiser is what matters, and it comes after held so the list
  // is already there when the hook is added.
  static bool hooked = [] {
    // The hook goes through Held() rather than capturing the vector. By the time a reset runs it,
    // both statics are set, so the inner call just returns the list and clear drops the
    // references. An asset that something else still shares lives on until that owner lets go too.
    engine::detail::AddEngineResetHook([] { Held().clear(); });
    return true;
  }();
  (void)hooked;
  return held;
}

}  // namespace

// Adds one asset to the list that keeps script-made assets alive. The asset must not be null: the
// sweep below dereferences the stored pointers, so a null pushed now would crash the next call. It
// sits outside the unnamed namespace and so can be called from other source files, while Held
// cannot.
void HoldScriptAsset(std::shared_ptr<engine::Object> asset) {
  auto& h = Held();
  // Destroyed assets are swept out here, when the next one is held, not at the moment of their
  // destruction. With A destroyed and B alive, holding C drops A and leaves B and C. The sweep
  // walks the whole list, so its cost grows with the number of assets held.
  std::erase_if(h, [](const std::shared_ptr<engine::Object>& o) { return o->IsDestroyed(); });
  // Pushed after the sweep, so the new asset is not tested itself. The parameter was taken by
  // value, and moving it avoids a second change of the reference count.
  h.push_back(std::move(asset));
}

namespace {

using namespace engine;
namespace lua = engine::lua;
using lua::ScriptError;

// Holds a new asset and gives it back with its own type, so a constructor can end in one return
// statement. T must derive from engine::Object, since the pointer is converted to that base for
// the list.
template <class T>
std::shared_ptr<T> Hold(std::shared_ptr<T> obj) {
  // Passes a copy, not a move: the list gets its own reference and obj stays valid for the return
  // below.
  HoldScriptAsset(obj);
  return obj;
}

// Checks a whole number against 0 to max, both ends allowed, and returns it so that the call can
// stand inside another call's arguments. Zero passes; a caller that needs at least 1 must test for
// that itself. It serves for levels and counts as well as for sides.
int CheckedSize(int v, int max, const char* what) {
  // With max 16, the values 0 and 16 pass, while -1 and 17 throw. The message starts with what, so
  // the script's author sees which value was refused, as in "Texture.anisoLevel: 17 is not a size
  // from 0 to 16".
  if (v < 0 || v > max)
    throw ScriptError(std::string(what) + ": " + std::to_string(v) + " is not a size from 0 to " + std::to_string(max));
  return v;
}

// Sides already checked; the pixels of both together have a limit too.
void CheckedArea(int w, int h, const char* what) {
  // The cast widens w before the multiplication, so the product is computed in 64 bits. 65536 by
  // 65536 gives 4294967296, which would not fit a 32-bit int. An area exactly at the limit passes.
  // Two negative sides would give a positive product, which is why the sides are checked first.
  if (int64_t(w) * h > Texture::kMaxPixels)
    throw ScriptError(std::string(what) + ": " + std::to_string(w) + "x" + std::to_string(h) + " is more than " +
                      std::to_string(Texture::kMaxPixels) + " pixels");
}

// Turns a script's integer into E after checking it against first to last, both included. This
// suits enums whose accepted values run without a gap; where some value in between must be
// refused, as in CheckedFormat or the ambient mode, the accepted values are listed instead.
template <class E>
E CheckedEnum(int v, int first, int last, const char* what) {
  if (v < first || v > last)
    throw ScriptError(std::string(what) + ": " + std::to_string(v) + " is not a value from " + std::to_string(first) +
                      " to " + std::to_string(last));
  // The cast itself checks nothing, so it must stay behind the range test: a static_cast would
  // turn an integer with no matching enumerator into an E without complaint.
  return static_cast<E>(v);
}

// Turns a script's integer into a render texture format, or throws. The constructor, GetTemporary
// and the format setter share it, so a format is accepted or refused alike in the three places,
// with the same message prefix.
RenderTextureFormat CheckedFormat(int v) {
  // The accepted values have a gap: 10 is left out, so a check from 0 to 16 with CheckedEnum would
  // let it through. A format added to the enum stays refused for scripts until its number is added
  // here.
  static const int kFormats[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16};
  for (int f : kFormats)
    if (f == v) return static_cast<RenderTextureFormat>(v);
  // Reached when no entry matched, for example with 10, 17 or a negative number.
  throw ScriptError("RenderTexture: " + std::to_string(v) + " is not a render texture format");
}

// A mesh read for a script: an unreadable mesh logs and reads empty.
template <class V>
V ReadMesh(const Mesh& m, const char* what, const V& data) {
  // The caller has already evaluated the getter by the time this runs, so the check decides what
  // is handed back, not whether the data is fetched. V() is an empty vector for the lists read
  // here, so a script can loop over the result without testing it for nil.
  if (!m.CheckReadable(what)) return V();
  // Returned by value, so the result is a copy: a script that changes the list it got must assign
  // it back to the mesh for the change to count.
  return data;
}

// Registers the classes for assets. Texture comes before Texture2D and RenderTexture, which name
// it as their base. Enums cross to Lua as plain integers: getters cast with int(), and setters
// check the range before casting back. Constructors here end in Hold, so what a script makes
// outlives its last Lua reference.
void RegisterAssets(lua_State* L) {
  // Has no constructor: scripts get a shader by name from Find. The global setters and getters
  // registered here take the property's name as a string, not the number PropertyToID returns.
  // They are statics, so a value set through them belongs to no single material.
  lua::Class<Shader, Object>(L, "Shader")
      .Static("Find", [](const std::string& name) { return Shader::Find(name); })
      .Args("name", "the shader of that name, nil when none")
      .Static("PropertyToID", [](const std::string& name) { return Shader::PropertyToID(name); })
      .Args("name", "the id of a shader property name")
      .Static("SetGlobalFloat", [](const std::string& n, float v) { Shader::SetGlobalFloat(n, v); })
      .Args("name, value", "sets the global float property")
      .Static("GetGlobalFloat", [](const std::string& n) { return Shader::GetGlobalFloat(n); })
      .Args("name", "the global float property")
      .Static("SetGlobalColor", [](const std::string& n, const Color& c) { Shader::SetGlobalColor(n, c); })
      .Args("name, value", "sets the global colour property")
      .Static("GetGlobalColor", [](const std::string& n) { return Shader::GetGlobalColor(n); })
      .Args("name", "the global colour property")
      .Static("SetGlobalVector", [](const std::string& n, const Vector4& v) { Shader::SetGlobalVector(n, v); })
      .Args("name, value", "sets the global vector property")
      .Static("GetGlobalVector", [](const std::string& n) { return Shader::GetGlobalVector(n); })
      .Args("name", "the global vector property")
      .Static("SetGlobalTexture",
              [](const std::string& n, std::shared_ptr<Texture> t) { Shader::SetGlobalTexture(n, std::move(t)); })
      .Args("name, value", "sets the global texture property")
      .Static("GetGlobalTexture", [](const std::string& n) { return Shader::GetGlobalTexture(n); })
      .Args("name", "the global texture property")
      .Property("renderQueue", &Shader::renderQueue)
      .Property("maximumLOD", &Shader::maximumLOD, &Shader::SetMaximumLOD)
      .Property("passCount", &Shader::passCount)
      .Property("isSupported", &Shader::isSupported)
      .Method("FindPropertyIndex", [](const Shader& s, const std::string& n) { return s.FindPropertyIndex(n); })
      .Args("propertyName", "the index of the shader's property, -1 when none")
      .Method("GetPropertyCount", &Shader::GetPropertyCount);

  // Has two constructors, one from a shader and one from another material. Property functions here
  // take names, as on Shader. mainTexture and color are shorthands for the "_MainTex" and "_Color"
  // properties, so writing material.color and calling SetColor with "_Color" reach the same value.
  lua::Class<Material, Object>(L, "Material")
      .Constructor([](std::shared_ptr<Shader> shader) {
        // Tested before the material is built, so a missing shader, such as a Find that came back
        // nil, fails here with a clear message and no half-made material ends up in the held list.
        if (!shader) throw ScriptError("Material: a material needs a shader");
        return Hold(std::make_shared<Material>(std::move(shader)));
      })
      .Args("shader", "a new material with that shader")
      .Constructor([](const Material* source) {
        // The source arrives as a pointer so that nil can be told apart from a material. The test
        // has to come before the dereference in the next line.
        if (!source) throw ScriptError("Material: nothing to copy");
        // Uses Material's copy constructor and holds the result as an asset of its own. Destroying
        // the source later does not take the copy out of the held list, and the script has to
        // destroy the copy separately.
        return Hold(std::make_shared<Material>(*source));
      })
      .Args("source", "a copy of source")
      .Property("shader", &Material::shader, [](Material& m, std::shared_ptr<Shader> s) { m.SetShader(std::move(s)); })
      .Property("renderQueue", &Material::renderQueue,
                [](Material& m, int q) {
                  // Both ends are allowed: -1 and 5000 pass, while -2 and 5001 throw. The value is
                  // refused rather than clamped, and the queue set before stays as it was, since
                  // the setter is not reached.
                  if (q < -1 || q > 5000) throw ScriptError("Material.renderQueue: " + std::to_string(q) + " is not -1 to 5000");
                  m.SetRenderQueue(q);
                })
      .Property("passCount", &Material::passCount)
      .Property("mainTexture", [](const Material& m) { return m.GetTexture("_MainTex"); },
                [](Material& m, std::shared_ptr<Texture> t) { m.SetTexture("_MainTex", std::move(t)); })
      .Property("color", [](const Material& m) { return m.GetColor("_Color"); },
                [](Material& m, const Color& c) { m.SetColor("_Color", c); })
      .Property("shaderKeywords", &Material::shaderKeywords,
                [](Material& m, std::vector<std::string> k) { m.SetShaderKeywords(std::move(k)); })
      .Method("HasProperty", [](const Material& m, const std::string& n) { return m.HasProperty(n); })
      .Args("name", "whether the shader declares the property or the material has it set")
      .Method("SetFloat", [](Material& m, const std::string& n, float v) { m.SetFloat(n, v); })
      .Args("name, value")
      .Method("GetFloat", [](const Material& m, const std::string& n) { return m.GetFloat(n); })
      .Args("name")
      .Method("SetInt", [](Material& m, const std::string& n, int v) { m.SetInt(n, v); })
      .Args("name, value")
      .Method("GetInt", [](const Material& m, const std::string& n) { return m.GetInt(n); })
      .Args("name")
      .Method("SetColor", [](Material& m, const std::string& n, const Color& c) { m.SetColor(n, c); })
      .Args("name, value")
      .Method("GetColor", [](const Material& m, const std::string& n) { return m.GetColor(n); })
      .Args("name")
      .Method("SetVector", [](Material& m, const std::string& n, const Vector4& v) { m.SetVector(n, v); })
      .Args("name, value")
      .Method("GetVector", [](const Material& m, const std::string& n) { return m.GetVector(n); })
      .Args("name")
      .Method("SetTexture", [](Material& m, const std::string& n, std::shared_ptr<Texture> t) { m.SetTexture(n, std::move(t)); })
      .Args("name, value")
      .Method("GetTexture", [](const Material& m, const std::string& n) { return m.GetTexture(n); })
      .Args("name")
      .Method("SetTextureOffset", [](Material& m, const std::string& n, Vector2 v) { m.SetTextureOffset(n, v); })
      .Args("name, value", "the texture property's offset, in uv units")
      .Method("GetTextureOffset", [](const Material& m, const std::string& n) { return m.GetTextureOffset(n); })
      .Args("name", "the texture property's offset")
      .Method("SetTextureScale", [](Material& m, const std::string& n, Vector2 v) { m.SetTextureScale(n, v); })
      .Args("name, value", "the texture property's tiling")
      .Method("GetTextureScale", [](const Material& m, const std::string& n) { return m.GetTextureScale(n); })
      .Args("name", "the texture property's tiling")
      .Method("SetFloatArray",
              [](Material& m, const std::string& n, std::vector<float> v) {
                // The limit counts list entries and includes 1023 itself; 1024 throws. It is
                // tested before the move, while v still holds the values, and before the material
                // is touched.
                if (v.size() > 1023) throw ScriptError("Material.SetFloatArray: more than 1023 values");
                // The engine's own result goes back to the script, so a set it reports on is not
                // silently swallowed here.
                return m.SetFloatArray(n, std::move(v));
              })
      .Args("name, values", "at most 1023 values; the first set fixes the array's size")
      .Method("GetFloatArray", [](const Material& m, const std::string& n) { return m.GetFloatArray(n); })
      .Args("name")
      .Method("SetVectorArray",
              [](Material& m, const std::string& n, std::vector<Vector4> v) {
                // Counts whole vectors, not their components: 1023 entries are 4092 floats and
                // still pass. Keep this limit in step with the one in SetFloatArray and with both
                // Args texts.
                if (v.size() > 1023) throw ScriptError("Material.SetVectorArray: more than 1023 values");
                return m.SetVectorArray(n, std::move(v));
              })
      .Args("name, values", "at most 1023 values; the first set fixes the array's size")
      .Method("GetVectorArray", [](const Material& m, const std::string& n) { return m.GetVectorArray(n); })
      .Args("name")
      .Method("EnableKeyword", [](Material& m, const std::string& k) { m.EnableKeyword(k); })
      .Args("keyword")
      .Method("DisableKeyword", [](Material& m, const std::string& k) { m.DisableKeyword(k); })
      .Args("keyword")
      .Method("IsKeywordEnabled", [](const Material& m, const std::string& k) { return m.IsKeywordEnabled(k); })
      .Args("keyword")
      .Method("SetOverrideTag", [](Material& m, const std::string& t, const std::string& v) { m.SetOverrideTag(t, v); })
      .Args("tag, value", "a tag of the material that GetTag reads before the shader's")
      .Method("GetTag",
              [](const Material& m, const std::string& t, bool fallbacks, std::optional<std::string> def) {
                // The default is optional for the script but not for the engine call, so a missing
                // one is replaced here. searchFallbacks is a plain bool without a default of its
                // own, unlike the optional flags of Texture2D.
                return m.GetTag(t, fallbacks, def.value_or(""));
              })
      .Args("tag, searchFallbacks, defaultValue", "the material's override tag, else (with searchFallbacks) the shader's, else defaultValue (\"\" when none)")
      .Method("CopyPropertiesFromMaterial", [](Material& m, const Material& other) { m.CopyPropertiesFromMaterial(other); })
      .Args("other", "takes every property value, keyword and tag of other (the shader stays)")
      .Method("SetPass", &Material::SetPass)
      .Args("pass", "makes this material and pass the ones the next immediate drawing uses; whether the pass exists");

  // What the two texture classes below share. filterMode takes 0 to 2 and wrapMode 0 to 3.
  // anisoLevel is a number rather than an enum and goes through CheckedSize, which allows 0 to 16.
  // Width and height are read-only at this level.
  lua::Class<Texture, Object>(L, "Texture")
      .Property("width", &Texture::width)
      .Property("height", &Texture::height)
      .Property("filterMode", [](const Texture& t) { return int(t.filterMode()); },
                [](Texture& t, int v) { t.SetFilterMode(CheckedEnum<FilterMode>(v, 0, 2, "Texture.filterMode")); })
      .Property("wrapMode", [](const Texture& t) { return int(t.wrapMode()); },
                [](Texture& t, int v) { t.SetWrapMode(CheckedEnum<TextureWrapMode>(v, 0, 3, "Texture.wrapMode")); })
      .Property("anisoLevel", &Texture::anisoLevel,
                [](Texture& t, int v) { t.SetAnisoLevel(CheckedSize(v, 16, "Texture.anisoLevel")); });

  // Adds the pixel functions to Texture. GetPixels and SetPixels are each registered twice under
  // one name, once for the whole image and once for a block, and the forms differ in the number of
  // arguments. Colours cross as lists with rows from the bottom.
  lua::Class<Texture2D, Texture>(L, "Texture2D")
      .Constructor([](int w, int h, std::optional<int> format, std::optional<bool> mips) {
        // The sides are checked one at a time before the area. The area test alone would pass -10
        // by 5, whose product of -50 is below any positive limit. The separate names tell the
        // script which side was wrong. A side of 0 is accepted here, unlike in RenderTexture.
        CheckedSize(w, Texture2D::kMaxImageSize, "Texture2D width");
        CheckedSize(h, Texture2D::kMaxImageSize, "Texture2D height");
        CheckedArea(w, h, "Texture2D");
        // Kept as an int until it has been tested. The default takes the same path as a given
        // format, so its number has to be among those accepted in the next line, or constructing
        // without a format would throw.
        int f = format.value_or(int(TextureFormat::RGBA32));
        // The accepted formats are 1, 3, 4 and 5. Because 2 is missing, a plain range from 1 to 5
        // would be wrong. A new format needs adding both here and in the Args text.
        if (f != 1 && f != 3 && f != 4 && f != 5) throw ScriptError("Texture2D: " + std::to_string(f) + " is not a format");
        // Left out, mips counts as false, so a texture has no mip chain unless the script asks for
        // one. ReadPixels and Apply below default their own mip flag to true.
        return Hold(std::make_shared<Texture2D>(w, h, TextureFormat(f), mips.value_or(false)));
      })
      .Args("width, height, format, mipChain", "format 1, 3, 4 or 5 (default RGBA32)")
      .Property("format", [](const Texture2D& t) { return int(t.format()); })
      .Property("mipmapCount", &Texture2D::mipmapCount)
      .Property("isReadable", &Texture2D::isReadable)
      .Method("GetPixel", &Texture2D::GetPixel)
      .Args("x, y", "the pixel's colour (x from the left, y from the bottom)")
      .Method("SetPixel", &Texture2D::SetPixel)
      .Args("x, y, color")
      .Method("GetPixelBilinear", &Texture2D::GetPixelBilinear)
      .Args("u, v", "the colour filtered at uv (0 to 1)")
      .Method("GetPixels", [](const Texture2D& t) { return t.GetPixels(); })
      .Method("GetPixels", [](const Texture2D& t, int x, int y, int w, int h) { return t.GetPixels(x, y, w, h); })
      .Args("x, y, blockWidth, blockHeight", "the block's colours, rows from the bottom")
      .Method("SetPixels", [](Texture2D& t, const std::vector<Color>& c) { return t.SetPixels(c); })
      .Args("colors", "every pixel, rows from the bottom")
      .Method("SetPixels",
              [](Texture2D& t, int x, int y, int w, int h, const std::vector<Color>& c) { return t.SetPixels(x, y, w, h, c); })
              .Args("x, y, blockWidth, blockHeight, colors", "the block's pixels, rows from the bottom")
      .Method("ReadPixels", [](Texture2D& t, const Rect& r, int x, int y, std::optional<bool> mips) {
        // Without the flag the mipmaps are recalculated; a script that reads several rects in a
        // row can pass false to skip that.
        t.ReadPixels(r, x, y, mips.value_or(true));
      })
      .Args("source, destX, destY, recalculateMipMaps", "copies the source rect of the active render target (the screen when none) to destX, destY")
      .Method("Apply", [](Texture2D& t, std::optional<bool> mips, std::optional<bool> drop) {
        // The two defaults differ on purpose of use: updating the mipmaps is on unless refused,
        // while dropping the readable copy is off unless asked for, so a plain Apply() leaves the
        // pixels open to further GetPixel and SetPixel calls.
        t.Apply(mips.value_or(true), drop.value_or(false));
      })
      .Args("updateMipmaps, makeNoLongerReadable")
      .Method("Reinitialize", [](Texture2D& t, int w, int h) { return t.Reinitialize(w, h); })
      .Args("width, height", "resizes the texture (its pixels are not kept)")
      .Method("LoadImage", [](Texture2D& t, const std::string& bytes) {
        // A Lua string can hold any bytes, zeros included, so it serves as the byte buffer, and
        // its size is passed along instead of relying on a terminator. The span owns nothing: it
        // points into the string and is good for this call, so the engine must not keep it.
        return t.LoadImage(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
      })
      .Args("data", "the PNG or JPEG bytes; resizes to the image; whether they were an image")
      .Method("EncodeToPNG", [](const Texture2D& t) {
        // Kept in a named variable because the next line needs both its begin and its end; two
        // separate calls would encode twice and give iterators of different buffers.
        auto png = t.EncodeToPNG();
        // Built from the iterator pair, so the length is explicit and zero bytes survive. PNG data
        // contains zeros near its start, in the length of the first chunk, where a string built
        // from a bare pointer would stop.
        return std::string(png.begin(), png.end());
      });

  // Registers width and height again, now with setters, where Texture offers them read-only. The
  // class offers two ways to get a texture: the constructor, whose result is held as a script
  // asset, and GetTemporary, whose result is borrowed and handed back with ReleaseTemporary.
  lua::Class<RenderTexture, Texture>(L, "RenderTexture")
      .Constructor([](int w, int h, std::optional<int> depth, std::optional<int> format, std::optional<int> rw) {
        // Same order as in Texture2D: both sides first, then the area, so that the product is
        // taken of sides already known not to be negative.
        CheckedSize(w, RenderTexture::kMaxSize, "RenderTexture width");
        CheckedSize(h, RenderTexture::kMaxSize, "RenderTexture height");
        CheckedArea(w, h, "RenderTexture");
        // Negative sides have thrown already, so this catches zero. A 0 by 256 request passes both
        // side checks and has an area of 0, and is stopped here.
        if (w < 1 || h < 1) throw ScriptError("RenderTexture: sides must be at least 1");
        // The format and readWrite checks run as arguments, before make_shared can build anything,
        // so a bad value throws with nothing created and nothing held. When left out, depth is 0,
        // the format is Default and readWrite is 0.
        return Hold(std::make_shared<RenderTexture>(
            w, h, depth.value_or(0), CheckedFormat(format.value_or(int(RenderTextureFormat::Default))),
            CheckedEnum<RenderTextureReadWrite>(rw.value_or(0), 0, 2, "RenderTexture readWrite")));
      })
      .Args("width, height, depth, format, readWrite", "depth-buffer bits (default 0), RenderTextureFormat (default Default), readWrite 0 to 2")
      .StaticProperty("active", &RenderTexture::active,
                      [](std::shared_ptr<RenderTexture> rt) { RenderTexture::SetActive(std::move(rt)); })
      .Static("GetTemporary",
              [](int w, int h, std::optional<int> depth, std::optional<int> format, std::optional<int> rw,
                 std::optional<int> aa) {
                // The names passed to these checks include GetTemporary, so a script can tell a
                // refusal here from one by the constructor.
                CheckedSize(w, RenderTexture::kMaxSize, "RenderTexture.GetTemporary width");
                CheckedSize(h, RenderTexture::kMaxSize, "RenderTexture.GetTemporary height");
                CheckedArea(w, h, "RenderTexture.GetTemporary");
                // Returned without Hold, so the texture does not join the held script assets: it
                // belongs to the pool, and ReleaseTemporary gives it back. Wrapping it in Hold
                // would keep a reference to it in the list after its release. antiAliasing
                // defaults to 1 and may be 0 to 8.
                return RenderTexture::GetTemporary(
                    w, h, depth.value_or(0), CheckedFormat(format.value_or(int(RenderTextureFormat::Default))),
                    CheckedEnum<RenderTextureReadWrite>(rw.value_or(0), 0, 2, "RenderTexture readWrite"),
                    CheckedSize(aa.value_or(1), 8, "RenderTexture antiAliasing"));
              })
      .Args("width, height, depthBuffer, format, readWrite, antiAliasing", "a pooled render texture; give it back with ReleaseTemporary")
      .Static("ReleaseTemporary",
              [](std::shared_ptr<RenderTexture> rt) { RenderTexture::ReleaseTemporary(rt); })
              .Args("temp", "gives back a texture of GetTemporary")
      .Property("width", &RenderTexture::width, &RenderTexture::SetWidth)
      .Property("height", &RenderTexture::height, &RenderTexture::SetHeight)
      .Property("depth", &RenderTexture::depth, &RenderTexture::SetDepth)
      .Property("format", [](const RenderTexture& t) { return int(t.format()); },
                [](RenderTexture& t, int f) { t.SetFormat(CheckedFormat(f)); })
      .Property("sRGB", &RenderTexture::sRGB)
      .Property("useMipMap", &RenderTexture::useMipMap, &RenderTexture::SetUseMipMap)
      .Property("autoGenerateMips", &RenderTexture::autoGenerateMips, &RenderTexture::SetAutoGenerateMips)
      .Property("antiAliasing", &RenderTexture::antiAliasing,
                [](RenderTexture& t, int v) { t.SetAntiAliasing(CheckedSize(v, 8, "RenderTexture.antiAliasing")); })
      .Method("Create", &RenderTexture::Create)
      .Method("IsCreated", &RenderTexture::IsCreated)
      .Method("Release", &RenderTexture::Release)
      .Method("DiscardContents", &RenderTexture::DiscardContents);

  // The list properties work on whole lists: reading one copies it out through ReadMesh, and
  // writing one replaces it. To move a single vertex a script reads vertices, changes the entry
  // and assigns the list back, so it pays to do many edits in one go. subMeshCount is limited to 0
  // to 4096.
  lua::Class<Mesh, Object>(L, "Mesh")
      .Constructor([] { return Hold(std::make_shared<Mesh>()); })
      .Property("vertexCount", &Mesh::vertexCount)
      .Property("subMeshCount", &Mesh::subMeshCount,
                [](Mesh& m, int n) { m.SetSubMeshCount(CheckedSize(n, 4096, "Mesh.subMeshCount")); })
      .Property("isReadable", &Mesh::isReadable)
      .Property("vertices", [](const Mesh& m) { return ReadMesh(m, "vertices", m.vertices()); },
                [](Mesh& m, std::vector<Vector3> v) { m.SetVertices(std::move(v)); })
      .Property("normals", [](const Mesh& m) { return ReadMesh(m, "normals", m.normals()); },
                [](Mesh& m, std::vector<Vector3> v) { m.SetNormals(std::move(v)); })
      .Property("tangents", [](const Mesh& m) { return ReadMesh(m, "tangents", m.tangents()); },
                [](Mesh& m, std::vector<Vector4> v) { m.SetTangents(std::move(v)); })
      .Property("uv", [](const Mesh& m) { return ReadMesh(m, "uv", m.uv()); },
                [](Mesh& m, std::vector<Vector2> v) { m.SetUVs(std::move(v)); })
      .Property("uv2", [](const Mesh& m) { return ReadMesh(m, "uv2", m.uv2()); },
                [](Mesh& m, std::vector<Vector2> v) { m.SetUV2s(std::move(v)); })
      .Property("uv3", [](const Mesh& m) { return ReadMesh(m, "uv3", m.uv3()); },
                [](Mesh& m, std::vector<Vector2> v) { m.SetUV3s(std::move(v)); })
      .Property("uv4", [](const Mesh& m) { return ReadMesh(m, "uv4", m.uv4()); },
                [](Mesh& m, std::vector<Vector2> v) { m.SetUV4s(std::move(v)); })
      .Property("colors", [](const Mesh& m) { return ReadMesh(m, "colors", m.colors()); },
                [](Mesh& m, std::vector<Color> v) { m.SetColors(std::move(v)); })
      .Property("triangles", [](const Mesh& m) { return ReadMesh(m, "triangles", m.triangles()); },
                [](Mesh& m, std::vector<int> t) { m.SetTriangles(std::move(t)); })
      .Method("GetTriangles", [](const Mesh& m, int sub) { return ReadMesh(m, "GetTriangles", m.GetTriangles(sub)); })
      .Args("submesh", "the vertex indices of the submesh, in threes")
      .Method("SetTriangles", [](Mesh& m, std::vector<int> t, int sub) { return m.SetTriangles(std::move(t), sub); })
      .Args("triangles, submesh", "vertex indices in threes for the submesh; recalculates the bounds")
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("RecalculateNormals", &Mesh::RecalculateNormals)
      .Method("Clear", [](Mesh& m) {
        // On an unreadable mesh the check logs and the clear is skipped, with no error thrown, so
        // the script carries on with its mesh unchanged.
        if (m.CheckReadable("Clear")) m.Clear();
      })
      .Method("UploadMeshData", &Mesh::UploadMeshData)
      .Args("markNoLongerReadable", "with true drops the readable copy (the mesh stays drawable)");

  // Made by the engine's C++ side and handed to HudMgr:RenderTo; the scripts build none themselves.
  lua::Class<CommandBuffer, Object>(L, "CommandBuffer");

  // Create is the one way offered here to make a sprite, and the properties are read-only, so a
  // script that wants another rect or pivot creates another sprite.
  lua::Class<Sprite, Object>(L, "Sprite")
      .Static("Create",
              [](std::shared_ptr<Texture2D> tex, const Rect& rect, Vector2 pivot, std::optional<float> ppu) {
                // The scale defaults to 100 pixels a unit, so a rect 200 pixels wide makes a
                // sprite 2 units wide; passing 50 makes the same rect 4 units wide. The texture
                // pointer is moved, so tex must not be used after this line.
                auto s = Sprite::Create(std::move(tex), rect, pivot, ppu.value_or(100.0f));
                // Create may return null, and that must not reach Hold: HoldScriptAsset would
                // store it and its next sweep would dereference it. The null is passed on to the
                // script instead, which has to test for it.
                return s ? Hold(std::move(s)) : nullptr;
              })
      .Args("texture, rect, pivot, pixelsPerUnit", "a sprite of the texture's rect (pixels), pivot relative to it (0 to 1), 100 pixels a unit by default")
      .Property("texture", &Sprite::texture)
      .Property("rect", &Sprite::rect)
      .Property("textureRect", &Sprite::textureRect)
      .Property("pivot", &Sprite::pivot)
      .Property("pixelsPerUnit", &Sprite::pixelsPerUnit)
      .Property("border", &Sprite::border);
}

// Registers the renderers, cameras, tilemaps and lights. No class here has a constructor and
// nothing goes through Hold: scripts reach objects that exist already. Renderer comes before the
// four classes that name it as their base, and enums are checked as in RegisterAssets.
void RegisterComponents(lua_State* L) {
  // The getters of material and materials take a mutable Renderer, so a mere read may change the
  // renderer; do not make those parameters const or treat the read as free. sharedMaterial and
  // sharedMaterials are separate properties with engine functions of their own.
  lua::Class<Renderer, Component>(L, "Renderer")
      .Property("enabled", &Renderer::enabled, &Renderer::SetEnabled)
      .Property("isVisible", &Renderer::isVisible)
      .Property("sharedMaterial", &Renderer::sharedMaterial,
                [](Renderer& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
      .Property("sharedMaterials", &Renderer::sharedMaterials,
                [](Renderer& r, std::vector<std::shared_ptr<Material>> m) { r.SetSharedMaterials(std::move(m)); })
      .Property("material", [](Renderer& r) { return r.material(); },
                [](Renderer& r, std::shared_ptr<Material> m) { r.SetMaterial(std::move(m)); })
      .Property("materials", [](Renderer& r) { return r.materials(); },
                [](Renderer& r, std::vector<std::shared_ptr<Material>> m) { r.SetMaterials(std::move(m)); })
      .Property("sortingOrder", &Renderer::sortingOrder, &Renderer::SetSortingOrder)
      .Property("sortingLayerID", &Renderer::sortingLayerID, &Renderer::SetSortingLayerID)
      .Property("sortingLayerName", &Renderer::sortingLayerName,
                [](Renderer& r, std::string n) { r.SetSortingLayerName(std::move(n)); })
      .Property("lightmapIndex", &Renderer::lightmapIndex, &Renderer::SetLightmapIndex)
      .Property("lightmapScaleOffset", &Renderer::lightmapScaleOffset, &Renderer::SetLightmapScaleOffset)
      .Property("shadowCastingMode", [](const Renderer& r) { return int(r.shadowCastingMode()); },
                [](Renderer& r, int v) {
                  // Four modes are accepted, 0 to 3; anything else throws before the renderer is
                  // changed.
                  r.SetShadowCastingMode(CheckedEnum<ShadowCastingMode>(v, 0, 3, "Renderer.shadowCastingMode"));
                })
      .Property("receiveShadows", &Renderer::receiveShadows, &Renderer::SetReceiveShadows)
      .Property("isPartOfStaticBatch", &Renderer::isPartOfStaticBatch);

  // As with a renderer's material, the mesh getter takes a mutable filter, so reading mesh may
  // change the filter, while sharedMesh has a getter and setter of its own.
  lua::Class<MeshFilter, Component>(L, "MeshFilter")
      .Property("sharedMesh", &MeshFilter::sharedMesh, [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetSharedMesh(std::move(m)); })
      .Property("mesh", [](MeshFilter& f) { return f.mesh(); }, [](MeshFilter& f, std::shared_ptr<Mesh> m) { f.SetMesh(std::move(m)); });
  // Adds no members: what scripts can do with a mesh renderer comes from Renderer. The
  // registration gives the type its own class name in Lua.
  lua::Class<MeshRenderer, Renderer>(L, "MeshRenderer");
  // Adds the mesh, the bones and the skinning options to Renderer. quality accepts 0 to 4 and is
  // refused outside that, not clamped.
  lua::Class<SkinnedMeshRenderer, Renderer>(L, "SkinnedMeshRenderer")
      .Property("sharedMesh", &SkinnedMeshRenderer::sharedMesh,
                [](SkinnedMeshRenderer& r, std::shared_ptr<Mesh> m) { r.SetSharedMesh(std::move(m)); })
      .Property("rootBone", &SkinnedMeshRenderer::rootBone, &SkinnedMeshRenderer::SetRootBone)
      .Property("bones",
                [](const SkinnedMeshRenderer& r) {
                  // The engine holds bones as Ref<Transform>, while scripts deal in plain objects,
                  // so the list is unwrapped into pointers. These are borrowed and give the script
                  // no ownership of the transforms.
                  std::vector<Transform*> out;
                  // Each Ref gives one entry, in order, and nothing is filtered out, whatever Get
                  // returns. Positions therefore stay aligned with the renderer's own bone list;
                  // skipping an entry would shift the bones after it.
                  for (const auto& b : r.bones()) out.push_back(b.Get());
                  return out;
                },
                [](SkinnedMeshRenderer& r, const std::vector<Transform*>& bones) {
                  // Wraps the pointers back into Refs, one for one and in the order given, so a
                  // list read from bones can be edited and assigned back with its positions
                  // intact.
                  std::vector<Ref<Transform>> refs(bones.begin(), bones.end());
                  // Replaces the bones as one list; there is no way here to set a single bone. To
                  // change the third bone, a script reads the list, changes that entry and assigns
                  // the whole list.
                  r.SetBones(std::move(refs));
                })
      .Property("updateWhenOffscreen", &SkinnedMeshRenderer::updateWhenOffscreen, &SkinnedMeshRenderer::SetUpdateWhenOffscreen)
      .Property("quality", &SkinnedMeshRenderer::quality,
                [](SkinnedMeshRenderer& r, int q) { r.SetQuality(CheckedSize(q, 4, "SkinnedMeshRenderer.quality")); })
      .Method("BakeMesh", [](const SkinnedMeshRenderer& r, Mesh& out) {
        // The target is what gets checked, since it is the mesh written to. If it is unreadable,
        // the check logs, nothing is baked and no error is thrown. The script supplies the target,
        // so one mesh can be reused for repeated bakes.
        if (out.CheckReadable("BakeMesh")) r.BakeMesh(out);
      })
      .Args("mesh", "writes the skinned mesh as it is posed now into mesh");
  // Points can be set one at a time or as a whole list. The indexes start from 0, unlike Lua's own
  // lists: the point at index 0 is the first entry of the list that GetPositions returns.
  // positionCount can be written here, in contrast to TrailRenderer.
  lua::Class<LineRenderer, Renderer>(L, "LineRenderer")
      .Property("positionCount", &LineRenderer::positionCount, &LineRenderer::SetPositionCount)
      .Method("GetPosition", &LineRenderer::GetPosition)
      .Args("index", "the point at index (from 0)")
      .Method("SetPosition", &LineRenderer::SetPosition)
      .Args("index, position", "sets the point at index (from 0)")
      .Method("SetPositions", [](LineRenderer& l, std::vector<Vector3> p) { l.SetPositions(std::move(p)); })
      .Args("positions", "sets every point")
      .Method("GetPositions", [](const LineRenderer& l) { return l.positions(); })
      .Property("useWorldSpace", &LineRenderer::useWorldSpace, &LineRenderer::SetUseWorldSpace)
      .Property("loop", &LineRenderer::loop, &LineRenderer::SetLoop)
      .Property("startWidth", &LineRenderer::startWidth, &LineRenderer::SetStartWidth)
      .Property("endWidth", &LineRenderer::endWidth, &LineRenderer::SetEndWidth)
      .Property("widthMultiplier", &LineRenderer::widthMultiplier, &LineRenderer::SetWidthMultiplier)
      .Property("startColor", &LineRenderer::startColor, &LineRenderer::SetStartColor)
      .Property("endColor", &LineRenderer::endColor, &LineRenderer::SetEndColor)
      .Property("numCornerVertices", &LineRenderer::numCornerVertices, &LineRenderer::SetNumCornerVertices)
      .Property("numCapVertices", &LineRenderer::numCapVertices, &LineRenderer::SetNumCapVertices)
      .Property("widthCurve", &LineRenderer::widthCurve, [](LineRenderer& l, AnimationCurve c) { l.SetWidthCurve(std::move(c)); });
  // Shares the width and colour properties of LineRenderer, but positionCount is read-only:
  // scripts change the points through AddPosition and Clear.
  lua::Class<TrailRenderer, Renderer>(L, "TrailRenderer")
      .Property("time", &TrailRenderer::time, &TrailRenderer::SetTime)
      .Property("startWidth", &TrailRenderer::startWidth, &TrailRenderer::SetStartWidth)
      .Property("endWidth", &TrailRenderer::endWidth, &TrailRenderer::SetEndWidth)
      .Property("widthMultiplier", &TrailRenderer::widthMultiplier, &TrailRenderer::SetWidthMultiplier)
      .Property("startColor", &TrailRenderer::startColor, &TrailRenderer::SetStartColor)
      .Property("endColor", &TrailRenderer::endColor, &TrailRenderer::SetEndColor)
      .Property("minVertexDistance", &TrailRenderer::minVertexDistance, &TrailRenderer::SetMinVertexDistance)
      .Property("emitting", &TrailRenderer::emitting, &TrailRenderer::SetEmitting)
      .Property("autodestruct", &TrailRenderer::autodestruct, &TrailRenderer::SetAutodestruct)
      .Property("positionCount", &TrailRenderer::positionCount)
      .Method("GetPosition", &TrailRenderer::GetPosition)
      .Args("index", "the trail point at index (from 0)")
      .Method("AddPosition", &TrailRenderer::AddPosition)
      .Args("position", "appends a point to the trail")
      .Method("Clear", &TrailRenderer::Clear);

  // The clip planes and orthographicSize go through the engine's setters with Checked in their
  // names; keep those when editing the list. main, current and the camera lists are read-only
  // statics. clearFlags accepts 1 to 4, so 0 is refused. Points cross as vectors whose z carries
  // the distance ahead of the camera where the Args say so.
  lua::Class<Camera, Behaviour>(L, "Camera")
      .StaticProperty("main", &Camera::main)
      .StaticProperty("current", &Camera::current)
      .StaticProperty("allCameras", &Camera::allCameras)
      .StaticProperty("allCamerasCount", &Camera::allCamerasCount)
      .Property("fieldOfView", &Camera::fieldOfView, &Camera::SetFieldOfView)
      .Property("nearClipPlane", &Camera::nearClipPlane, &Camera::SetNearClipPlaneChecked)
      .Property("farClipPlane", &Camera::farClipPlane, &Camera::SetFarClipPlaneChecked)
      .Property("orthographic", &Camera::orthographic, &Camera::SetOrthographic)
      .Property("orthographicSize", &Camera::orthographicSize, &Camera::SetOrthographicSizeChecked)
      .Property("aspect", &Camera::aspect, &Camera::SetAspect)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Property("depth", &Camera::depth, &Camera::SetDepth)
      .Property("rect", &Camera::rect, &Camera::SetRect)
      .Property("pixelRect", &Camera::pixelRect, &Camera::SetPixelRect)
      .Property("pixelWidth", &Camera::pixelWidth)
      .Property("pixelHeight", &Camera::pixelHeight)
      .Property("clearFlags", [](const Camera& c) { return int(c.clearFlags()); },
                [](Camera& c, int v) { c.SetClearFlags(CheckedEnum<CameraClearFlags>(v, 1, 4, "Camera.clearFlags")); })
      .Property("backgroundColor", &Camera::backgroundColor, &Camera::SetBackgroundColor)
      .Property("cullingMask", &Camera::cullingMask, &Camera::SetCullingMask)
      .Property("eventMask", &Camera::eventMask, &Camera::SetEventMask)
      .Property("targetTexture", &Camera::targetTexture,
                [](Camera& c, std::shared_ptr<RenderTexture> t) { c.SetTargetTexture(std::move(t)); })
      .Property("activeTexture", &Camera::activeTexture)
      .Property("depthTextureMode", &Camera::depthTextureMode,
                [](Camera& c, int m) {
                  // The engine takes this mode as a plain int, not as an enum, so the range is
                  // tested by hand instead of with CheckedEnum. 0 and 7 pass, -1 and 8 throw, and
                  // the camera keeps its mode when the value is refused.
                  if (m < 0 || m > 7) throw ScriptError("Camera.depthTextureMode: " + std::to_string(m) + " is not 0 to 7");
                  c.SetDepthTextureMode(m);
                })
      .Property("forceIntoRenderTexture", &Camera::forceIntoRenderTexture, &Camera::SetForceIntoRenderTexture)
      .Property("allowHDR", &Camera::allowHDR, &Camera::SetAllowHDR)
      .Property("allowMSAA", &Camera::allowMSAA, &Camera::SetAllowMSAA)
      .Property("useOcclusionCulling", &Camera::useOcclusionCulling, &Camera::SetUseOcclusionCulling)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Args("position", "a world point in screen pixels (z: its distance in world units ahead of the camera)")
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Args("position", "a world point in viewport units (0 to 1; z: distance ahead)")
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Args("position", "a viewport point (z: distance ahead) in world space")
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Args("position", "a screen point in pixels (z: distance ahead) in world space")
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Args("position", "a screen point in viewport units")
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Args("position", "a viewport point in screen pixels")
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Args("pos", "the ray from the camera through the screen point (pixels)")
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .Args("pos", "the ray from the camera through the viewport point")
      .Method("Render", &Camera::Render);

  lua::Class<Terrain, Behaviour>(L, "Terrain");  // enabled, from Behaviour

  // Cells cross as three integers (x, y, z); a cell result comes back as a Vector3 of whole numbers.
  lua::Class<Grid, Behaviour>(L, "Grid")
      .Property("cellSize", &Grid::cellSize, &Grid::SetCellSize)
      .Property("cellGap", &Grid::cellGap, &Grid::SetCellGap)
      .Property("cellSwizzle", [](const Grid& g) { return int(g.cellSwizzle()); },
                [](Grid& g, int v) { g.SetCellSwizzle(CheckedEnum<CellSwizzle>(v, 0, 5, "Grid.cellSwizzle")); })
      .Method("CellToLocalInterpolated", &Grid::CellToLocalInterpolated)
      .Args("cellPosition", "a (fractional) cell in the object's local space")
      .Method("LocalToCellInterpolated", &Grid::LocalToCellInterpolated)
      .Args("localPosition", "a local point as a fractional cell")
      .Method("WorldToCell", [](const Grid& g, const Vector3& w) { return Vector3(g.WorldToCell(w)); })
      .Args("worldPosition", "the cell holding a world point")
      .Method("CellToWorld", [](const Grid& g, int x, int y, int z) { return g.CellToWorld(Vector3Int(x, y, z)); })
      .Args("x, y, z", "the world point of the cell's corner");
  // Scripts cannot construct a tile here; they get one from a Tilemap's GetTile and can pass it on
  // to SetTile.
  lua::Class<Tile, Object>(L, "Tile").Method("ToString", &Tile::ToString);
  // A cell is given as three integers, which the lambdas pack into a Vector3Int for the engine, so
  // scripts need no integer vector type. tileCount and writeCount are read-only.
  lua::Class<Tilemap, Behaviour>(L, "Tilemap")
      .Method("GetTile", [](const Tilemap& t, int x, int y, int z) { return t.GetTile(Vector3Int(x, y, z)); })
      .Args("x, y, z", "the tile of the cell, nil when none")
      .Method("HasTile", [](const Tilemap& t, int x, int y, int z) { return t.HasTile(Vector3Int(x, y, z)); })
      .Args("x, y, z", "whether the cell has a tile")
      .Method("SetTile", [](Tilemap& t, int x, int y, int z, std::shared_ptr<Tile> tile) { t.SetTile(Vector3Int(x, y, z), std::move(tile)); })
      .Args("x, y, z, tile", "sets the cell's tile (nil clears it)")
      .Method("ClearAllTiles", &Tilemap::ClearAllTiles)
      .Property("tileCount", &Tilemap::tileCount)
      .Property("writeCount", &Tilemap::writeCount);

  // Brightness and colour are added here; switching the flare on and off comes from Behaviour, as
  // for Terrain.
  lua::Class<LensFlare, Behaviour>(L, "LensFlare")
      .Property("brightness", &LensFlare::brightness, &LensFlare::SetBrightness)
      .Property("color", &LensFlare::color, &LensFlare::SetColor);
  // type accepts 0 to 3, while shadows and renderMode accept 0 to 2. The three cross as integers
  // and are checked on writing; the other properties go straight to the engine's setters.
  lua::Class<Light, Behaviour>(L, "Light")
      .Property("type", [](const Light& l) { return int(l.type()); },
                [](Light& l, int v) { l.SetType(CheckedEnum<LightType>(v, 0, 3, "Light.type")); })
      .Property("color", &Light::color, &Light::SetColor)
      .Property("intensity", &Light::intensity, &Light::SetIntensity)
      .Property("bounceIntensity", &Light::bounceIntensity, &Light::SetBounceIntensity)
      .Property("range", &Light::range, &Light::SetRange)
      .Property("spotAngle", &Light::spotAngle, &Light::SetSpotAngle)
      .Property("shadows", [](const Light& l) { return int(l.shadows()); },
                [](Light& l, int v) { l.SetShadows(CheckedEnum<LightShadows>(v, 0, 2, "Light.shadows")); })
      .Property("shadowStrength", &Light::shadowStrength, &Light::SetShadowStrength)
      .Property("cullingMask", &Light::cullingMask, &Light::SetCullingMask)
      .Property("renderMode", [](const Light& l) { return int(l.renderMode()); },
                [](Light& l, int v) { l.SetRenderMode(CheckedEnum<LightRenderMode>(v, 0, 2, "Light.renderMode")); });
}

// Registers the settings that belong to no object. Both classes are static, so scripts write
// RenderSettings.fog without an instance, and a change made by one script is seen by the others,
// since the values are shared.
void RegisterSettings(lua_State* L) {
  // fogMode accepts 1 to 3, so 0 is refused and cannot be used to mean no fog; the separate fog
  // property is the switch. skybox is moved into the engine as a shared pointer.
  lua::StaticClass(L, "RenderSettings")
      .StaticProperty("fog", &RenderSettings::fog, &RenderSettings::SetFog)
      .StaticProperty("fogMode", [] { return int(RenderSettings::fogMode()); },
                      [](int v) { RenderSettings::SetFogMode(CheckedEnum<FogMode>(v, 1, 3, "RenderSettings.fogMode")); })
      .StaticProperty("fogColor", &RenderSettings::fogColor, &RenderSettings::SetFogColor)
      .StaticProperty("fogDensity", &RenderSettings::fogDensity, &RenderSettings::SetFogDensity)
      .StaticProperty("fogStartDistance", &RenderSettings::fogStartDistance, &RenderSettings::SetFogStartDistance)
      .StaticProperty("fogEndDistance", &RenderSettings::fogEndDistance, &RenderSettings::SetFogEndDistance)
      .StaticProperty("ambientMode", [] { return int(RenderSettings::ambientMode()); },
                      [](int v) {
                        // The accepted modes skip 2, so CheckedEnum from 0 to 4 would let a bad
                        // value through. The values are listed one by one, and the message repeats
                        // the list; change the two together.
                        if (v != 0 && v != 1 && v != 3 && v != 4)
                          throw ScriptError("RenderSettings.ambientMode: " + std::to_string(v) + " is not 0, 1, 3 or 4");
                        // The cast is unchecked and relies on the test above having thrown for
                        // other numbers.
                        RenderSettings::SetAmbientMode(AmbientMode(v));
                      })
      .StaticProperty("ambientLight", &RenderSettings::ambientLight, &RenderSettings::SetAmbientLight)
      .StaticProperty("ambientSkyColor", &RenderSettings::ambientSkyColor, &RenderSettings::SetAmbientSkyColor)
      .StaticProperty("ambientEquatorColor", &RenderSettings::ambientEquatorColor, &RenderSettings::SetAmbientEquatorColor)
      .StaticProperty("ambientGroundColor", &RenderSettings::ambientGroundColor, &RenderSettings::SetAmbientGroundColor)
      .StaticProperty("ambientIntensity", &RenderSettings::ambientIntensity, &RenderSettings::SetAmbientIntensity)
      .StaticProperty("reflectionIntensity", &RenderSettings::reflectionIntensity, &RenderSettings::SetReflectionIntensity)
      .StaticProperty("skybox", &RenderSettings::skybox,
                      [](std::shared_ptr<Material> m) { RenderSettings::SetSkybox(std::move(m)); })
      .StaticProperty("sun", &RenderSettings::sun, &RenderSettings::SetSun);

  // Three setters here, lodBias, masterTextureLimit and antiAliasing, report a refused value by
  // returning false. The lambdas turn that into a ScriptError, so a bad assignment stops the
  // script instead of passing unnoticed. The rules for those values stay in the engine, and the
  // messages only describe them.
  lua::StaticClass(L, "QualitySettings")
      .StaticProperty("names", &QualitySettings::names)
      .Static("GetQualityLevel", &QualitySettings::GetQualityLevel)
      .Static("SetQualityLevel",
              [](int level, std::optional<bool> expensive) {
                // Levels are indexes into names, from 0: with three names, 0 to 2 pass and 3
                // throws. The size is cast to int so that the comparison stays signed. The list is
                // asked for on each call, and if it is empty, no level passes.
                if (level < 0 || level >= int(QualitySettings::names().size()))
                  throw ScriptError("QualitySettings.SetQualityLevel: " + std::to_string(level) + " is not a level");
                // A script that names just the level gets the expensive changes applied as well;
                // it has to pass false to leave them out.
                QualitySettings::SetQualityLevel(level, expensive.value_or(true));
              })
      .Args("index, applyExpensiveChanges", "switches to the level at index (from 0) of names")
      .StaticProperty("lodBias", &QualitySettings::lodBias, [](float v) {
        // The return value must be looked at: handing SetLodBias over directly, as most properties
        // here do with theirs, would lose the refusal.
        if (!QualitySettings::SetLodBias(v)) throw ScriptError("QualitySettings.lodBias: not a positive bias");
      })
      .StaticProperty("maximumLODLevel", &QualitySettings::maximumLODLevel, &QualitySettings::SetMaximumLODLevel)
      .StaticProperty("masterTextureLimit", &QualitySettings::masterTextureLimit, [](int v) {
        // The engine decides what is in range; the 0 to 3 in the message is a copy of that rule
        // and has to follow it if it changes.
        if (!QualitySettings::SetMasterTextureLimit(v)) throw ScriptError("QualitySettings.masterTextureLimit: not 0 to 3");
      })
      .StaticProperty("pixelLightCount", &QualitySettings::pixelLightCount, &QualitySettings::SetPixelLightCount)
      .StaticProperty("shadowDistance", &QualitySettings::shadowDistance, &QualitySettings::SetShadowDistance)
      .StaticProperty("antiAliasing", &QualitySettings::antiAliasing, [](int v) {
        // The message lists separate values rather than a range: 3, for example, lies between
        // accepted ones but is not among them.
        if (!QualitySettings::SetAntiAliasing(v)) throw ScriptError("QualitySettings.antiAliasing: not 0, 2, 4 or 8");
      })
      .StaticProperty("vSyncCount", &QualitySettings::vSyncCount, &QualitySettings::SetVSyncCount)
      .StaticProperty("softParticles", &QualitySettings::softParticles, &QualitySettings::SetSoftParticles);
}

}  // namespace

// Entry point for the render classes. It runs on the Lua state that the scripts will use, and adds
// to it in three steps.
void RegisterEngineRender(lua_State* L) {
  // Takes no Lua state, unlike the calls below, so it prepares the engine's side rather than the
  // scripts' classes. It comes first, ahead of the classes that are bound to Lua.
  RegisterRenderTypes();
  // Assets come before components, whose properties hand out and accept materials, meshes and
  // render textures.
  RegisterAssets(L);
  RegisterComponents(L);
  RegisterSettings(L);
}

}  // namespace lua_api
