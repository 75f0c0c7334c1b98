#include "engine/content/builtin_asset_types.h"

#include <limits>

#include "engine/animation/animation_clip.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/asset_bundle_manifest.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/component_fields.h"
#include "engine/content/content_json.h"
#include "engine/content/object_tree.h"
#include "engine/content/text_asset.h"
#include "engine/core/game_object.h"
#include "engine/gui/gui_types.h"

namespace engine {

namespace {

using J = nlohmann::ordered_json;
using K = SerializedValue::Kind;

// --- TextAsset: the bytes as they are ---

std::shared_ptr<Object> LoadText(AssetLoadContext& ctx) {
  auto t = std::make_shared<TextAsset>(std::vector<uint8_t>(ctx.payload.begin(), ctx.payload.end()));
  t->SetName(ctx.name);
  return t;
}

bool BuildText(AssetBuildContext& ctx) {
  if (ctx.source_file.empty()) return ctx.Fail("a TextAsset needs a file");
  return ctx.ReadFile(ctx.source_file, &ctx.payload);
}

// --- GameObject templates ---

std::shared_ptr<Object> LoadTemplate(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto tree = std::make_shared<ObjectTreeData>();
  if (!DecodeObjectTree(v, false, tree.get(), &ctx.error)) return nullptr;
  std::string label = "template \"" + ctx.name + "\"" + (ctx.bundle ? " of " + ctx.bundle->bundleName() : "");
  ObjectTreeInstancer inst(std::move(tree), false, ctx.bundle, std::move(label));
  inst.Step(std::numeric_limits<size_t>::max());
  return inst.root();
}

bool BuildTemplate(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  // A template's root is named after the asset unless its source names it.
  if (j.is_object() && !j.contains("name")) j["name"] = ctx.asset_name;
  ObjectTreeData tree;
  if (!ObjectTreeFromJson(j, false, ctx, &tree)) return false;
  ctx.payload = EncodeObjectTree(tree).Encode();
  return true;
}

// --- AnimationClip ---

const std::vector<std::pair<const char*, int>> kWrapModes = {
    {"Default", 0}, {"Once", 1}, {"Clamp", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}};

std::shared_ptr<Object> LoadClip(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto clip = std::make_shared<AnimationClip>();
  clip->SetName(ctx.name);
  if (auto* x = v.Find("length"); x && x->is_number()) clip->SetLength(float(x->AsDouble()));
  if (auto* x = v.Find("frameRate"); x && x->is_number()) clip->SetFrameRate(float(x->AsDouble()));
  if (auto* x = v.Find("wrapMode"); x && x->kind() == K::Int) clip->SetWrapMode(static_cast<WrapMode>(x->AsInt()));
  if (auto* x = v.Find("legacy"); x && x->kind() == K::Bool) clip->SetLegacy(x->AsBool());
  if (auto* curves = v.Find("curves")) {
    for (const auto& c : curves->AsList()) {
      const SerializedValue* curve = c.Find("curve");
      if (!curve || curve->kind() != K::Curve) {
        ctx.error = "a curve binding has no curve";
        return nullptr;
      }
      auto text = [&](const char* key) {
        const SerializedValue* t = c.Find(key);
        return t ? t->AsString() : std::string();
      };
      clip->SetCurve(text("path"), text("type"), text("property"), field_io::ToCurve(curve->AsCurve()));
    }
  }
  if (auto* events = v.Find("events")) {
    std::vector<AnimationEvent> list;
    for (const auto& e : events->AsList()) {
      AnimationEvent ev;
      if (auto* x = e.Find("time")) ev.time = float(x->AsDouble());
      if (auto* x = e.Find("function")) ev.functionName = x->AsString();
      if (auto* x = e.Find("string")) ev.stringParameter = x->AsString();
      if (auto* x = e.Find("float")) ev.floatParameter = float(x->AsDouble());
      if (auto* x = e.Find("int")) ev.intParameter = int(x->AsInt());
      if (auto* x = e.Find("object"); x && x->kind() == K::AssetRef) ev.objectReferenceParameter = ctx.ResolveAsset(x->AsAssetRef());
      list.push_back(std::move(ev));
    }
    clip->SetEvents(std::move(list));
  }
  return clip;
}

bool BuildClip(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("an animation clip source is a JSON object");
  SerializedValue out;
  int64_t wrap = 0;
  if (!json_source::OptNumber(j, "length", &out, ctx) || !json_source::OptNumber(j, "frameRate", &out, ctx) ||
      !json_source::Enum(j, "wrapMode", kWrapModes, &wrap, ctx))
    return false;
  if (j.contains("wrapMode")) out.Set("wrapMode", wrap);
  if (auto it = j.find("legacy"); it != j.end()) {
    if (!it->is_boolean()) return ctx.Fail("legacy must be true or false");
    out.Set("legacy", it->get<bool>());
  }
  SerializedValue::List curves;
  if (auto it = j.find("curves"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("curves must be an array");
    for (const auto& c : *it) {
      if (!c.is_object() || !c.contains("curve")) return ctx.Fail("a curve binding needs path, type, property and curve");
      SerializedValue b;
      for (const char* key : {"path", "type", "property"}) {
        auto k = c.find(key);
        if (k != c.end() && !k->is_string()) return ctx.Fail(std::string("curve ") + key + " must be a text");
        b.Set(key, k == c.end() ? std::string() : k->get<std::string>());
      }
      SerializedValue curve;
      J wrapped = J::object();
      wrapped["$curve"] = c["curve"];
      if (!ctx.ValueFromJson(wrapped, &curve)) return ctx.Fail("curve: " + ctx.error);
      b.Set("curve", curve);
      curves.push_back(std::move(b));
    }
  }
  out.Set("curves", SerializedValue::FromList(std::move(curves)));
  SerializedValue::List events;
  if (auto it = j.find("events"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("events must be an array");
    for (const auto& e : *it) {
      if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("function") ||
          !e["function"].is_string())
        return ctx.Fail("an event needs a time and a function");
      SerializedValue ev;
      ev.Set("time", e["time"].get<double>());
      ev.Set("function", e["function"].get<std::string>());
      if (e.contains("string")) ev.Set("string", e["string"].is_string() ? e["string"].get<std::string>() : "");
      if (e.contains("float")) ev.Set("float", e["float"].is_number() ? e["float"].get<double>() : 0.0);
      if (e.contains("int")) ev.Set("int", e["int"].is_number_integer() ? e["int"].get<int64_t>() : 0);
      if (e.contains("object")) {
        SerializedValue ref;
        if (!ctx.ValueFromJson(e["object"], &ref)) return false;
        if (ref.kind() != K::AssetRef) return ctx.Fail("an event object must be an {\"$asset\": ...}");
        ev.Set("object", ref);
      }
      events.push_back(std::move(ev));
    }
  }
  out.Set("events", SerializedValue::FromList(std::move(events)));
  ctx.payload = out.Encode();
  return true;
}

// --- AssetBundleManifest ---

std::shared_ptr<Object> LoadManifest(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  const SerializedValue* bundles = v.Find("bundles");
  if (!bundles || bundles->kind() != K::List) {
    ctx.error = "no bundle list";
    return nullptr;
  }
  auto m = std::make_shared<AssetBundleManifest>();
  for (const auto& b : bundles->AsList()) {
    const SerializedValue* name = b.Find("name");
    if (!name || name->kind() != K::String) {
      ctx.error = "a bundle entry has no name";
      return nullptr;
    }
    std::vector<std::string> deps;
    if (const SerializedValue* d = b.Find("dependencies"))
      for (const auto& x : d->AsList()) deps.push_back(x.AsString());
    m->SetDependencies(name->AsString(), std::move(deps));
  }
  return m;
}

}  // namespace

void RegisterBuiltinAssetTypes() {
  AssetTypeRegistry::Register<TextAsset>("TextAsset", LoadText, BuildText);
  AssetTypeRegistry::Register<GameObject>("GameObject", LoadTemplate, BuildTemplate);
  AssetTypeRegistry::Register<AnimationClip>("AnimationClip", LoadClip, BuildClip);
  AssetTypeRegistry::Register<AssetBundleManifest>("AssetBundleManifest", LoadManifest);
  RegisterRenderAssetTypes();
  // Templates and scenes carry interface components.
  RegisterGuiComponentTypes();
}

}  // namespace engine
