/*
 * Teaches the engine's registries to build the two particle components and to fill their settings
 * from serialized data. RegisterParticleTypes runs RegisterAll once, and that builds for each
 * module of ParticleSystem a table from setting name to a Key, a closure that reads one value and
 * stores it in the system. When a field is loaded, the closure made by Module walks the serialized
 * map and hands each entry to the Key of that name. A leaf Key stores only after its whole value
 * was read and accepted, so a failure leaves the member as it was and puts the reason in `why`;
 * Module gathers those reasons into one message.
 */
#include "engine/particles/particle_types.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/animation_fields.h"
#include "engine/content/component_fields.h"
#include "engine/particles/particle_system.h"

namespace engine {

namespace {

using PS = ParticleSystem;
using Key = std::function<bool(PS&, const SerializedValue&, const FieldContext&, std::string*)>;
using KeyTable = std::vector<std::pair<std::string, Key>>;

// A plain value of a module: `get` picks the member from the system.
template <class V, class Get>
Key Value(Get get) {
  // `get` is captured by copy because the Key outlives this call inside a table. The value is read
  // into a local first, so a failed read never leaves a half-written member.
  return [get](PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    V value{};
    if (!field_io::Read(v, ctx, &value, why)) return false;
    get(ps) = std::move(value);
    return true;
  };
}

// First and Last are both inclusive, and the check is a plain range, so the enumerators must run
// without gaps; adding one at the end means raising Last where the setting is registered. With 0
// to 2, a 2 is stored and a 3 is refused.
template <class E, int64_t First, int64_t Last, class Get>
Key EnumValue(Get get) {
  return [get](PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    int64_t i = 0;
    if (!field_io::Read(v, ctx, &i, why)) return false;
    // Compared while still 64 bits wide, before the cast, so a huge number is refused instead of
    // being cut down to one that looks valid.
    if (i < First || i > Last) {
      *why = std::to_string(i) + " is not a value of the enumeration (" + std::to_string(First) + " to " +
             std::to_string(Last) + ")";
      return false;
    }
    get(ps) = static_cast<E>(i);
    return true;
  };
}

// An integer kept in [lo, hi].
template <class Get>
Key RangedInt(Get get, int64_t lo, int64_t hi) {
  // A number out of range is refused, not clamped: 0 for numTilesX fails and the former count
  // stays. Reading as int64_t lets the same code serve int members and the uint32_t seed, whose
  // upper bound an int could not hold. The final cast takes its type from what `get` returns and
  // is not checked, so lo and hi must themselves fit that type.
  return [get, lo, hi](PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    int64_t i = 0;
    if (!field_io::Read(v, ctx, &i, why)) return false;
    if (i < lo || i > hi) {
      *why = std::to_string(i) + " is outside " + std::to_string(lo) + " to " + std::to_string(hi);
      return false;
    }
    get(ps) = static_cast<std::remove_reference_t<decltype(get(ps))>>(i);
    return true;
  };
}

// Takes a lone number as a constant or a two-element list as a range. The order of the pair is not
// checked: [3, 1] is stored with min 3 and max 1, which MinMaxCurve::Draws counts as taking
// nothing from the stream.
bool ReadMinMax(const SerializedValue& v, const FieldContext& ctx, MinMaxCurve* out, std::string* why) {
  if (v.kind() == SerializedValue::Kind::List) {
    const auto& l = v.AsList();
    float lo = 0, hi = 0;
    if (l.size() != 2) return field_io::WrongKind(v, "number or [min, max]", why);
    // Both ends are read before `out` is touched, and the first failure stops the reading, so
    // `why` speaks of that one.
    if (!field_io::Read(l[0], ctx, &lo, why) || !field_io::Read(l[1], ctx, &hi, why)) return false;
    *out = MinMaxCurve(lo, hi);
    return true;
  }
  float c = 0;
  if (!field_io::Read(v, ctx, &c, why)) return false;
  *out = MinMaxCurve(c);
  return true;
}

// Passes the member's own address with no local in between, which is sound because ReadMinMax
// writes to it only on success.
template <class Get>
Key MinMax(Get get) {
  return [get](PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
    return ReadMinMax(v, ctx, &get(ps), why);
  };
}

// Only a list of exactly two elements is a blend; a list of another length goes whole to the Color
// reader below, which accepts or refuses it. The signature is that of Key, so the function stands
// in the table directly.
bool ReadStartColor(PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  if (v.kind() == SerializedValue::Kind::List && v.AsList().size() == 2) {
    Color a, b;
    if (!field_io::Read(v.AsList()[0], ctx, &a, why) || !field_io::Read(v.AsList()[1], ctx, &b, why)) return false;
    ps.main.startColor = MinMaxGradient(a, b);
    return true;
  }
  Color c;
  if (!field_io::Read(v, ctx, &c, why)) return false;
  ps.main.startColor = MinMaxGradient(c);
  return true;
}

// Builds the new list aside and moves it in at the end, so one bad burst keeps all the old ones,
// while an empty list removes them. Bursts may come in any time order, since EmitDue searches for
// the earliest one due, and a negative time is accepted and treated there as a birth at 0.
bool ReadBursts(PS& ps, const SerializedValue& v, const FieldContext& ctx, std::string* why) {
  if (v.kind() != SerializedValue::Kind::List) return field_io::WrongKind(v, "list of bursts", why);
  std::vector<ParticleBurst> bursts;
  for (const SerializedValue& b : v.AsList()) {
    ParticleBurst burst;
    // Find is called only on a map; a burst of another kind leaves both pointers null and so fails
    // with the same message as a missing key.
    const SerializedValue* t = b.kind() == SerializedValue::Kind::Map ? b.Find("time") : nullptr;
    const SerializedValue* c = b.kind() == SerializedValue::Kind::Map ? b.Find("count") : nullptr;
    if (!t || !c) return field_io::WrongKind(b, "burst {\"time\", \"count\"}", why);
    if (!field_io::Read(*t, ctx, &burst.time, why) || !field_io::Read(*c, ctx, &burst.count, why)) return false;
    // A count of 0 passes and gives no births; one above maxParticles passes too and is clamped
    // when the burst fires.
    if (burst.count < 0) {
      *why = "a burst of " + std::to_string(burst.count) + " particles";
      return false;
    }
    bursts.push_back(burst);
  }
  ps.emission.bursts = std::move(bursts);
  return true;
}

// One module's map: every key it knows is applied; an unknown or bad one fails the field (logged by the
// caller) after the others were applied.
Key Module(const char* name, KeyTable table) {
  // The closure owns the table but keeps `name` as a bare pointer, so the name must outlive the
  // registration, as the string literals in RegisterAll do.
  return [name, table = std::move(table)](PS& ps, const SerializedValue& v, const FieldContext& ctx,
                                          std::string* why) {
    if (v.kind() != SerializedValue::Kind::Map) return field_io::WrongKind(v, "map of module settings", why);
    std::string problems;
    for (const auto& entry : v.AsMap()) {
      const std::string& key = entry.first;
      const SerializedValue& value = entry.second;
      auto it = std::find_if(table.begin(), table.end(), [&key](const auto& e) { return e.first == key; });
      // Fresh for each entry, so one setting's reason cannot show up under another.
      std::string one;
      if (it == table.end())
        one = "unknown setting";
      else if (it->second(ps, value, ctx, &one))
        continue;
      // Two bad entries give, for example, "main.maxParticles: -1 is outside 0 to 1048576;
      // main.foo: unknown setting".
      problems += (problems.empty() ? "" : "; ") + std::string(name) + "." + key + ": " + one;
    }
    if (problems.empty()) return true;
    *why = problems;
    return false;
  };
}

// The names in these tables are the keys the serialized maps must use. Float settings have no
// range check here because the simulation bounds them on use: a duration of 0 is stored as it is
// and runs as 0.05 s. maxParticles has the bounds of SetMaxParticles but is written straight to
// the field, so particles already held are not trimmed.
void RegisterAll() {
  ComponentRegistry::Register<PS>("ParticleSystem");
  ComponentFields::Register<PS>("ParticleSystem")
      .Custom("main",
              Module("main",
                     {{"duration", Value<float>([](PS& p) -> float& { return p.main.duration; })},
                      {"loop", Value<bool>([](PS& p) -> bool& { return p.main.loop; })},
                      {"startLifetime", MinMax([](PS& p) -> MinMaxCurve& { return p.main.startLifetime; })},
                      {"startSpeed", MinMax([](PS& p) -> MinMaxCurve& { return p.main.startSpeed; })},
                      {"startSize", MinMax([](PS& p) -> MinMaxCurve& { return p.main.startSize; })},
                      {"startRotation", MinMax([](PS& p) -> MinMaxCurve& { return p.main.startRotation; })},
                      {"startColor", ReadStartColor},
                      {"maxParticles", RangedInt([](PS& p) -> int& { return p.main.maxParticles; }, 0,
                                                 PS::kMaxParticles)},
                      {"simulationSpace",
                       EnumValue<ParticleSystemSimulationSpace, 0, 1>(
                           [](PS& p) -> ParticleSystemSimulationSpace& { return p.main.simulationSpace; })},
                      {"scalingMode", EnumValue<ParticleSystemScalingMode, 0, 2>(
                                          [](PS& p) -> ParticleSystemScalingMode& { return p.main.scalingMode; })},
                      {"useUnscaledTime", Value<bool>([](PS& p) -> bool& { return p.main.useUnscaledTime; })},
                      {"simulationSpeed", Value<float>([](PS& p) -> float& { return p.main.simulationSpeed; })},
                      {"playOnAwake", Value<bool>([](PS& p) -> bool& { return p.main.playOnAwake; })},
                      {"useAutoRandomSeed", Value<bool>([](PS& p) -> bool& { return p.main.useAutoRandomSeed; })},
                      {"randomSeed", RangedInt([](PS& p) -> uint32_t& { return p.main.randomSeed; }, 0,
                                               int64_t(UINT32_MAX))}}))
      .Custom("emission",
              Module("emission",
                     {{"enabled", Value<bool>([](PS& p) -> bool& { return p.emission.enabled; })},
                      {"rateOverTime", Value<float>([](PS& p) -> float& { return p.emission.rateOverTime; })},
                      {"bursts", ReadBursts}}))
      .Custom("sizeOverLifetime",
              Module("sizeOverLifetime",
                     {{"enabled", Value<bool>([](PS& p) -> bool& { return p.sizeOverLifetime.enabled; })},
                      {"size", Value<AnimationCurve>([](PS& p) -> AnimationCurve& { return p.sizeOverLifetime.size; })},
                      {"sizeMultiplier",
                       Value<float>([](PS& p) -> float& { return p.sizeOverLifetime.sizeMultiplier; })}}))
      .Custom("colorOverLifetime",
              Module("colorOverLifetime",
                     {{"enabled", Value<bool>([](PS& p) -> bool& { return p.colorOverLifetime.enabled; })},
                      {"color", Value<Gradient>([](PS& p) -> Gradient& { return p.colorOverLifetime.color; })}}))
      .Custom("textureSheetAnimation",
              Module("textureSheetAnimation",
                     {{"enabled", Value<bool>([](PS& p) -> bool& { return p.textureSheetAnimation.enabled; })},
                      {"numTilesX", RangedInt([](PS& p) -> int& { return p.textureSheetAnimation.numTilesX; }, 1, 1 << 16)},
                      {"numTilesY", RangedInt([](PS& p) -> int& { return p.textureSheetAnimation.numTilesY; }, 1, 1 << 16)},
                      {"animation", EnumValue<ParticleSystemAnimationType, 0, 1>(
                                        [](PS& p) -> ParticleSystemAnimationType& { return p.textureSheetAnimation.animation; })},
                      {"rowIndex", RangedInt([](PS& p) -> int& { return p.textureSheetAnimation.rowIndex; }, 0, 1 << 16)},
                      {"frameOverTime", Value<AnimationCurve>(
                                            [](PS& p) -> AnimationCurve& { return p.textureSheetAnimation.frameOverTime; })},
                      {"cycleCount", RangedInt([](PS& p) -> int& { return p.textureSheetAnimation.cycleCount; }, 0, 1 << 16)}}))
      .Custom("noise", Module("noise", {{"enabled", Value<bool>([](PS& p) -> bool& { return p.noise.enabled; })}}));

  using PSR = ParticleSystemRenderer;
  // The renderer's members are private, so its fields go through the public setters instead of
  // references. The bounds 0 and 4 are the first and last values of ParticleSystemRenderMode and
  // must follow that enumeration.
  ComponentRegistry::Register<PSR>("ParticleSystemRenderer");
  ComponentFields::Register<PSR>("ParticleSystemRenderer")
      .Custom("renderMode", field_io::EnumSetter<PSR, ParticleSystemRenderMode, &PSR::SetRenderMode, 0, 4>())
      .Custom("trailMaterial", field_io::Setter<PSR, std::shared_ptr<Material>, &PSR::SetTrailMaterial>())
      .Inherit("Renderer");
}

}  // namespace

// May be called repeatedly and from several threads: one call registers, and the others return
// only once that has finished.
void RegisterParticleTypes() {
  static std::once_flag once;
  std::call_once(once, RegisterAll);
}

}  // namespace engine
