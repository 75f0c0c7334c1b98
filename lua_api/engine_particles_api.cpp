// The particle system for the scripts (engine/particles/particle_system.h says what each call does).
// The main module's and the emission's settings are properties of the system itself
// (ps.simulationSpeed = 2, ps.rateOverTime = 5): a module table handed out by value would drop writes.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "engine/particles/particle_system.h"
#include "lua_api/lua_api.h"

namespace lua_api {

// Binds the particle types to L through chained builder calls: the stop enum and the Particle
// value first, then the system whose methods take and return them, then the renderer. Each
// withChildren argument is an OptBool, so one left out can be told from an explicit false;
// value_or(true) turns only the missing one into true.
void RegisterEngineParticles(lua_State* L) {
  using engine::ParticleSystem;
  using engine::ParticleSystemRenderer;
  using engine::ParticleSystemStopBehavior;
  namespace lua = engine::lua;
  using OptBool = std::optional<bool>;

  // Stop takes its behaviour as a plain number and checks it against 0 and 1 itself, so a further
  // enumerator needs both a Value entry here and a wider bound there.
  lua::Enum<ParticleSystemStopBehavior>(L, "ParticleSystemStopBehavior")
      .Value("StopEmittingAndClear", ParticleSystemStopBehavior::StopEmittingAndClear)
      .Value("StopEmitting", ParticleSystemStopBehavior::StopEmitting)
      .Closed();

  // A particle crosses by value: change a copy, then hand the list back with SetParticles.
  using engine::Particle;
  // Scripts can build particles from nothing as well as edit copies, hence the empty constructor.
  // Each setter writes its one field and adjusts no other: raising remainingLifetime leaves
  // startLifetime as it was.
  lua::Class<Particle>(L, "Particle")
      .Constructor<>()
      .Property("position", [](Particle& p) { return p.position; }, [](Particle& p, engine::Vector3 v) { p.position = v; })
      .Property("velocity", [](Particle& p) { return p.velocity; }, [](Particle& p, engine::Vector3 v) { p.velocity = v; })
      .Property("startLifetime", [](Particle& p) { return p.startLifetime; },
                [](Particle& p, float v) { p.startLifetime = v; })
      .Property("remainingLifetime", [](Particle& p) { return p.remainingLifetime; },
                [](Particle& p, float v) { p.remainingLifetime = v; })
      .Property("startSize", [](Particle& p) { return p.startSize; }, [](Particle& p, float v) { p.startSize = v; })
      .Property("startColor", [](Particle& p) { return p.startColor; },
                [](Particle& p, engine::Color v) { p.startColor = v; })
      .Property("rotation", [](Particle& p) { return p.rotation; }, [](Particle& p, float v) { p.rotation = v; });

  // The state properties (isPlaying to particleCount) have no setter, so scripts change them only
  // through calls such as Play, Stop or Simulate. Most settings write straight into main, emission
  // or noise; maxParticles is the exception and must go through SetMaxParticles.
  lua::Class<ParticleSystem, engine::Component>(L, "ParticleSystem")
      .Method("GetParticles", [](ParticleSystem& ps) { return ps.particles(); })
      .Method("SetParticles", [](ParticleSystem& ps, std::vector<Particle> list) {
        // The list belongs to this lambda and dies when it returns, so SetParticles must not keep
        // the pointer. An empty list passes a count of 0, and data() may then be null.
        ps.SetParticles(list.data(), int(list.size()));
      })
      .Args("particles", "replaces the live particles")
      .Method("Play", [](ParticleSystem& ps, OptBool children) { ps.Play(children.value_or(true)); })
      .Args("withChildren", "child systems too unless false")
      .Method("Stop",
              [](ParticleSystem& ps, OptBool children, std::optional<int> behavior) {
                // Held as an int, not as the enum, so that a bad number from the script can still
                // be checked and quoted in the error.
                int b = behavior.value_or(int(ParticleSystemStopBehavior::StopEmitting));
                // Must come before the cast below, which would turn 2 into an enum value that has
                // no enumerator.
                if (b < 0 || b > 1)
                  throw lua::ScriptError("ParticleSystem.Stop: " + std::to_string(b) + " is not a stop behaviour (0 or 1)");
                ps.Stop(children.value_or(true), ParticleSystemStopBehavior(b));
              })
      .Args("withChildren, stopBehavior", "1 (default) stops emitting, the live particles going on; 0 also clears them at once")
      .Method("Pause", [](ParticleSystem& ps, OptBool children) { ps.Pause(children.value_or(true)); })
      .Args("withChildren")
      .Method("Clear", [](ParticleSystem& ps, OptBool children) { ps.Clear(children.value_or(true)); })
      .Args("withChildren", "removes every particle")
      .Method("Restart", [](ParticleSystem& ps, OptBool children) { ps.Restart(children.value_or(true)); })
      .Args("withChildren")
      .Method("Simulate",
              [](ParticleSystem& ps, float t, OptBool children, OptBool restart, OptBool fixedStep) {
                // With the defaults each call starts over: Simulate(1) twice ends at 1 second, not
                // 2. To step onwards a script passes restart as false, as in Simulate(1, true,
                // false).
                ps.Simulate(t, children.value_or(true), restart.value_or(true), fixedStep.value_or(true));
              })
      .Args("t, withChildren, restart, fixedTimeStep", "moves the system t seconds on (from the start unless restart is false)")
      .Method("IsAlive", [](ParticleSystem& ps, OptBool children) { return ps.IsAlive(children.value_or(true)); })
      .Args("withChildren", "whether it emits or still has particles")
      .Property("isPlaying", &ParticleSystem::isPlaying)
      .Property("isPaused", &ParticleSystem::isPaused)
      .Property("isStopped", &ParticleSystem::isStopped)
      .Property("isEmitting", &ParticleSystem::isEmitting)
      .Property("time", &ParticleSystem::time)
      .Property("particleCount", &ParticleSystem::particleCount)
      .Property("duration", [](ParticleSystem& ps) { return ps.main.duration; },
                [](ParticleSystem& ps, float v) {
                  // A cycle of no definite length has no end for the emission to wait for.
                  if (!std::isfinite(v)) throw lua::ScriptError("ParticleSystem.duration: the value is not a finite number");
                  // Reached only by finite values; a refused one leaves the earlier duration in
                  // place.
                  ps.main.duration = v;
                })
      .Property("loop", [](ParticleSystem& ps) { return ps.main.loop; },
                [](ParticleSystem& ps, bool v) { ps.main.loop = v; })
      .Property("maxParticles", [](ParticleSystem& ps) { return ps.main.maxParticles; },
                [](ParticleSystem& ps, int v) { ps.SetMaxParticles(v); })
      .Property("simulationSpeed", [](ParticleSystem& ps) { return ps.main.simulationSpeed; },
                [](ParticleSystem& ps, float v) { ps.main.simulationSpeed = v; })
      .Property("useUnscaledTime", [](ParticleSystem& ps) { return ps.main.useUnscaledTime; },
                [](ParticleSystem& ps, bool v) { ps.main.useUnscaledTime = v; })
      .Property("playOnAwake", [](ParticleSystem& ps) { return ps.main.playOnAwake; },
                [](ParticleSystem& ps, bool v) { ps.main.playOnAwake = v; })
      .Property("emissionEnabled", [](ParticleSystem& ps) { return ps.emission.enabled; },
                [](ParticleSystem& ps, bool v) { ps.emission.enabled = v; })
      .Property("rateOverTime", [](ParticleSystem& ps) { return ps.emission.rateOverTime; },
                [](ParticleSystem& ps, float v) { ps.emission.rateOverTime = v; })
      .Property("noiseEnabled", [](ParticleSystem& ps) { return ps.noise.enabled; },
                [](ParticleSystem& ps, bool v) { ps.noise.enabled = v; });

  // The material arrives as a shared_ptr by value, and the move hands that reference on to
  // SetTrailMaterial without another count change.
  lua::Class<ParticleSystemRenderer, engine::Renderer>(L, "ParticleSystemRenderer")
      .Property("trailMaterial", &ParticleSystemRenderer::trailMaterial,
                [](ParticleSystemRenderer& r, std::shared_ptr<engine::Material> m) { r.SetTrailMaterial(std::move(m)); });
}

}  // namespace lua_api
