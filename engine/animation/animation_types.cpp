/*
 * Builds and loads animation clips, avatar masks and animator controllers, and registers them
 * along with the Animator and Animation components. Each builder checks a JSON source and encodes
 * a SerializedValue as the payload; the matching loader decodes it and fills the runtime object,
 * so the key names on both sides have to agree. Builders stop at the first problem, while loaders
 * fall back to defaults for many absent keys and refuse only what they cannot use. A controller
 * names its clips and masks by asset reference, resolved during loading. RegisterAnimationTypes
 * has to run before the registries know any of this.
 */
#include "engine/animation/animation_types.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "engine/animation/animation_bindings.h"
#include "engine/animation/animation_clip.h"
#include "engine/animation/animation_fields.h"
#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/avatar_mask.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/component_fields.h"
#include "engine/content/content_json.h"
#include "engine/core/debug.h"
#include "engine/core/number_format.h"

namespace engine {
namespace {

using J = nlohmann::ordered_json;
using K = SerializedValue::Kind;

// ---- number ranges ----

// The numbers a controller or a clip event holds are doubles in the source and the payload, but land in
// floats and ints: a value past the field's range is refused by the builder and, for a controller's
// payload altered after it was built, by the loader, rather than converted out of range.
struct Range {
  // Both ends are included, and a double holds the int limits exactly: 2147483647 passes and
  // 2147483648 does not.
  double lo, hi;
  const char* what;
};
// The limits are finite, so an infinity is refused as well.
constexpr Range kFloatRange{-FLT_MAX, FLT_MAX, "a float"};
constexpr Range kIntRange{-2147483648.0, 2147483647.0, "an integer"};

// "" when v fits, else why not; `field` names the field, as in "parameter \"count\": default".
std::string OutOfRange(double v, const Range& r, const std::string& field) {
  // A NaN fails both comparisons and is therefore reported as out of range.
  if (v >= r.lo && v <= r.hi) return {};
  return field + " " + FormatNumber(v) + " is out of range for " + r.what + " (" + FormatNumber(r.lo) + " to " +
         FormatNumber(r.hi) + ")";
}

// ---- AnimationClip ----

const std::vector<std::pair<const char*, int>> kWrapModes = {
    {"Default", 0}, {"Once", 1}, {"Clamp", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}};

// A scalar that is absent or of the wrong kind leaves the new clip's own setting alone, whereas a
// binding without a Curve value fails the whole load.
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
      // A missing key reads as an empty text, so a binding without a path still reaches SetCurve.
      auto text = [&](const char* key) {
        const SerializedValue* t = c.Find(key);
        return t ? t->AsString() : std::string();
      };
      // Uses the same conversion as curve fields, so the keys end up sorted and those with a NaN
      // time are dropped.
      clip->SetCurve(text("path"), text("type"), text("property"), CurveFromData(curve->AsCurve()));
    }
  }
  if (auto* events = v.Find("events")) {
    std::vector<AnimationEvent> list;
    for (const auto& e : events->AsList()) {
      // Starts from the event's defaults; BuildClip writes the optional parameters only when the
      // source has them, so each is looked up separately.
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

// Collects scalars, then curves, then events into one value. The payload is assigned only at the
// end, so a failure on the way does not leave a half-built one.
bool BuildClip(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("an animation clip source is a JSON object");
  SerializedValue out;
  int64_t wrap = 0;
  if (!json_source::OptNumber(j, "length", &out, ctx) || !json_source::OptNumber(j, "frameRate", &out, ctx) ||
      !json_source::Enum(j, "wrapMode", kWrapModes, &wrap, ctx))
    return false;
  // Written only when the source names a mode; otherwise the loader would receive the initial 0
  // and call SetWrapMode with it instead of leaving the clip's own setting.
  if (j.contains("wrapMode")) out.Set("wrapMode", wrap);
  if (auto it = j.find("legacy"); it != j.end()) {
    if (!it->is_boolean()) return ctx.Fail("legacy must be true or false");
    out.Set("legacy", it->get<bool>());
  }
  SerializedValue::List curves;
  std::map<std::string, std::vector<std::string>, std::less<>> animatable;  // by type, for this clip
  if (auto it = j.find("curves"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("curves must be an array");
    for (const auto& c : *it) {
      if (!c.is_object() || !c.contains("curve")) return ctx.Fail("a curve binding needs path, type, property and curve");
      SerializedValue b;
      for (const char* key : {"path", "type", "property"}) {
        auto k = c.find(key);
        if (k != c.end() && !k->is_string()) return ctx.Fail(std::string("curve ") + key + " must be a text");
        // Each of the three keys is set even when the source lacks it, because the Find calls
        // below are dereferenced without a null check.
        b.Set(key, k == c.end() ? std::string() : k->get<std::string>());
      }
      // The client would bind such a curve to nothing, without a word.
      if (ctx.check_content) {
        const std::string type = b.Find("type")->AsString(), property = b.Find("property")->AsString();
        const std::string at = ctx.JsonPathOf(c) + ": binding \"" + property + "\" on " + type + ": ";
        // Properties are looked up once per component type and kept for the later bindings of this
        // clip. An unknown type returns before the emplace, so the map holds real types only.
        auto known = animatable.find(type);
        if (known == animatable.end()) {
          bool is_type = false;
          std::vector<std::string> properties = AnimatedFields::Properties(type, &is_type);
          if (!is_type) {
            // The suggestions are the registered components plus GameObject and Transform, each
            // put in front unless the registry already lists it, so neither name shows twice.
            std::vector<std::string> types = ComponentRegistry::Names();
            for (const char* own : {"GameObject", "Transform"})
              if (std::find(types.begin(), types.end(), own) == types.end()) types.insert(types.begin(), own);
            return ctx.Fail(at + "unknown component type; " + KnownNames(type, types, "component types"));
          }
          known = animatable.emplace(type, std::move(properties)).first;
        }
        if (std::find(known->second.begin(), known->second.end(), property) == known->second.end())
          return ctx.Fail(at + "not an animatable property; " +
                          KnownNames(property, known->second, "animatable properties"));
      }
      SerializedValue curve;
      // The binding stores the bare curve body, while ValueFromJson takes the tagged form, so a
      // body X is passed on as {"$curve": X}.
      J wrapped = J::object();
      wrapped["$curve"] = c["curve"];
      if (!ctx.ValueFromJson(wrapped, &curve)) return ctx.Fail("curve: " + ctx.error);
      b.Set("curve", curve);
      curves.push_back(std::move(b));
    }
  }
  // The list is written even when empty, so a clip without curves still has the key in its
  // payload.
  out.Set("curves", SerializedValue::FromList(std::move(curves)));
  SerializedValue::List events;
  if (auto it = j.find("events"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("events must be an array");
    for (const auto& e : *it) {
      // The contains tests come first because operator[] on a const JSON object must not be given
      // a missing key.
      if (!e.is_object() || !e.contains("time") || !e["time"].is_number() || !e.contains("function") ||
          !e["function"].is_string())
        return ctx.Fail("an event needs a time and a function");
      // Earlier events have all been pushed by now, so the list size is this event's index in the
      // source: the third one is reported as events[2].
      const std::string at = "events[" + std::to_string(events.size()) + "].";
      SerializedValue ev;
      ev.Set("time", e["time"].get<double>());
      ev.Set("function", e["function"].get<std::string>());
      if (auto x = e.find("string"); x != e.end()) {
        if (!x->is_string()) return ctx.Fail(at + "string must be a text, not " + x->dump());
        ev.Set("string", x->get<std::string>());
      }
      if (auto x = e.find("float"); x != e.end()) {
        if (!x->is_number()) return ctx.Fail(at + "float must be a number, not " + x->dump());
        ev.Set("float", x->get<double>());
      }
      if (auto x = e.find("int"); x != e.end()) {
        // The 0.0 for a non-number only gives d a value; is_number still decides. 3.0 is accepted
        // and stored as 3, while 3.5 differs from its truncation and is refused.
        const double d = x->is_number() ? x->get<double>() : 0.0;
        const bool fits = x->is_number() && d == std::trunc(d) && OutOfRange(d, kIntRange, "").empty();
        if (!fits) return ctx.Fail(at + "int must be a whole number within the 32-bit integers, not " + x->dump());
        // The range check above has to come first, since converting a double outside the integer
        // type's range is undefined behaviour.
        ev.Set("int", static_cast<int64_t>(d));
      }
      if (e.contains("object")) {
        SerializedValue ref;
        if (!ctx.ValueFromJson(e["object"], &ref)) return false;
        // Other values can decode without error too, so the kind is tested separately: the loader
        // resolves the object only from an asset reference.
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

// ---- AvatarMask ----

bool BuildMask(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("an avatar mask source is a JSON object");
  // Parallel lists: entry i of active belongs to entry i of paths, so each branch below pushes to
  // both. The source ["A", {"path": "B", "active": false}] gives paths A, B and active true,
  // false.
  SerializedValue::List paths, active;
  if (auto it = j.find("transforms"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("transforms must be an array");
    for (const auto& t : *it) {
      if (t.is_string()) {
        paths.emplace_back(t.get<std::string>());
        active.emplace_back(true);
      } else if (t.is_object() && t.contains("path") && t["path"].is_string()) {
        // The type is tested before value() is called below, because value() throws when the
        // stored type does not convert to a bool.
        if (t.contains("active") && !t["active"].is_boolean()) return ctx.Fail("a transform's active must be true or false");
        paths.emplace_back(t["path"].get<std::string>());
        active.emplace_back(t.value("active", true));
      } else {
        return ctx.Fail("a transform is a path text or {\"path\", \"active\"}");
      }
    }
  }
  SerializedValue v;
  v.Set("paths", SerializedValue::FromList(std::move(paths)));
  v.Set("active", SerializedValue::FromList(std::move(active)));
  ctx.payload = v.Encode();
  return true;
}

std::shared_ptr<Object> LoadMask(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto mask = std::make_shared<AvatarMask>();
  mask->SetName(ctx.name);
  const SerializedValue* paths = v.Find("paths");
  const SerializedValue* active = v.Find("active");
  if (paths)
    for (size_t i = 0; i < paths->AsList().size(); ++i) {
      // A missing or too short active list counts as true, so paths without a flag are switched
      // on. The size test has to come before the indexing.
      bool on = !active || i >= active->AsList().size() || active->AsList()[i].AsBool();
      mask->AddTransformPath(paths->AsList()[i].AsString(), on);
    }
  return mask;
}

// ---- AnimatorController ----

const std::vector<std::pair<const char*, int>> kParamTypes = {{"Float", 1}, {"Int", 3}, {"Bool", 4}, {"Trigger", 9}};

// Has to stay equal to the number beside "Int" in kParamTypes, since the checks on whole-number
// defaults depend on it.
constexpr int64_t kIntParameter = 3;

// "" when `def` is a default the parameter type can hold: an Int parameter's default is a whole number
// in the int range, any other's a number in the float range.
std::string DefaultProblem(double def, int64_t type, const std::string& field) {
  // Bool and Trigger defaults take this path too; BuildController stores true as 1.0 and false as
  // 0.0.
  if (type != kIntParameter) return OutOfRange(def, kFloatRange, field);
  if (std::string why = OutOfRange(def, kIntRange, field); !why.empty()) return why;
  // Checked after the range: 3 passes, 2.5 truncates to 2 and is refused.
  if (def != std::trunc(def)) return field + " " + FormatNumber(def) + " is not a whole number, as an integer's is";
  return {};
}

// True when the key is absent or holds a text. Callers run this before reading the key with
// value(), which would throw on another type.
bool OptText(const J& j, const char* key, AssetBuildContext& ctx) {
  auto it = j.find(key);
  return it == j.end() || it->is_string() || ctx.Fail(std::string(key) + " must be a text");
}

// Writes parameters first, then layers with their states nested inside. Names are gathered in sets
// along the way, to refuse duplicates and to check each layer's default state against the states
// it really has.
bool BuildController(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("an animator controller source is a JSON object");
  SerializedValue::List params;
  std::set<std::string> names;
  if (auto it = j.find("parameters"); it != j.end()) {
    if (!it->is_array()) return ctx.Fail("parameters must be an array");
    for (const auto& p : *it) {
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) return ctx.Fail("a parameter needs a name");
      std::string name = p["name"].get<std::string>();
      if (!names.insert(name).second) return ctx.Fail("parameter \"" + name + "\" appears twice");
      // Starts as Float, the same type LoadController assumes when the payload has none.
      int64_t type = 1;
      if (!json_source::Enum(p, "type", kParamTypes, &type, ctx)) return ctx.Fail("parameter " + name + ": " + ctx.error);
      bool known = false;
      // The valid numbers have gaps (1, 3, 4, 9), so the type is compared with the table instead
      // of a range; 2 would be refused.
      for (const auto& [n, v] : kParamTypes) known |= v == type;
      if (!known) return ctx.Fail("parameter " + name + ": type " + std::to_string(type) + " is not a parameter type");
      SerializedValue pv;
      pv.Set("name", name);
      pv.Set("type", type);
      if (auto d = p.find("default"); d != p.end()) {
        // A boolean becomes 1.0 or 0.0, so the payload holds a number for every parameter type and
        // the range check below can read it as a double.
        if (d->is_boolean()) pv.Set("default", d->get<bool>() ? 1.0 : 0.0);
        else if (d->is_number()) pv.Set("default", d->get<double>());
        else return ctx.Fail("parameter " + name + ": default must be a number or true/false");
        std::string why = DefaultProblem(pv.Find("default")->AsDouble(), type,
                                         ctx.source_file.generic_string() + ": parameter " + name + ": default");
        if (!why.empty()) return ctx.Fail(why);
      }
      params.push_back(std::move(pv));
    }
  }
  SerializedValue::List layers;
  auto it = j.find("layers");
  // At least one layer is required: a missing list, a value that is not an array and an empty
  // array are all refused.
  if (it == j.end() || !it->is_array() || it->empty()) return ctx.Fail("a controller needs a list of layers");
  for (const auto& l : *it) {
    if (!l.is_object()) return ctx.Fail("a layer is a JSON object");
    if (!OptText(l, "name", ctx) || !OptText(l, "defaultState", ctx)) return false;
    // An unnamed layer takes its zero-based position, so the second layer becomes "Layer 1".
    std::string lname = l.value("name", std::string("Layer ") + std::to_string(layers.size()));
    SerializedValue lv;
    lv.Set("name", lname);
    // An absent weight is left out of the payload, and LoadController then reads it as 0.
    if (auto w = l.find("weight"); w != l.end()) {
      if (!w->is_number()) return ctx.Fail("layer " + lname + ": weight must be a number");
      if (std::string why = OutOfRange(w->get<double>(), kFloatRange, "layer " + lname + ": weight"); !why.empty())
        return ctx.Fail(why);
      lv.Set("weight", w->get<double>());
    }
    if (auto a = l.find("additive"); a != l.end()) {
      if (!a->is_boolean()) return ctx.Fail("layer " + lname + ": additive must be true or false");
      lv.Set("additive", a->get<bool>());
    }
    // A null mask means the same as no mask; the key is simply not written.
    if (auto m = l.find("mask"); m != l.end() && !m->is_null()) {
      SerializedValue ref;
      if (!ctx.ValueFromJson(*m, &ref)) return false;
      if (ref.kind() != K::AssetRef) return ctx.Fail("layer " + lname + ": mask must be an {\"$asset\": ...}");
      lv.Set("mask", ref);
    }
    SerializedValue::List states;
    std::set<std::string> state_names;
    auto st = l.find("states");
    if (st != l.end() && !st->is_array()) return ctx.Fail("layer " + lname + ": states must be an array");
    // A layer without states is accepted and gets an empty list.
    if (st != l.end())
      for (const auto& s : *st) {
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string())
          return ctx.Fail("layer " + lname + ": a state needs a name");
        std::string sname = s["name"].get<std::string>();
        if (!state_names.insert(sname).second) return ctx.Fail("layer " + lname + ": state \"" + sname + "\" appears twice");
        // A clip is mandatory here, but only as a reference. Whether it loads is found out in
        // LoadController, which leaves the state out if it does not.
        if (!s.contains("clip") || s["clip"].is_null())
          return ctx.Fail("layer " + lname + ": state \"" + sname + "\" has no clip");
        SerializedValue sv, clip;
        if (!ctx.ValueFromJson(s["clip"], &clip)) return false;
        if (clip.kind() != K::AssetRef)
          return ctx.Fail("layer " + lname + ": state \"" + sname + "\": clip must be an {\"$asset\": ...}");
        if (!OptText(s, "speedParameter", ctx) || !OptText(s, "tag", ctx)) return false;
        sv.Set("name", sname);
        sv.Set("clip", clip);
        if (auto sp = s.find("speed"); sp != s.end()) {
          if (!sp->is_number()) return ctx.Fail("state " + sname + ": speed must be a number");
          if (std::string why = OutOfRange(sp->get<double>(), kFloatRange, "state " + sname + ": speed"); !why.empty())
            return ctx.Fail(why);
          sv.Set("speed", sp->get<double>());
        }
        sv.Set("speedParameter", s.value("speedParameter", std::string()));
        sv.Set("tag", s.value("tag", std::string()));
        states.push_back(std::move(sv));
      }
    std::string def = l.value("defaultState", std::string());
    // Needs the complete set of state names, so it follows the state loop. An empty name is
    // allowed and means the layer chooses no default.
    if (!def.empty() && !state_names.count(def))
      return ctx.Fail("layer " + lname + ": default state \"" + def + "\" is not one of its states");
    lv.Set("defaultState", def);
    lv.Set("states", SerializedValue::FromList(std::move(states)));
    layers.push_back(std::move(lv));
  }
  SerializedValue v;
  v.Set("parameters", SerializedValue::FromList(std::move(params)));
  v.Set("layers", SerializedValue::FromList(std::move(layers)));
  ctx.payload = v.Encode();
  return true;
}

// A missing key and a value that is not a text both give an empty text, so callers need no null
// check.
std::string Text(const SerializedValue& m, const char* key) {
  const SerializedValue* v = m.Find(key);
  return v && v->kind() == K::String ? v->AsString() : std::string();
}

// A missing, non-numeric or non-finite value gives def, so NaN and infinity do not reach the casts
// in LoadController.
double Number(const SerializedValue& m, const char* key, double def) {
  const SerializedValue* v = m.Find(key);
  return v && v->is_number() && std::isfinite(v->AsDouble()) ? v->AsDouble() : def;
}

// Events past the clip's end can never fire as authored: they move to the end.
void ClampClipEvents(AnimationClip& clip) {
  // Works on a copy of the events and writes it back only if something moved. With a length of 2,
  // an event at 2.5 moves to 2 and one at -0.1 to 0; the negated comparison also sends a NaN time
  // to the end.
  float len = clip.length();
  bool moved = false;
  std::vector<AnimationEvent> events = clip.events();
  for (auto& e : events)
    if (!(e.time <= len)) {
      Debug::LogWarning("AnimatorController.Load: clip \"" + clip.name() + "\": event " + e.functionName + " at " +
                        std::to_string(e.time) + " s lies past the clip's end; moved to " + std::to_string(len) + " s");
      e.time = len;
      moved = true;
    } else if (e.time < 0) {
      e.time = 0;
      moved = true;
    }
  if (moved) clip.SetEvents(std::move(events));
}

// Repeats the builder's range checks on the decoded payload and returns null on the first
// violation. A state whose clip does not load is milder: it is logged and skipped, and the rest of
// the controller still loads.
std::shared_ptr<Object> LoadController(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto c = std::make_shared<AnimatorController>();
  c->SetName(ctx.name);
  // Records the reason and returns a null pointer that converts to the function's result type, so
  // a check can end with a single return statement.
  auto refuse = [&](std::string why) {
    ctx.error = "controller \"" + ctx.name + "\": " + why;
    return nullptr;
  };
  if (const SerializedValue* params = v.Find("parameters"))
    for (const auto& p : params->AsList()) {
      std::string name = Text(p, "name");
      double type = Number(p, "type", 1);
      bool known = false;
      // Compared as doubles before any cast, so 3.5 matches nothing and the integer conversions
      // below are exact.
      for (const auto& [n, t] : kParamTypes) known |= type == t;
      if (!known) return refuse("parameter \"" + name + "\": type " + FormatNumber(type) + " is not a parameter type");
      double def = Number(p, "default", 0);
      std::string why = DefaultProblem(def, int64_t(type), "parameter \"" + name + "\": default");
      if (!why.empty()) return refuse(why);
      // A float cannot hold every int: 16777217 becomes 16777216 here, which is why an Int
      // parameter gets its default a second time below.
      AnimatorControllerParameter par(name, static_cast<AnimatorControllerParameterType>(int(type)), float(def));
      // Exact, where the float would round a large integer; only an Int's default is one (checked above).
      if (int64_t(type) == kIntParameter) par.defaultInt = static_cast<int>(def);
      c->AddParameter(std::move(par));
    }
  const SerializedValue* layers = v.Find("layers");
  if (!layers || layers->kind() != K::List) {
    ctx.error = "no layer list";
    return nullptr;
  }
  for (const auto& l : layers->AsList()) {
    std::shared_ptr<AvatarMask> mask;
    // The pointer stays null when the layer has no mask reference, and AddLayer is then called
    // with a null mask.
    if (const SerializedValue* m = l.Find("mask"); m && m->kind() == K::AssetRef) mask = ctx.ResolveAsset<AvatarMask>(m->AsAssetRef());
    double weight = Number(l, "weight", 0);
    if (std::string why = OutOfRange(weight, kFloatRange, "layer \"" + Text(l, "name") + "\": weight"); !why.empty())
      return refuse(why);
    // The returned index ties the additive flag, the states and the default state to this layer.
    int li = c->AddLayer(Text(l, "name"), mask, float(weight));
    if (const SerializedValue* a = l.Find("additive"); a && a->AsBool())
      const_cast<AnimatorControllerLayer&>(c->layers()[li]).additive = true;
    if (const SerializedValue* states = l.Find("states"))
      for (const auto& s : states->AsList()) {
        AnimatorState st;
        st.name = Text(s, "name");
        double speed = Number(s, "speed", 1);
        // Tested before the clip is resolved, so a bad speed refuses the controller even for a
        // state that would have been left out.
        if (std::string why = OutOfRange(speed, kFloatRange, "state \"" + st.name + "\": speed"); !why.empty())
          return refuse(why);
        if (const SerializedValue* clip = s.Find("clip"); clip && clip->kind() == K::AssetRef)
          st.clip = ctx.ResolveAsset<AnimationClip>(clip->AsAssetRef());
        if (!st.clip) {
          Debug::LogWarning("AnimatorController.Load: \"" + ctx.name + "\": state \"" + st.name +
                            "\" is left out, its clip does not load");
          continue;
        }
        // Changes the clip object itself, not a copy in the state, so anything else holding the
        // same clip sees the moved events.
        ClampClipEvents(*st.clip);
        st.speed = float(speed);
        st.speedParameter = Text(s, "speedParameter");
        st.tag = Text(s, "tag");
        c->AddState(li, std::move(st));
      }
    // Set once the layer's states are in, since it refers to one of them by name; without a name
    // no call is made.
    std::string def = Text(l, "defaultState");
    if (!def.empty()) c->SetDefaultState(li, def);
  }
  return c;
}

// ---- component fields ----

template <class T, class V>
auto Setter(void (T::*set)(V)) {
  // Adapts a one-argument member setter to the form that Custom expects. The member pointer is
  // captured by value because the lambda outlives this call.
  return [set](T& c, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    // Strips const and reference from the parameter type, so a setter taking const X& is read into
    // a plain X. The setter runs only after a successful read, so a bad value does not touch the
    // component.
    std::remove_cvref_t<V> value{};
    if (!field_io::Read(v, ctx, &value, why)) return false;
    (c.*set)(std::move(value));
    return true;
  };
}

void RegisterAll() {
  AssetTypeRegistry::Register<AnimationClip>("AnimationClip", LoadClip, BuildClip);
  AssetTypeRegistry::Register<AvatarMask>("AvatarMask", LoadMask, BuildMask);
  AssetTypeRegistry::Register<AnimatorController>("AnimatorController", LoadController, BuildController);

  ComponentRegistry::Register<Animator>("Animator");
  // One setter serves two field names, so "controller" and "runtimeAnimatorController" do the same
  // thing.
  auto controller = Setter(&Animator::SetRuntimeAnimatorController);
  ComponentFields::Register<Animator>("Animator")
      .Custom("controller", controller)
      .Custom("runtimeAnimatorController", controller)
      .Custom("speed",
              [](Animator& a, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
                float s = 1;
                if (!field_io::Read(v, ctx, &s, why)) return false;
                // The comma expression stores the reason and then yields false. NaN and infinity
                // can pass the read, so they are stopped before SetSpeed.
                if (!std::isfinite(s)) return (*why = "the speed is not a finite number", false);
                a.SetSpeed(s);
                return true;
              })
      .Custom("updateMode", [](Animator& a, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        // Read as a wide integer so the range can be checked before the cast to the enum; 3 is
        // refused, not turned into an undeclared mode.
        int64_t m = 0;
        if (!field_io::Read(v, ctx, &m, why)) return false;
        if (m < 0 || m > 2) return (*why = std::to_string(m) + " is not an update mode (0 to 2)", false);
        a.SetUpdateMode(static_cast<AnimatorUpdateMode>(m));
        return true;
      });

  ComponentRegistry::Register<Animation>("Animation");
  ComponentFields::Register<Animation>("Animation")
      .Custom("clip", Setter(&Animation::SetClip))
      .Custom("playAutomatically", Setter(&Animation::SetPlayAutomatically))
      .Custom("clips", [](Animation& a, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
        std::vector<std::shared_ptr<AnimationClip>> clips;
        if (!field_io::Read(v, ctx, &clips, why)) return false;
        // Clips are added one at a time to whatever the component already has, and null entries
        // are skipped.
        for (auto& c : clips)
          if (c) a.AddClip(c);
        return true;
      });
}

}  // namespace

void RegisterAnimationTypes() {
  // Repeated calls register nothing twice, and a thread that calls during the first run waits
  // until the registration is complete.
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace engine
