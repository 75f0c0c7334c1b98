/*
 * Turns the JSON source of a playable animator into an encoded payload, and that payload back into
 * an AssetPlayableAnimator. Build runs the source through the checks in Source, which fill a
 * SerializedValue section by section, and stops at the first failure. Load is more lenient: a
 * missing or mistyped field falls back to a default, though a numeric parameter type outside the
 * known values is refused. Both sides use the same key strings, so a renamed key must change in
 * both. RegisterAssetType hands the pair to the registry.
 */
#include "units/asset_playable_animator.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/animation/animation_clip.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/content_json.h"

namespace PlayableAnimation {
namespace {

using J = nlohmann::ordered_json;
using engine::AssetBuildContext;
using engine::AssetLoadContext;
using engine::SerializedValue;
using K = SerializedValue::Kind;

// The payload stores these numbers, and Load checks and casts them itself, so a new parameter type
// has to be added there too.
const std::vector<std::pair<const char*, int>> kParameterTypes = {{"Int", 0}, {"Float", 1}, {"Bool", 2}};
const std::vector<std::pair<const char*, int>> kBlendTypes = {{"Simple1D", 0}, {"Simple2D", 1}};

// The source's checks: each returns false with ctx.error naming `where` and the key.
struct Source {
  AssetBuildContext& ctx;

  bool Fail(const std::string& where, const std::string& why) { return ctx.Fail(where + ": " + why); }

  // A missing or null key stores an empty text, so the key is present in the output after every
  // success. The comma expression sets the value, then returns true.
  bool Text(const J& j, const char* key, const std::string& where, SerializedValue* out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out->Set(key, std::string()), true;
    if (!it->is_string()) return Fail(where, std::string(key) + " must be a text");
    out->Set(key, it->get<std::string>());
    return true;
  }
  // A finite number that fits a float.
  bool Float(const J& j, const char* key, double def, const std::string& where, SerializedValue* out) {
    // Unlike in Text, an explicit null is refused; only a missing key takes the default.
    auto it = j.find(key);
    double v = def;
    if (it != j.end()) {
      if (!it->is_number()) return Fail(where, std::string(key) + " must be a number");
      v = it->get<double>();
      // 1e39 is finite as a double but past FLT_MAX, so it fails here instead of overflowing when
      // Load narrows it to float.
      if (!std::isfinite(v) || std::fabs(v) > FLT_MAX) return Fail(where, std::string(key) + " is out of range for a float");
    }
    out->Set(key, v);
    return true;
  }
  bool Enum(const J& j, const char* key, const std::vector<std::pair<const char*, int>>& names, int def,
            const std::string& where, SerializedValue* out) {
    int64_t v = def;
    if (j.contains(key)) {
      if (!engine::json_source::Enum(j, key, names, &v, ctx)) return Fail(where, ctx.error);
      // A type given as a number is held to the table too, so 7 is refused.
      bool known = false;
      for (const auto& [n, value] : names) known |= value == v;
      if (!known) return Fail(where, std::string(key) + " " + std::to_string(v) + " is not one of its values");
    }
    out->Set(key, v);
    return true;
  }
  // Missing and null both store an empty value, which Load reads as no asset. The kind test keeps
  // values that convert to something else out of a reference field.
  bool Ref(const J& j, const char* key, const std::string& where, SerializedValue* out) {
    auto it = j.find(key);
    if (it == j.end() || it->is_null()) return out->Set(key, SerializedValue()), true;
    SerializedValue ref;
    if (!ctx.ValueFromJson(*it, &ref)) return Fail(where, ctx.error);
    if (ref.kind() != K::AssetRef) return Fail(where, std::string(key) + " must be an {\"$asset\": ...} or null");
    out->Set(key, ref);
    return true;
  }
  // Hands back a pointer into j, so j must outlive it. A missing or null key succeeds with a null
  // pointer, which callers test before looping. The reset matters in Build, where one list
  // variable serves several sections and would otherwise still point at the previous one.
  bool Array(const J& j, const char* key, const std::string& where, const J** out) {
    auto it = j.find(key);
    *out = nullptr;
    if (it == j.end() || it->is_null()) return true;
    if (!it->is_array()) return Fail(where, std::string(key) + " must be an array");
    *out = &*it;
    return true;
  }

  bool Motion(const J& m, const std::string& where, SerializedValue* out) {
    if (!m.is_object()) return Fail(where, "a motion is a JSON object");
    if (!Text(m, "state_name", where, out) || !Ref(m, "clip", where, out) || !Float(m, "threshold", 0, where, out))
      return false;
    std::vector<float> pos = {0, 0};
    if (auto it = m.find("pos"); it != m.end()) {
      pos.clear();
      // The checks run left to right, so pos[0] and pos[1] are read only after Numbers has
      // succeeded.
      if (!engine::json_source::Numbers(*it, 2, 2, &pos) || !std::isfinite(pos[0]) || !std::isfinite(pos[1]))
        return Fail(where, "pos must be two finite numbers");
    }
    out->Set("pos", SerializedValue::FromVector(K::Vector2, {pos[0], pos[1], 0, 0}));
    return Float(m, "speed", 1, where, out);
  }
  // Serves the top level and each blend tree. The index joins the error's place, as in "blend tree
  // 1 motion 0", counted from 0.
  bool Motions(const J& j, const std::string& where, SerializedValue* out) {
    const J* list = nullptr;
    if (!Array(j, "motions", where, &list)) return false;
    SerializedValue::List motions;
    if (list)
      for (size_t i = 0; i < list->size(); ++i) {
        SerializedValue m;
        if (!Motion((*list)[i], where + " motion " + std::to_string(i), &m)) return false;
        motions.push_back(std::move(m));
      }
    out->Set("motions", SerializedValue::FromList(std::move(motions)));
    return true;
  }
};

bool Build(AssetBuildContext& ctx) {
  J j;
  if (!ctx.ReadSourceJson(&j)) return false;
  if (!j.is_object()) return ctx.Fail("a playable animator source is a JSON object");
  Source src{ctx};
  SerializedValue out;
  if (!src.Text(j, "asset_name", "asset", &out) || !src.Text(j, "defalut_state_name", "asset", &out)) return false;
  const J* list = nullptr;
  if (!src.Array(j, "avatar_masks", "asset", &list)) return false;
  SerializedValue::List masks;
  if (list)
    for (size_t i = 0; i < list->size(); ++i) {
      SerializedValue holder;
      // Ref looks a value up by key, so each array element is wrapped in a one-key object. A null
      // mask stays in the list as an empty entry, since its position decides which layer it
      // belongs to.
      J entry = J::object();
      entry["mask"] = (*list)[i];
      if (!src.Ref(entry, "mask", "avatar mask " + std::to_string(i), &holder)) return false;
      masks.push_back(*holder.Find("mask"));
    }
  out.Set("avatar_masks", SerializedValue::FromList(std::move(masks)));

  if (!src.Array(j, "parameters", "asset", &list)) return false;
  SerializedValue::List params;
  if (list)
    for (size_t i = 0; i < list->size(); ++i) {
      const J& p = (*list)[i];
      const std::string where = "parameter " + std::to_string(i);
      // Text would accept a missing name as empty, so the name is required here first. The
      // contains test must precede the indexing, because indexing a const JSON object with an
      // absent key is undefined.
      if (!p.is_object() || !p.contains("name") || !p["name"].is_string()) return ctx.Fail(where + ": needs a name");
      SerializedValue pv;
      if (!src.Enum(p, "type", kParameterTypes, 0, where, &pv) || !src.Text(p, "name", where, &pv) ||
          !src.Float(p, "float_value", 0, where, &pv))
        return false;
      int64_t iv = 0;
      if (auto it = p.find("int_value"); it != p.end()) {
        // This goes by the JSON type, so 3.0 is refused as well as 3.5.
        if (!it->is_number_integer()) return ctx.Fail(where + ": int_value must be an integer");
        iv = it->get<int64_t>();
        // 2147483648 still fits the 64-bit iv, so it is caught here before Load narrows it to int.
        if (iv < INT32_MIN || iv > INT32_MAX) return ctx.Fail(where + ": int_value is out of range for an integer");
      }
      pv.Set("int_value", iv);
      bool bv = false;
      if (auto it = p.find("bool_value"); it != p.end()) {
        if (!it->is_boolean()) return ctx.Fail(where + ": bool_value must be true or false");
        bv = it->get<bool>();
      }
      pv.Set("bool_value", bv);
      params.push_back(std::move(pv));
    }
  out.Set("parameters", SerializedValue::FromList(std::move(params)));

  SerializedValue motions;
  if (!src.Motions(j, "asset", &motions)) return false;
  out.Set("motions", *motions.Find("motions"));

  if (!src.Array(j, "blend_trees", "asset", &list)) return false;
  SerializedValue::List trees;
  if (list)
    for (size_t i = 0; i < list->size(); ++i) {
      const J& t = (*list)[i];
      const std::string where = "blend tree " + std::to_string(i);
      if (!t.is_object()) return ctx.Fail(where + ": a blend tree is a JSON object");
      SerializedValue tv;
      if (!src.Text(t, "state_name", where, &tv) || !src.Enum(t, "blend_type", kBlendTypes, 0, where, &tv) ||
          !src.Text(t, "parameter", where, &tv) || !src.Text(t, "parameter_y", where, &tv) ||
          !src.Motions(t, where, &tv))
        return false;
      trees.push_back(std::move(tv));
    }
  out.Set("blend_trees", SerializedValue::FromList(std::move(trees)));
  // Reached only when every section has passed, so a refused source gets no partial payload from
  // here.
  ctx.payload = out.Encode();
  return true;
}

std::string TextOf(const SerializedValue& v, const char* key) {
  const SerializedValue* x = v.Find(key);
  return x && x->kind() == K::String ? x->AsString() : std::string();
}
// Anything but a finite number gives def, so the callers' casts do not meet NaN or infinity.
double NumberOf(const SerializedValue& v, const char* key, double def) {
  const SerializedValue* x = v.Find(key);
  return x && x->is_number() && std::isfinite(x->AsDouble()) ? x->AsDouble() : def;
}

// An entry with bad fields still yields a motion, with defaults and perhaps no clip, so positions
// in the result match the payload's list.
std::vector<PlayableMotion> LoadMotions(const SerializedValue& v, AssetLoadContext& ctx) {
  std::vector<PlayableMotion> out;
  const SerializedValue* list = v.Find("motions");
  if (!list || list->kind() != K::List) return out;
  for (const auto& m : list->AsList()) {
    PlayableMotion motion;
    motion.state_name = TextOf(m, "state_name");
    if (const SerializedValue* c = m.Find("clip"); c && c->kind() == K::AssetRef)
      motion.clip = ctx.ResolveAsset<engine::AnimationClip>(c->AsAssetRef());
    motion.threshold = float(NumberOf(m, "threshold", 0));
    if (const SerializedValue* p = m.Find("pos"); p && p->kind() == K::Vector2) {
      const auto xy = p->AsVector();
      motion.pos = engine::Vector2(xy[0], xy[1]);
    }
    motion.speed = float(NumberOf(m, "speed", 1));
    out.push_back(std::move(motion));
  }
  return out;
}

std::shared_ptr<engine::Object> Load(AssetLoadContext& ctx) {
  SerializedValue v;
  if (!ctx.DecodeValue(&v)) return nullptr;
  auto a = std::make_shared<AssetPlayableAnimator>();
  a->SetName(ctx.name);
  a->asset_name = TextOf(v, "asset_name");
  a->defalut_state_name = TextOf(v, "defalut_state_name");
  if (const SerializedValue* masks = v.Find("avatar_masks"); masks && masks->kind() == K::List)
    for (const auto& m : masks->AsList())
      a->avatar_masks.push_back(m.kind() == K::AssetRef ? ctx.ResolveAsset<engine::AvatarMask>(m.AsAssetRef())
                                                        : nullptr);
  if (const SerializedValue* params = v.Find("parameters"); params && params->kind() == K::List)
    for (const auto& p : params->AsList()) {
      PlayableParameter par;
      const double type = NumberOf(p, "type", 0);
      // Compared as a double before the cast, so 1.5 is refused rather than truncated to 1.
      if (type != 0 && type != 1 && type != 2) {
        ctx.error = "playable animator \"" + ctx.name + "\": parameter type " + std::to_string(type) + " is unknown";
        return nullptr;
      }
      par.type = static_cast<PlayableParameterType>(int(type));
      par.name = TextOf(p, "name");
      const double iv = NumberOf(p, "int_value", 0);
      // An out-of-range value becomes 0, not the nearest limit. The test comes first because
      // converting such a double to int is undefined.
      par.int_value = iv >= INT32_MIN && iv <= INT32_MAX ? int(iv) : 0;
      const double fv = NumberOf(p, "float_value", 0);
      par.float_value = std::fabs(fv) <= FLT_MAX ? float(fv) : 0.0f;
      const SerializedValue* bv = p.Find("bool_value");
      par.bool_value = bv && bv->kind() == K::Bool && bv->AsBool();
      a->parameters.push_back(std::move(par));
    }
  a->motions = LoadMotions(v, ctx);
  if (const SerializedValue* trees = v.Find("blend_trees"); trees && trees->kind() == K::List)
    for (const auto& t : trees->AsList()) {
      // Held by shared pointer, so a copied asset shares its trees, and sorting one through either
      // copy shows in both.
      auto tree = std::make_shared<PlayableBlendTree>();
      tree->state_name = TextOf(t, "state_name");
      // Unlike a parameter type, an unknown blend type is not refused: 5 loads as Simple1D.
      tree->blend_type = NumberOf(t, "blend_type", 0) == 1 ? BlendTreeType::Simple2D : BlendTreeType::Simple1D;
      tree->parameter = TextOf(t, "parameter");
      tree->parameter_y = TextOf(t, "parameter_y");
      tree->motions = LoadMotions(t, ctx);
      a->blend_trees.push_back(std::move(tree));
    }
  return a;
}

}  // namespace

// Load and Build are local to this file, so the engine reaches them only through this
// registration.
void AssetPlayableAnimator::RegisterAssetType() {
  engine::AssetTypeRegistry::Register<AssetPlayableAnimator>("AssetPlayableAnimator", Load, Build);
}

}  // namespace PlayableAnimation
