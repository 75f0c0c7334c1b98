// Loaders and builders of the render asset types (formats in render_types.h).
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "engine/content/asset_type_registry.h"
#include "engine/content/byte_io.h"
#include "engine/content/content_json.h"
#include "engine/core/debug.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader.h"
#include "engine/render/render_types.h"
#include "engine/render/sprite.h"
#include "engine/render/terrain.h"
#include "engine/render/texture_2d.h"
#include "engine/render/tilemap.h"

namespace engine {

namespace {

using J = nlohmann::ordered_json;
using K = SerializedValue::Kind;

// Each table pairs a name accepted in a source with the integer stored in the payload. The loaders
// turn that integer into an enum value, so renumbering an entry changes the meaning of payloads
// that are already built.
const std::vector<std::pair<const char*, int>> kFilterModes = {{"Point", 0}, {"Bilinear", 1}, {"Trilinear", 2}};
// The four numbers fill 0 to 3 exactly, which is the range the & 3 in LoadTexture keeps; a fifth
// mode would need another mask there.
const std::vector<std::pair<const char*, int>> kWrapModes = {
    {"Repeat", 0}, {"Clamp", 1}, {"Mirror", 2}, {"MirrorOnce", 3}};
// Two of these numbers are tested on loading: LoadTextureChecked looks for 1 and LoadTexture for
// 3. Every other number gives an RGBA32 texture.
const std::vector<std::pair<const char*, int>> kFormats = {
    {"Alpha8", 1}, {"RGB24", 3}, {"RGBA32", 4}, {"ARGB32", 5}};
// Shared by shaders and materials, but with different defaults: a shader without renderQueue gets
// the Geometry queue, a material gets -1.
const std::vector<std::pair<const char*, int>> kQueues = {{"Background", Shader::kQueueBackground},
                                                          {"Geometry", Shader::kQueueGeometry},
                                                          {"AlphaTest", Shader::kQueueAlphaTest},
                                                          {"Transparent", Shader::kQueueTransparent},
                                                          {"Overlay", Shader::kQueueOverlay}};
// BuildShader relies on 4 being the texture type and 0 the colour type, and LoadShader reduces the
// stored number modulo 6, so a new type has to be added in those places too.
const std::vector<std::pair<const char*, int>> kPropertyTypes = {{"Color", 0}, {"Vector", 1}, {"Float", 2},
                                                                 {"Range", 3}, {"Texture", 4}, {"Int", 5}};

// A missing key and a value that is not a number both give the default, so builders can leave
// optional keys out of a payload and a wrongly typed one does not fail the load.
int64_t IntOr(const SerializedValue& m, const char* key, int64_t def) {
  const SerializedValue* v = m.Find(key);
  return v && v->is_number() ? v->AsInt() : def;
}

// Same rule as IntOr, for fractional values: absent or not a number means the default.
double NumberOr(const SerializedValue& m, const char* key, double def) {
  const SerializedValue* v = m.Find(key);
  return v && v->is_number() ? v->AsDouble() : def;
}

// Writes four bytes per float with no count or header. UnpackFloats derives the count from the
// byte length, so the two functions must change together.
std::vector<uint8_t> PackFloats(const std::vector<float>& f) {
  ByteWriter w;
  for (float x : f) w.F32(x);
  return w.Take();
}

// Reverses PackFloats and checks the shape: stride is the floats per entry, expected_count the
// entries wanted, with SIZE_MAX for no such check. With stride 3, 36 bytes are 36 / 12 = 3 entries
// and give 9 floats. On failure the error is set and out stays empty.
bool UnpackFloats(const SerializedValue* v, size_t stride, size_t expected_count, std::vector<float>* out,
                  const char* what, std::string* error) {
  // Clearing comes before the early return because LoadMesh passes the same vector for one
  // attribute after another; an absent attribute must not show the floats of the one before.
  out->clear();
  if (!v) return true;
  // The length must be a whole number of entries: with stride 3 an entry takes 12 bytes, so 40
  // bytes leave a remainder of 4 and are refused.
  if (v->kind() != K::Bytes || v->AsBytes().size() % (4 * stride) != 0) {
    *error = std::string(what) + " must be bytes of " + std::to_string(stride) + " floats per vertex";
    return false;
  }
  size_t n = v->AsBytes().size() / (4 * stride);
  // Zero entries pass whatever count is expected, so an empty attribute is treated like an absent
  // one.
  if (n != 0 && expected_count != SIZE_MAX && n != expected_count) {
    *error = std::string(what) + " has " + std::to_string(n) + " entries for " + std::to_string(expected_count) +
             " vertices";
    return false;
  }
  ByteReader r(v->AsBytes());
  out->reserve(n * stride);
  for (size_t i = 0; i < n * stride; ++i) out->push_back(r.F32());
  return true;
}

// --- Texture2D ---

std::shared_ptr<Object> LoadTexture(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* image = v.Find("image");
  if (!image || image->kind() != K::Bytes) {
    ctx.error = "no image";
    return nullptr;
  }
  int64_t format = IntOr(v, "format", 4);
  // The texture starts at 0 x 0 because the payload holds no width or height, only the encoded
  // image. Format and mip choice are fixed here, before LoadImage fills the texture; a missing
  // mipChain means no mip chain.
  auto tex = std::make_shared<Texture2D>(0, 0, format == 3 ? TextureFormat::RGB24 : TextureFormat::RGBA32,
                                         v.Find("mipChain") && v.Find("mipChain")->AsBool());
  if (!tex->LoadImage(image->AsBytes())) {
    ctx.error = "the image does not decode";
    return nullptr;
  }
  tex->SetFilterMode(static_cast<FilterMode>(IntOr(v, "filterMode", 1) & 3));
  // The mask brings any stored number into 0 to 3 before the cast: 6 becomes 2, which is Mirror.
  tex->SetWrapMode(static_cast<TextureWrapMode>(IntOr(v, "wrapMode", 0) & 3));
  tex->SetAnisoLevel(int(IntOr(v, "anisoLevel", 1)));
  tex->SetName(ctx.name);
  return tex;
}

// An Alpha8 texture is decoded as RGBA, then stored again under its own format.
std::shared_ptr<Object> LoadTextureChecked(AssetLoadContext& ctx) {
  // The payload is decoded once here just to look at the format. If that fails, err is dropped and
  // control falls through to LoadTexture, which decodes again and reports the failure through ctx.
  SerializedValue v;
  std::string err;
  if (SerializedValue::Decode(ctx.payload, &v, &err) && IntOr(v, "format", 4) == 1) {
    // The static cast holds because LoadTexture creates no other type than Texture2D; a null
    // result has already left its message in ctx.error.
    auto obj = std::static_pointer_cast<Texture2D>(LoadTexture(ctx));
    if (!obj) return nullptr;
    // The pixels are copied out before Reinitialize switches the texture to Alpha8, and written
    // back afterwards. Changing this order would lose the decoded image.
    auto pixels = obj->GetPixels32();
    // Size and mip choice are taken from the texture itself; the arguments are evaluated before
    // the call changes it, so the new storage has the same dimensions and keeps its mip chain if
    // there was one.
    obj->Reinitialize(obj->width(), obj->height(), TextureFormat::Alpha8, obj->mipmapCount() > 1);
    obj->SetPixels32(pixels);
    return obj;
  }
  return LoadTexture(ctx);
}

// Common part of BuildTexture and BuildSprite. It stores the image file's bytes as they are, still
// compressed, and returns the width and height so that SpriteSubAssets can check rectangles
// against them.
bool TextureSettings(AssetBuildContext& ctx, SerializedValue* out, int* width, int* height) {
  if (ctx.source_file.empty()) return ctx.Fail("a texture needs an image file");
  std::vector<uint8_t> image;
  if (!ctx.ReadFile(ctx.source_file, &image)) return false;
  int comp = 0;
  // stb takes the length as an int, so the size test must come before the cast.
  // stbi_info_from_memory reads the dimensions without decoding the pixels; damage further into
  // the image shows up only when LoadTexture decodes it.
  if (image.size() > size_t(INT32_MAX) || !stbi_info_from_memory(image.data(), int(image.size()), width, height, &comp))
    return ctx.Fail(ctx.source_file.string() + " is not a PNG or JPEG image");
  const J& e = *ctx.entry;
  // These values stay when the entry lacks the key: Bilinear, Repeat and RGBA32. They match the
  // fallbacks LoadTexture uses for a payload without the keys.
  int64_t filter = 1, wrap = 0, format = 4;
  if (!json_source::Enum(e, "filterMode", kFilterModes, &filter, ctx) ||
      !json_source::Enum(e, "wrapMode", kWrapModes, &wrap, ctx) || !json_source::Enum(e, "format", kFormats, &format, ctx))
    return false;
  out->Set("image", SerializedValue::FromBytes(std::move(image)));
  out->Set("filterMode", filter);
  out->Set("wrapMode", wrap);
  out->Set("format", format);
  // mipChain and anisoLevel are written only when the entry has them; LoadTexture then falls back
  // to no mip chain and a level of 1.
  if (auto it = e.find("mipChain"); it != e.end()) {
    if (!it->is_boolean()) return ctx.Fail("mipChain must be true or false");
    out->Set("mipChain", it->get<bool>());
  }
  if (auto it = e.find("anisoLevel"); it != e.end()) {
    if (!it->is_number_integer()) return ctx.Fail("anisoLevel must be an integer");
    out->Set("anisoLevel", it->get<int64_t>());
  }
  return true;
}

// Turns the entry's sprites into Sprite payloads in ctx.sub_assets. With whole_by_default and no
// sprites key, one empty object goes through the same loop and takes every default, so a 64 x 32
// image gives rect 0, 0, 64, 32. An explicit empty array still means no sprites.
bool SpriteSubAssets(AssetBuildContext& ctx, int width, int height, bool whole_by_default) {
  const J& e = *ctx.entry;
  J sprites = J::array();
  if (auto it = e.find("sprites"); it != e.end()) {
    if (!it->is_array()) return ctx.Fail("sprites must be an array");
    sprites = *it;
  } else if (whole_by_default) {
    sprites.push_back(J::object());
  }
  for (const auto& s : sprites) {
    if (!s.is_object()) return ctx.Fail("a sprite must be an object");
    // An unnamed sprite takes the asset's own name, so at most one sprite of an entry can go
    // without a name; a second one fails the duplicate test below.
    std::string name = ctx.asset_name;
    if (auto it = s.find("name"); it != s.end()) {
      if (!it->is_string() || it->get<std::string>().empty()) return ctx.Fail("a sprite name must be a text");
      name = it->get<std::string>();
    }
    // Defaults for the optional keys: the whole image, a centred pivot and no border. Each is
    // replaced only if the sprite has the key and it holds the right count of numbers.
    std::vector<float> rect = {0, 0, float(width), float(height)}, pivot = {0.5f, 0.5f}, border = {0, 0, 0, 0};
    if (s.contains("rect") && !json_source::Numbers(s["rect"], 4, 4, &rect))
      return ctx.Fail("sprite " + name + ": rect needs x, y, width, height");
    if (s.contains("pivot") && !json_source::Numbers(s["pivot"], 2, 2, &pivot))
      return ctx.Fail("sprite " + name + ": pivot needs 2 numbers");
    if (s.contains("border") && !json_source::Numbers(s["border"], 4, 4, &border))
      return ctx.Fail("sprite " + name + ": border needs 4 numbers");
    // The far edge may touch the image's edge but not pass it: in an image 64 wide, x 40 with
    // width 24 ends at 64 and passes, while width 25 fails.
    if (rect[0] < 0 || rect[1] < 0 || rect[2] < 0 || rect[3] < 0 || rect[0] + rect[2] > float(width) ||
        rect[1] + rect[3] > float(height))
      return ctx.Fail("sprite " + name + ": rect lies outside the " + std::to_string(width) + "x" +
                      std::to_string(height) + " image");
    double ppu = 100;
    if (auto it = s.find("pixelsPerUnit"); it != s.end()) {
      // Written as a negated comparison so that NaN is refused together with zero and negative
      // numbers.
      if (!it->is_number() || !(it->get<double>() > 0)) return ctx.Fail("sprite " + name + ": pixelsPerUnit must be above 0");
      ppu = it->get<double>();
    }
    SerializedValue p;
    // The sprite refers to its texture by the name of the asset being built, since both come from
    // the same entry; LoadSprite resolves this reference when the sprite is loaded.
    p.Set("texture", SerializedValue::FromAssetRef({"", ctx.asset_name, "Texture2D", ""}));
    p.Set("rect", SerializedValue::FromVector(K::Vector4, {rect[0], rect[1], rect[2], rect[3]}));
    p.Set("pivot", SerializedValue::FromVector(K::Vector2, {pivot[0], pivot[1]}));
    p.Set("pixelsPerUnit", ppu);
    p.Set("border", SerializedValue::FromVector(K::Vector4, {border[0], border[1], border[2], border[3]}));
    // The search covers everything already in ctx.sub_assets, so names must be unique over the
    // whole list and case matters.
    for (const auto& existing : ctx.sub_assets)
      if (existing.name == name) return ctx.Fail("sprite " + name + " appears twice");
    ctx.sub_assets.push_back({name, "Sprite", p.Encode()});
  }
  return true;
}

// Sprites are made only if the entry lists them. The order is fixed: TextureSettings has to supply
// the width and height before SpriteSubAssets can check any rectangle.
bool BuildTexture(AssetBuildContext& ctx) {
  SerializedValue v;
  int w = 0, h = 0;
  if (!TextureSettings(ctx, &v, &w, &h) || !SpriteSubAssets(ctx, w, h, false)) return false;
  ctx.payload = v.Encode();
  return true;
}

// A "Sprite" source: a texture with, by default, one sprite of the whole image under the same name.
bool BuildSprite(AssetBuildContext& ctx) {
  SerializedValue v;
  int w = 0, h = 0;
  if (!TextureSettings(ctx, &v, &w, &h) || !SpriteSubAssets(ctx, w, h, true)) return false;
  ctx.payload = v.Encode();
  // The payload has the texture layout, so it is stored as Texture2D and goes to that type's
  // loader; LoadSprite would look in it for a texture reference and find none.
  ctx.stored_type = "Texture2D";
  return true;
}

// Reads the payload SpriteSubAssets wrote. The texture is resolved first because the sprite is
// created on it, and a sprite whose texture cannot be loaded fails as a whole.
std::shared_ptr<Object> LoadSprite(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* t = v.Find("texture");
  if (!t || t->kind() != K::AssetRef) {
    ctx.error = "no texture reference";
    return nullptr;
  }
  auto tex = ctx.ResolveAsset<Texture2D>(t->AsAssetRef());
  if (!tex) {
    ctx.error = "its texture cannot be loaded";
    return nullptr;
  }
  // AsVector gives four floats whatever the vector kind, so pivot uses just the first two. The
  // fallbacks for pivot and border equal the builder's defaults; a missing rect becomes all zeros.
  auto r = v.Find("rect") ? v.Find("rect")->AsVector() : std::array<float, 4>{};
  auto p = v.Find("pivot") ? v.Find("pivot")->AsVector() : std::array<float, 4>{0.5f, 0.5f};
  auto b = v.Find("border") ? v.Find("border")->AsVector() : std::array<float, 4>{};
  auto s = Sprite::Create(tex, Rect(r[0], r[1], r[2], r[3]), Vector2(p[0], p[1]), float(NumberOr(v, "pixelsPerUnit", 100)),
                          Vector4(b[0], b[1], b[2], b[3]));
  if (!s) {
    ctx.error = "bad sprite geometry";
    return nullptr;
  }
  s->SetName(ctx.name);
  return s;
}

// --- Shader ---

bool BuildShader(AssetBuildContext& ctx) {
  // Validates the JSON source and writes a normalised payload: names become numbers, and defaults
  // are widened to four floats, so LoadShader needs no knowledge of the source's spelling.
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || j["name"].get<std::string>().empty())
    return ctx.Fail("a shader source needs the \"name\" it declares");
  SerializedValue v;
  v.Set("name", j["name"].get<std::string>());
  ctx.declared_name = j["name"].get<std::string>();  // what materials find it by
  int64_t queue = Shader::kQueueGeometry;
  if (!json_source::Enum(j, "renderQueue", kQueues, &queue, ctx)) return false;
  v.Set("renderQueue", queue);
  if (auto it = j.find("maximumLOD"); it != j.end()) {
    if (!it->is_number_integer()) return ctx.Fail("maximumLOD must be an integer");
    v.Set("maximumLOD", it->get<int64_t>());
  }
  // Both start as empty containers and are stored even when the source lacks the keys, so a built
  // payload always has a map under tags and a list under keywords.
  SerializedValue tags = SerializedValue::FromMap({}), keywords = SerializedValue::FromList({});
  if (!json_source::TextMap(j, "tags", &tags, ctx) || !json_source::TextList(j, "keywords", &keywords, ctx)) return false;
  v.Set("tags", tags);
  v.Set("keywords", keywords);
  // The pass names, when the source lists them; a shader without the key accepts any pass (shader.h).
  if (j.contains("passes")) {
    SerializedValue passes = SerializedValue::FromList({});
    if (!json_source::TextList(j, "passes", &passes, ctx)) return false;
    // An empty list is an error here because leaving the key out is how a source accepts any pass.
    // LoadShader likewise ignores an empty list instead of setting no names.
    if (passes.AsList().empty() || passes.AsList().size() > size_t(Shader::kMaxPasses))
      return ctx.Fail("passes must list 1 to " + std::to_string(Shader::kMaxPasses) + " pass names");
    v.Set("passes", passes);
  }
  SerializedValue::List props;
  if (auto it = j.find("properties"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("properties must be an array");
    for (const auto& p : *it) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string())
        return ctx.Fail("a shader property needs a name");
      std::string name = p["name"].get<std::string>();
      // A property without a type is a Float.
      int64_t type = 2;
      // The old ctx.error is read while the new message is put together, so the result names the
      // property in front of what Enum reported.
      if (!json_source::Enum(p, "type", kPropertyTypes, &type, ctx)) return ctx.Fail(name + ": " + ctx.error);
      SerializedValue pv;
      pv.Set("name", name);
      pv.Set("type", type);
      // Stays at zeros unless a numeric default is given. A single number fills only the first
      // component, so 0.5 is stored as 0.5, 0, 0, 0.
      std::array<float, 4> def{0, 0, 0, 0};
      if (auto d = p.find("default"); d != p.end()) {
        std::vector<float> f;
        // A texture's default is a text kept under its own key; the default vector is still
        // written for it, as zeros.
        if (type == 4) {
          if (!d->is_string()) return ctx.Fail(name + ": a texture default is a text such as \"white\"");
          pv.Set("texture", d->get<std::string>());
        } else if (d->is_number()) {
          def[0] = d->get<float>();
        } else if (json_source::Numbers(*d, 2, 4, &f)) {
          // Three numbers for a colour get an alpha of 1, so [1, 0.5, 0] becomes 1, 0.5, 0, 1. A
          // Vector of three keeps a fourth component of 0. Numbers accepts at most four, so the
          // copy cannot run past def.
          if (f.size() == 3 && type == 0) f.push_back(1);
          for (size_t i = 0; i < f.size(); ++i) def[i] = f[i];
        } else {
          return ctx.Fail(name + ": default must be a number or 2 to 4 numbers");
        }
      }
      pv.Set("default", SerializedValue::FromVector(K::Vector4, def));
      // Accepted on any property type and stored as min and max; without it LoadShader sets both
      // limits to 0.
      if (auto r = p.find("range"); r != p.end()) {
        std::vector<float> f;
        if (!json_source::Numbers(*r, 2, 2, &f)) return ctx.Fail(name + ": range needs 2 numbers");
        pv.Set("min", double(f[0]));
        pv.Set("max", double(f[1]));
      }
      props.push_back(std::move(pv));
    }
  }
  v.Set("properties", SerializedValue::FromList(std::move(props)));
  ctx.payload = v.Encode();
  return true;
}

// Rebuilds the shader from the payload and registers it under its declared name. Apart from a
// failed decode, a missing or empty name is the one thing that makes it return null.
std::shared_ptr<Object> LoadShader(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* name = v.Find("name");
  if (!name || name->kind() != K::String || name->AsString().empty()) {
    ctx.error = "the shader declares no name";
    return nullptr;
  }
  auto s = std::make_shared<Shader>(name->AsString());
  s->SetRenderQueue(int(IntOr(v, "renderQueue", Shader::kQueueGeometry)));
  s->SetMaximumLOD(int(IntOr(v, "maximumLOD", -1)));
  if (const SerializedValue* tags = v.Find("tags"))
    for (const auto& [k, t] : tags->AsMap()) s->SetTag(k, t.AsString());
  if (const SerializedValue* kw = v.Find("keywords")) {
    std::vector<std::string> keywords;
    for (const auto& k : kw->AsList()) keywords.push_back(k.AsString());
    s->SetKeywordSpace(std::move(keywords));
  }
  // Without names SetPassNames is not called at all, which leaves the shader accepting any pass.
  if (const SerializedValue* passes = v.Find("passes"); passes && !passes->AsList().empty()) {
    std::vector<std::string> names;
    for (const auto& p : passes->AsList()) names.push_back(p.AsString());
    // The builder refuses a longer list; here a payload that has one is cut to the first
    // kMaxPasses names and still loads.
    if (names.size() > size_t(Shader::kMaxPasses)) names.resize(size_t(Shader::kMaxPasses));
    s->SetPassNames(std::move(names));
  }
  if (const SerializedValue* props = v.Find("properties"))
    for (const auto& p : props->AsList()) {
      ShaderProperty sp;
      sp.name = p.Find("name") ? p.Find("name")->AsString() : std::string();
      // A property without a name is left out and the rest of the shader still loads.
      if (sp.name.empty()) continue;
      sp.type = static_cast<ShaderPropertyType>(IntOr(p, "type", 2) % 6);
      auto d = p.Find("default") ? p.Find("default")->AsVector() : std::array<float, 4>{};
      sp.default_value = Vector4(d[0], d[1], d[2], d[3]);
      sp.default_texture = p.Find("texture") ? p.Find("texture")->AsString() : std::string();
      sp.range_min = float(NumberOr(p, "min", 0));
      sp.range_max = float(NumberOr(p, "max", 0));
      s->AddProperty(std::move(sp));
    }
  // Registration comes last, when queue, tags, passes and properties are complete, because from
  // then on LoadMaterial can get the shader through Shader::Find.
  Shader::Register(s);
  return s;
}

// --- Material ---

bool CheckTerrainSize(const J& j, AssetBuildContext& ctx) {
  // Run by both terrain builders on the raw JSON, before conversion, so the message can quote the
  // offending value as written. A source without size passes.
  if (auto it = j.find("size"); it != j.end()) {
    if (!it->is_array() || it->size() != 3) return ctx.Fail("size must be [x, y, z]");
    for (const auto& x : *it)
      if (!x.is_number() || !(x.get<double>() >= 0 && x.get<double>() <= TerrainData::kMaxSize)) {
        // An entry written without a source file is identified by its asset name. The message
        // spells out the upper limit while the test uses TerrainData::kMaxSize, so changing the
        // constant means changing this text and the one in LoadTerrainData.
        const std::string where = ctx.source_file.empty() ? ctx.asset_name : ctx.source_file.string();
        return ctx.Fail(where + ": size holds numbers of at least 0 and at most 1000000; it has " + x.dump());
      }
  }
  return true;
}

bool HasPngSignature(const std::vector<uint8_t>& bytes) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first, so a file shorter than the signature is never read past its end.
  return bytes.size() >= 8 && std::equal(kSignature, kSignature + 8, bytes.begin());
}

// A source named .png, or holding a PNG under another name, is a height image.
bool IsImageSource(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::string ext = file.extension().string();
  // The cast to unsigned char is required: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Either sign is enough. A file named .png without the signature therefore also takes the image
  // route, where it fails as not being a PNG instead of as bad JSON.
  return ext == ".png" || HasPngSignature(bytes);
}

// A height image: a square grey PNG (8 or 16 bits) of 2 to 4097 samples a side, each sample a normalised
// height; its bottom row is z = 0, as a texture's is v = 0. The other data come from the entry's options.
bool BuildTerrainDataFromImage(AssetBuildContext& ctx, const std::vector<uint8_t>& image) {
  const std::string file = ctx.source_file.string();
  int w = 0, h = 0, comp = 0;
  // The signature is tested here as well because stb also recognises other formats, such as JPEG,
  // and those would get through stbi_info_from_memory.
  if (!HasPngSignature(image) || image.size() > size_t(INT32_MAX) || !stbi_info_from_memory(image.data(), int(image.size()), &w, &h, &comp))
    return ctx.Fail(file + " is not a PNG image");
  // comp is the number of channels in the file itself, so grey with alpha counts as 2 and is
  // refused too.
  if (comp != 1) return ctx.Fail(file + ": a height image is grey (one channel); this one has " + std::to_string(comp));
  if (w != h) return ctx.Fail(file + ": a height image is square; this one is " + std::to_string(w) + " x " + std::to_string(h));
  // The same limits as heightmapResolution in a JSON source. At least 2 samples are needed to span
  // a cell, and the test comes before the w x w buffer is allocated.
  if (w < 2 || w > 4097)
    return ctx.Fail(file + ": a height image has 2 to 4097 samples a side; this one has " + std::to_string(w));
  const int len = int(image.size());
  std::vector<float> heights(size_t(w) * size_t(w));
  // Sixteen-bit images have their own branch because the 8-bit loader would reduce the heights to
  // 256 steps.
  if (stbi_is_16_bit_from_memory(image.data(), len)) {
    stbi_us* px = stbi_load_16_from_memory(image.data(), len, &w, &h, &comp, 1);
    if (!px) return ctx.Fail(file + " does not decode: " + stbi_failure_reason());
    // stb returns the top row first, so rows are read in reverse: with w = 3, z = 0 takes image
    // row 2 and z = 2 takes row 0. Dividing by 65535 maps the largest sample to exactly 1.
    for (int z = 0; z < w; ++z)
      for (int x = 0; x < w; ++x) heights[size_t(z) * size_t(w) + size_t(x)] = float(px[size_t(w - 1 - z) * size_t(w) + size_t(x)]) / 65535.0f;
    // stb allocated the buffer and the caller must free it; the heights have been copied by now.
    stbi_image_free(px);
  } else {
    stbi_uc* px = stbi_load_from_memory(image.data(), len, &w, &h, &comp, 1);
    if (!px) return ctx.Fail(file + " does not decode: " + stbi_failure_reason());
    // The same row flip as above, with 255 as the largest sample: 51 becomes 0.2.
    for (int z = 0; z < w; ++z)
      for (int x = 0; x < w; ++x) heights[size_t(z) * size_t(w) + size_t(x)] = float(px[size_t(w - 1 - z) * size_t(w) + size_t(x)]) / 255.0f;
    stbi_image_free(px);
  }
  J opts = J::object();
  // Only these keys are carried over from the entry; its other keys do not reach the terrain
  // payload.
  for (const char* key : {"size", "alphamaps", "layers"})
    if (auto it = ctx.entry->find(key); it != ctx.entry->end()) opts[key] = *it;
  // The image determines both values, so an entry that sets them as well is reported instead of
  // one side silently winning.
  for (const char* key : {"heights", "heightmapResolution"})
    if (ctx.entry->contains(key)) return ctx.Fail(std::string(key) + " comes from the height image " + file);
  if (!CheckTerrainSize(opts, ctx)) return false;
  SerializedValue v;
  if (!ctx.ValueFromJson(opts, &v)) return false;
  // Set after the options are converted, because ValueFromJson fills v. The heights are stored as
  // packed bytes here, while a JSON source leaves them as a list; LoadTerrainData reads both
  // forms.
  v.Set("heightmapResolution", int64_t(w));
  v.Set("heights", SerializedValue::FromBytes(PackFloats(heights)));
  ctx.payload = v.Encode();
  return true;
}

// Terrain data: a JSON source, or a height image whose other data are the entry's options.
bool BuildTerrainData(AssetBuildContext& ctx) {
  // The bytes are read first because the content, not just the extension, decides whether this is
  // an image. An entry without a source file goes straight to the JSON route.
  if (!ctx.source_file.empty()) {
    std::vector<uint8_t> bytes;
    if (!ctx.ReadFile(ctx.source_file, &bytes)) return false;
    if (IsImageSource(ctx.source_file, bytes)) return BuildTerrainDataFromImage(ctx, bytes);
  }
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("terrain data is a JSON object");
  if (!CheckTerrainSize(j, ctx)) return false;
  if (j.contains("heights")) {
    const auto& h = j["heights"];
    // A missing resolution becomes 0 and so fails the range test that follows.
    const int64_t res = j.value("heightmapResolution", int64_t(0));
    if (res < 2 || res > 4097) return ctx.Fail("heightmapResolution must be 2 to 4097");
    // The limit of 4097 on res keeps res * res far from overflow. A resolution of 3 needs exactly
    // 9 heights.
    if (!h.is_array() || int64_t(h.size()) != res * res) return ctx.Fail("heights must hold resolution x resolution numbers");
    for (const auto& x : h)
      if (!x.is_number() || !(x.get<double>() >= 0 && x.get<double>() <= 1)) return ctx.Fail("heights lie in 0 to 1");
  }
  SerializedValue v;
  // The whole object is converted, not just the keys checked above; alphamaps and layers get their
  // shape checked in LoadTerrainData.
  if (!ctx.ValueFromJson(j, &v)) return false;
  ctx.payload = v.Encode();
  return true;
}

// Accepts the payloads of both terrain builders. A bad size or heightmap fails the load, whereas
// missing or oddly shaped layer data falls back to defaults.
std::shared_ptr<Object> LoadTerrainData(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto d = std::make_shared<TerrainData>();
  d->SetName(ctx.name);
  // Returns def unless the value is a list of exactly two, so a layer keeps its own initial tile
  // size and offset when the payload says nothing usable.
  auto vec2 = [](const SerializedValue* s, Vector2 def) {
    if (!s || s->kind() != K::List || s->AsList().size() != 2) return def;
    return Vector2(float(s->AsList()[0].AsDouble()), float(s->AsList()[1].AsDouble()));
  };
  if (const SerializedValue* s = v.Find("size"); s && s->kind() == K::List && s->AsList().size() == 3) {
    double xyz[3];
    for (size_t i = 0; i < 3; ++i) {
      xyz[i] = s->AsList()[i].AsDouble();
      // Checked again on the stored values, and negated so that NaN is refused as well.
      if (!(xyz[i] >= 0 && xyz[i] <= TerrainData::kMaxSize)) {
        ctx.error = "size holds numbers of at least 0 and at most 1000000; it has " + std::to_string(xyz[i]);
        return nullptr;
      }
    }
    d->SetSize(Vector3(float(xyz[0]), float(xyz[1]), float(xyz[2])));
  }
  if (const SerializedValue* h = v.Find("heights"); h && (h->kind() == K::List || h->kind() == K::Bytes)) {
    std::vector<float> heights;
    if (h->kind() == K::Bytes) {
      // The count is left unchecked here; the heights are handed to SetHeights together with the
      // resolution, and its refusal is reported as a bad heightmap.
      if (!UnpackFloats(h, 1, SIZE_MAX, &heights, "heights", &ctx.error)) return nullptr;
    } else {
      heights.reserve(h->AsList().size());
      for (const auto& x : h->AsList()) heights.push_back(float(x.AsDouble()));
    }
    if (!d->SetHeights(int(IntOr(v, "heightmapResolution", 0)), std::move(heights))) {
      ctx.error = "bad heightmap";
      return nullptr;
    }
  }
  // The result of ResolveAsset is added without a null test, so a texture that cannot be resolved
  // still takes up its place and the ones after it keep their index.
  if (const SerializedValue* a = v.Find("alphamaps"); a && a->kind() == K::List)
    for (const auto& ref : a->AsList())
      if (ref.kind() == K::AssetRef) d->alphamapTextures.push_back(ctx.ResolveAsset<Texture2D>(ref.AsAssetRef()));
  if (const SerializedValue* ls = v.Find("layers"); ls && ls->kind() == K::List)
    for (const auto& l : ls->AsList()) {
      TerrainLayer layer;
      if (const SerializedValue* t = l.Find("diffuse"); t && t->kind() == K::AssetRef)
        layer.diffuseTexture = ctx.ResolveAsset<Texture2D>(t->AsAssetRef());
      if (const SerializedValue* t = l.Find("normalMap"); t && t->kind() == K::AssetRef)
        layer.normalMapTexture = ctx.ResolveAsset<Texture2D>(t->AsAssetRef());
      layer.tileSize = vec2(l.Find("tileSize"), layer.tileSize);
      layer.tileOffset = vec2(l.Find("tileOffset"), layer.tileOffset);
      layer.metallic = float(NumberOr(l, "metallic", 0));
      d->terrainLayers.push_back(layer);
    }
  return d;
}

// Sorts the source's properties by value kind into separate maps, one for each kind of setter
// LoadMaterial calls. The shader's own property list is not consulted.
bool BuildMaterial(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("a material source is a JSON object");
  SerializedValue v;
  auto sh = j.find("shader");
  if (sh == j.end()) return ctx.Fail("a material needs a shader (its name, or an {\"$asset\": ...})");
  SerializedValue shader;
  if (!ctx.ValueFromJson(*sh, &shader)) return false;
  if (shader.kind() != K::String && shader.kind() != K::AssetRef) return ctx.Fail("shader must be a name or an asset");
  // Loading finds a shader named as text among the shaders loaded by then (Shader::Find).
  if (ctx.check_content && shader.kind() == K::String)
    ctx.name_uses.push_back({"Shader", ctx.JsonPathOf(*sh), shader.AsString()});
  v.Set("shader", shader);
  // -1 stands for a material that names no queue; LoadMaterial uses the same number when the key
  // is missing.
  int64_t queue = -1;
  if (!json_source::Enum(j, "renderQueue", kQueues, &queue, ctx)) return false;
  v.Set("renderQueue", queue);
  SerializedValue keywords = SerializedValue::FromList({}), tags = SerializedValue::FromMap({});
  if (!json_source::TextList(j, "keywords", &keywords, ctx) || !json_source::TextMap(j, "tags", &tags, ctx)) return false;
  v.Set("keywords", keywords);
  v.Set("tags", tags);
  SerializedValue floats = SerializedValue::FromMap({}), ints = SerializedValue::FromMap({}),
                  colors = SerializedValue::FromMap({}), vectors = SerializedValue::FromMap({}),
                  textures = SerializedValue::FromMap({}), st = SerializedValue::FromMap({});
  if (auto it = j.find("properties"); it != j.end()) {
    if (!it->is_object()) return ctx.Fail("properties must be an object");
    for (auto p = it->begin(); p != it->end(); ++p) {
      SerializedValue pv;
      // Each property is converted first and then sorted by the resulting kind, so the form of the
      // JSON value alone decides which map it goes to.
      if (!ctx.ValueFromJson(*p, &pv)) return ctx.Fail(p.key() + ": " + ctx.error);
      switch (pv.kind()) {
        // Whole numbers go with the floats: a property written as 3 is stored as 3.0. Real
        // integers have to be listed under ints.
        case K::Int:
        case K::Float: floats.Set(p.key(), pv.AsDouble()); break;
        case K::Color: colors.Set(p.key(), pv); break;
        case K::Vector2:
        case K::Vector3:
        // All vector sizes are stored as Vector4, so the loader needs a single setter.
        case K::Vector4: vectors.Set(p.key(), SerializedValue::FromVector(K::Vector4, pv.AsVector())); break;
        case K::AssetRef:
        // A null is kept, not skipped, so that LoadMaterial explicitly sets that texture to none.
        case K::Null: textures.Set(p.key(), pv); break;
        default:
          return ctx.Fail(p.key() + ": a property is a number, {\"$color\"}, {\"$vec4\"} or a texture {\"$asset\"}");
      }
    }
  }
  if (auto it = j.find("ints"); it != j.end()) {
    if (!it->is_object()) return ctx.Fail("ints must be an object");
    for (auto p = it->begin(); p != it->end(); ++p) {
      if (!p->is_number_integer()) return ctx.Fail("ints." + p.key() + " must be an integer");
      ints.Set(p.key(), p->get<int64_t>());
    }
  }
  // Both keys write into one Vector4 per texture, laid out as scale x, scale y, offset x, offset
  // y. Scale 2, 2 and offset 0.5, 0 for the same name end up as 2, 2, 0.5, 0.
  for (const char* key : {"textureScale", "textureOffset"}) {
    auto it = j.find(key);
    if (it == j.end()) continue;
    if (!it->is_object()) return ctx.Fail(std::string(key) + " must be an object");
    for (auto p = it->begin(); p != it->end(); ++p) {
      std::vector<float> f;
      if (!json_source::Numbers(*p, 2, 2, &f)) return ctx.Fail(std::string(key) + "." + p.key() + " needs 2 numbers");
      // Looks for an entry made by the other key, so that the offset pass updates the scale
      // already stored instead of replacing it.
      SerializedValue* slot = nullptr;
      for (auto& [k, x] : st.MutableMap())
        if (k == p.key()) slot = &x;
      // A new entry starts at scale 1 and offset 0, which stay in force for whichever half the
      // source leaves out.
      if (!slot) slot = &st.Set(p.key(), SerializedValue::FromVector(K::Vector4, {1, 1, 0, 0}));
      auto a = slot->AsVector();
      if (std::string(key) == "textureScale") a[0] = f[0], a[1] = f[1];
      else a[2] = f[0], a[3] = f[1];
      *slot = SerializedValue::FromVector(K::Vector4, a);
    }
  }
  v.Set("floats", floats);
  v.Set("ints", ints);
  v.Set("colors", colors);
  v.Set("vectors", vectors);
  v.Set("textures", textures);
  v.Set("textureST", st);
  ctx.payload = v.Encode();
  return true;
}

std::shared_ptr<Object> LoadMaterial(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* sh = v.Find("shader");
  std::shared_ptr<Shader> shader;
  if (sh && sh->kind() == K::AssetRef) {
    shader = ctx.ResolveAsset<Shader>(sh->AsAssetRef());
  } else if (sh && sh->kind() == K::String) {
    shader = Shader::Find(sh->AsString());
    if (!shader) {
      // Keep the name the material asks for: a shader registered later under it is still the intent.
      Debug::LogWarning("Material.Load: \"" + ctx.name + "\": shader \"" + sh->AsString() + "\" is not loaded");
      shader = std::make_shared<Shader>(sh->AsString());
    }
  }
  // The shader is given at construction, before any property is set; it is null if the payload has
  // no shader or its reference does not resolve.
  auto m = std::make_shared<Material>(shader);
  m->SetName(ctx.name);
  m->SetRenderQueue(int(IntOr(v, "renderQueue", -1)));
  if (auto* kw = v.Find("keywords"))
    for (const auto& k : kw->AsList()) m->EnableKeyword(k.AsString());
  if (auto* tags = v.Find("tags"))
    for (const auto& [k, t] : tags->AsMap()) m->SetOverrideTag(k, t.AsString());
  if (auto* f = v.Find("floats"))
    for (const auto& [k, x] : f->AsMap()) m->SetFloat(k, float(x.AsDouble()));
  if (auto* f = v.Find("ints"))
    for (const auto& [k, x] : f->AsMap()) m->SetInt(k, int(x.AsInt()));
  if (auto* f = v.Find("colors"))
    for (const auto& [k, x] : f->AsMap()) {
      auto a = x.AsVector();
      m->SetColor(k, Color(a[0], a[1], a[2], a[3]));
    }
  if (auto* f = v.Find("vectors"))
    for (const auto& [k, x] : f->AsMap()) {
      auto a = x.AsVector();
      m->SetVector(k, Vector4(a[0], a[1], a[2], a[3]));
    }
  // A stored null calls SetTexture with nullptr, which differs from a texture the payload does not
  // mention: for that one no call is made.
  if (auto* f = v.Find("textures"))
    for (const auto& [k, x] : f->AsMap())
      m->SetTexture(k, x.kind() == K::AssetRef ? ctx.ResolveAsset<Texture>(x.AsAssetRef()) : nullptr);
  // Splits the combined vector again: the first two components are the scale, the last two the
  // offset.
  if (auto* f = v.Find("textureST"))
    for (const auto& [k, x] : f->AsMap()) {
      auto a = x.AsVector();
      m->SetTextureScale(k, Vector2(a[0], a[1]));
      m->SetTextureOffset(k, Vector2(a[2], a[3]));
    }
  return m;
}

// --- Mesh ---

bool BuildMesh(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object() || !j.contains("vertices")) return ctx.Fail("a mesh source needs vertices");
  SerializedValue v;
  // Flattens an array of number arrays into one packed buffer stored under the same key. The
  // stride is not stored, so LoadMesh must unpack each key with the stride used here.
  auto flat = [&](const char* key, size_t stride, bool required) -> bool {
    auto it = j.find(key);
    // An absent optional key returns true and writes nothing; an absent required one returns the
    // false that Fail gives.
    if (it == j.end()) return !required || ctx.Fail(std::string(key) + " missing");
    if (!it->is_array()) return ctx.Fail(std::string(key) + " must be an array");
    std::vector<float> all, one;
    for (const auto& e : *it) {
      size_t lo = stride, hi = stride;
      // Only colours may have fewer numbers than the stride: three or four.
      if (std::string(key) == "colors") lo = 3;
      if (!json_source::Numbers(e, lo, hi, &one))
        return ctx.Fail(std::string(key) + " entries need " + std::to_string(stride) + " numbers");
      // Adds an alpha of 1, so [1, 0, 0] is packed as 1, 0, 0, 1. Tangents share the stride of 4
      // but must already have four numbers, so this never changes them.
      if (one.size() == 3 && stride == 4) one.push_back(1);
      all.insert(all.end(), one.begin(), one.end());
    }
    v.Set(key, SerializedValue::FromBytes(PackFloats(all)));
    return true;
  };
  if (!flat("vertices", 3, true) || !flat("normals", 3, false) || !flat("tangents", 4, false) || !flat("uv", 2, false) ||
      !flat("uv2", 2, false) || !flat("uv3", 2, false) || !flat("uv4", 2, false) || !flat("colors", 4, false) ||
      !flat("boneWeights", 8, false) || !flat("bindposes", 16, false))
    return false;
  // Indices are checked on the JSON because packing has turned them into floats, where a whole
  // number can no longer be told from a rounded one. flat has already ensured eight numbers per
  // entry, so e[k] exists; the last four are the weights.
  if (auto it = j.find("boneWeights"); it != j.end()) {
    for (const auto& e : *it)
      for (size_t k = 0; k < 4; ++k)
        if (!e[k].is_number_integer() || e[k].get<int64_t>() < 0 || e[k].get<int64_t>() > 65535)
          return ctx.Fail("boneWeights entries start with four bone indices (0 to 65535)");
  }
  // Counts vertices, not floats. Triangle indices are checked against it here; the lengths of the
  // other attributes are compared with the vertices in LoadMesh.
  size_t vertex_count = j["vertices"].size();
  SerializedValue::List subs;
  // Checks one triangle list and adds it to subs as packed 32-bit indices. It is used for each
  // submesh and for a plain triangles array.
  auto indices = [&](const J& list) -> bool {
    if (!list.is_array()) return ctx.Fail("triangles must be an array of integers");
    ByteWriter w;
    for (const auto& e : list) {
      // The sign is tested before the cast to unsigned, which would turn -1 into a huge number.
      // With 4 vertices, index 3 passes and 4 fails.
      if (!e.is_number_integer() || e.get<int64_t>() < 0 || uint64_t(e.get<int64_t>()) >= vertex_count)
        return ctx.Fail("triangle index " + e.dump() + " is not a vertex");
      w.U32(uint32_t(e.get<int64_t>()));
    }
    if (list.size() % 3 != 0) return ctx.Fail("triangle indices come in threes");
    subs.push_back(SerializedValue::FromBytes(w.Take()));
    return true;
  };
  // submeshes takes precedence, and triangles is then not read. A plain triangles list becomes the
  // single submesh 0; with neither key the stored list is empty.
  if (j.contains("submeshes")) {
    if (!j["submeshes"].is_array()) return ctx.Fail("submeshes must be an array of triangle lists");
    for (const auto& s : j["submeshes"])
      if (!indices(s)) return false;
  } else if (j.contains("triangles")) {
    if (!indices(j["triangles"])) return false;
  }
  v.Set("submeshes", SerializedValue::FromList(std::move(subs)));
  ctx.payload = v.Encode();
  return true;
}

// Unpacks the buffers BuildMesh packed, checking them again against the vertex count. The mesh is
// handed out only at the end, so an error part way returns null and no partly filled mesh.
std::shared_ptr<Object> LoadMesh(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  std::vector<float> f;
  // Vertices come first because their number sets the expected count of every other per-vertex
  // attribute.
  if (!UnpackFloats(v.Find("vertices"), 3, SIZE_MAX, &f, "vertices", &ctx.error)) return nullptr;
  auto mesh = std::make_shared<Mesh>();
  mesh->SetName(ctx.name);
  std::vector<Vector3> verts;
  // Written as i + 2 < size rather than i < size - 2, because the unsigned subtraction would wrap
  // around on an empty buffer.
  for (size_t i = 0; i + 2 < f.size(); i += 3) verts.emplace_back(f[i], f[i + 1], f[i + 2]);
  size_t n = verts.size();
  mesh->SetVertices(std::move(verts));
  // This lambda and v2 share f as scratch space; each call overwrites it, so its contents must be
  // copied out before the next UnpackFloats.
  auto v3 = [&](const char* key, std::vector<Vector3>* out) {
    if (!UnpackFloats(v.Find(key), 3, n, &f, key, &ctx.error)) return false;
    for (size_t i = 0; i + 2 < f.size(); i += 3) out->emplace_back(f[i], f[i + 1], f[i + 2]);
    return true;
  };
  auto v2 = [&](const char* key, std::vector<Vector2>* out) {
    if (!UnpackFloats(v.Find(key), 2, n, &f, key, &ctx.error)) return false;
    for (size_t i = 0; i + 1 < f.size(); i += 2) out->emplace_back(f[i], f[i + 1]);
    return true;
  };
  std::vector<Vector3> normals;
  std::vector<Vector2> uv, uv2;
  std::vector<Vector4> tangents;
  std::vector<Color> colors;
  std::vector<Vector2> uv3, uv4;
  if (!v3("normals", &normals) || !v2("uv", &uv) || !v2("uv2", &uv2) || !v2("uv3", &uv3) || !v2("uv4", &uv4))
    return nullptr;
  std::vector<BoneWeight> weights;
  if (!UnpackFloats(v.Find("boneWeights"), 8, n, &f, "boneWeights", &ctx.error)) return nullptr;
  for (size_t i = 0; i + 7 < f.size(); i += 8) {
    BoneWeight w;
    const float* b = &f[i];
    // The range is tested while the indices are still floats, since converting an out-of-range
    // float or NaN to int is undefined. Every whole number up to 65535 is exact in a float.
    for (int k = 0; k < 4; ++k)
      if (!(b[k] >= 0 && b[k] <= 65535)) {
        ctx.error = "boneWeights has a bad bone index";
        return nullptr;
      }
    w.boneIndex0 = int(b[0]);
    w.boneIndex1 = int(b[1]);
    w.boneIndex2 = int(b[2]);
    w.boneIndex3 = int(b[3]);
    w.weight0 = b[4];
    w.weight1 = b[5];
    w.weight2 = b[6];
    w.weight3 = b[7];
    weights.push_back(w);
  }
  std::vector<Matrix4x4> poses;
  // No expected count here: bind poses belong to bones, not to vertices, so their number is
  // independent of n.
  if (!UnpackFloats(v.Find("bindposes"), 16, SIZE_MAX, &f, "bindposes", &ctx.error)) return nullptr;
  for (size_t i = 0; i + 15 < f.size(); i += 16) {
    Matrix4x4 m;
    // The 16 floats are copied in stored order through the matrix's index operator, so a source
    // must list them in the order that operator uses.
    for (int k = 0; k < 16; ++k) m[k] = f[i + size_t(k)];
    poses.push_back(m);
  }
  if (!UnpackFloats(v.Find("tangents"), 4, n, &f, "tangents", &ctx.error)) return nullptr;
  for (size_t i = 0; i + 3 < f.size(); i += 4) tangents.emplace_back(f[i], f[i + 1], f[i + 2], f[i + 3]);
  if (!UnpackFloats(v.Find("colors"), 4, n, &f, "colors", &ctx.error)) return nullptr;
  for (size_t i = 0; i + 3 < f.size(); i += 4) colors.emplace_back(f[i], f[i + 1], f[i + 2], f[i + 3]);
  mesh->SetNormals(std::move(normals));
  mesh->SetUVs(std::move(uv));
  mesh->SetUV2s(std::move(uv2));
  mesh->SetTangents(std::move(tangents));
  mesh->SetColors(std::move(colors));
  mesh->SetUV3s(std::move(uv3));
  mesh->SetUV4s(std::move(uv4));
  mesh->SetBoneWeights(std::move(weights));
  mesh->SetBindposes(std::move(poses));
  if (const SerializedValue* subs = v.Find("submeshes")) {
    // The count is set before the loop because SetTriangles addresses a submesh by its index.
    mesh->SetSubMeshCount(int(subs->AsList().size()));
    for (size_t s = 0; s < subs->AsList().size(); ++s) {
      const auto& bytes = subs->AsList()[s].AsBytes();
      if (bytes.size() % 4) {
        ctx.error = "submesh " + std::to_string(s) + " is not a list of 32-bit indices";
        return nullptr;
      }
      ByteReader r(bytes);
      std::vector<int> tris;
      for (size_t i = 0; i < bytes.size() / 4; ++i) {
        uint32_t x = r.U32();
        // Checked again on the stored indices, so every index given to the mesh refers to one of
        // its n vertices.
        if (x >= n) {
          ctx.error = "submesh " + std::to_string(s) + " indexes vertex " + std::to_string(x) + " of " + std::to_string(n);
          return nullptr;
        }
        tris.push_back(int(x));
      }
      if (!mesh->SetTriangles(std::move(tris), int(s))) {
        ctx.error = "bad triangles in submesh " + std::to_string(s);
        return nullptr;
      }
    }
  }
  return mesh;
}

}  // namespace

// Ties each type name to its loader and builder. The names must match the types used in stored
// references, such as the Texture2D reference SpriteSubAssets writes.
void RegisterRenderAssetTypes() {
  AssetTypeRegistry::Register<Texture2D>("Texture2D", LoadTextureChecked, BuildTexture, "Texture");
  // Has neither loader nor builder of its own. LoadMaterial resolves its textures as this type,
  // which Texture2D names in its last argument.
  AssetTypeRegistry::Register<Texture>("Texture", nullptr, nullptr);
  // A "Sprite" source builds a texture with sprites; stored sprites load with LoadSprite.
  AssetTypeRegistry::Register<Sprite>("Sprite", LoadSprite, BuildSprite);
  AssetTypeRegistry::Register<Shader>("Shader", LoadShader, BuildShader);
  AssetTypeRegistry::Register<Material>("Material", LoadMaterial, BuildMaterial);
  AssetTypeRegistry::Register<Mesh>("Mesh", LoadMesh, BuildMesh);
  AssetTypeRegistry::Register<TerrainData>("TerrainData", LoadTerrainData, BuildTerrainData);
  AssetTypeRegistry::Register<Tile>(
      "Tile",
      [](AssetLoadContext& ctx) -> std::shared_ptr<Object> {
        // A tile takes only its name from the context; the payload is not decoded.
        auto t = std::make_shared<Tile>();
        t->SetName(ctx.name);
        return t;
      },
      [](AssetBuildContext& ctx) {
        // The source is read just to confirm that it is a JSON object; none of its keys are kept.
        J j;
        if (!ctx.ReadSourceJson(&j)) return false;
        if (!j.is_object()) return ctx.Fail("a tile is a JSON object");
        // Encodes a default-constructed value, so every tile gets the same payload.
        ctx.payload = SerializedValue().Encode();
        return true;
      });
}

}  // namespace engine
