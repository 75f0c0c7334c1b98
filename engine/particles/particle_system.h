// ParticleSystem: a headless, deterministic particle emitter. Nothing is drawn; the live particles are
// data that the framework reads, changes and turns into geometry (an interface graphic, a wrap-around box).
//
//   auto* ps = go->AddComponent<ParticleSystem>();        // plays on awake (main.playOnAwake)
//   ps->main.startSpeed = 2;  ps->emission.rateOverTime = 10;
//   ps->Simulate(1.0f, true, true, true);   // restart and run 1 s in fixed steps, then paused
//   ps->Play();                              // plays on from there
//   std::vector<Particle> buf(ps->main.maxParticles);
//   int n = ps->GetParticles(buf.data(), int(buf.size()));  ps->SetParticles(buf.data(), n);
//
// Emission. Particles leave the emitter at its origin, moving along its forward axis (+Z) at start speed:
// stored in the object's local space (space Local) or in world space (space World). The k-th particle
// of a cycle (k = 1, 2, ...) is born at cycle time k / rateOverTime, a burst at its time; a particle born
// inside a step is aged by the part of the step after its birth, so the result of a run does not depend
// on how it is cut into steps (a particle born at b is at velocity x (t - b) at time t). A cycle lasts
// main.duration, at least 0.05 s (a NaN counts as 0.05 s); a looping system starts the next one, a one-shot
// one stops emitting at its end.
// At most main.maxParticles live at once: a particle due while the system is full is not born.
// Start values (lifetime, speed, size, rotation, colour) are drawn, in that order, from the system's own
// seeded stream: main.randomSeed, or when main.useAutoRandomSeed a seed taken from Random::Shared() at
// each fresh start. Same seed, same settings, same steps: the same particles.
//
// Ageing. Each step of dt: every live particle moves by velocity x dt and loses dt of remaining
// lifetime; one with none left is removed (the others keep their order: the list is in birth order).
// Size and colour over lifetime are evaluated at the particle's life fraction 1 - remaining / start
// lifetime (GetCurrentSize, GetCurrentColor). scalingMode is a designer value for the readers of the
// particles; the simulation applies no scale.
//
// Time. Every frame (engine Animation phase) each playing system on an active object advances by the
// frame's scaled time step, or the unscaled one when main.useUnscaledTime, times main.simulationSpeed.
// Simulate steps by `t` in Time::fixedDeltaTime pieces when fixedTimeStep (the rest as a last, shorter
// step), else in one step; it also scales by simulationSpeed. Its work does not grow with `t`: only births
// of its last stretch can be alive at its end (the longest start lifetime, with a margin for the float
// countdown of remaining lifetimes), so the steps before that stretch advance the cycle, the bursts and the
// seeded stream (Random::Skip, by the draws the skipped births would have made) and age only the particles
// the system already had; their births are never made. The result is the step-by-step one, particle for
// particle, whenever the cap cannot bind (maxParticles at least the particles held plus the most births any
// stretch of that length can have). When it can, which births the cap lets through depends on the whole
// run, so the full run is made while its work (steps x maxParticles) stays under kMaxSimulateWork; past that
// the steps before the last four such stretches are skipped all the same, the system filling up again in
// them, and the particles are those of a full system of that age rather than the step-by-step ones.
//
// States: stopped, playing, paused; emitting is separate. Play resumes a paused system that emits and
// starts any other afresh (cycle time 0, particles kept, a new seed, emitting); Stop ends emission (StopEmitting: live
// particles go on until they die, then the system is stopped; StopEmittingAndClear: at once); Pause
// freezes; Simulate leaves the system paused, emitting as it was, except that restart starts it afresh
// (cleared, cycle time 0, emitting). The withChildren forms also apply to the particle systems of every
// descendant object, inactive ones included. IsAlive: emitting, or holding particles.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/animation/gradient.h"
#include "engine/core/component.h"
#include "engine/math/color.h"
#include "engine/math/random.h"
#include "engine/math/vector3.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"

namespace engine {

class ParticleSystem;

enum class ParticleSystemSimulationSpace { Local = 0, World = 1 };
enum class ParticleSystemScalingMode { Hierarchy = 0, Local = 1, Shape = 2 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };
enum class ParticleSystemAnimationType { WholeSheet = 0, SingleRow = 1 };
enum class ParticleSystemRenderMode { Billboard = 0, Stretch = 1, HorizontalBillboard = 2, VerticalBillboard = 3, Mesh = 4 };

// A start value: a constant (min == max) or uniform between two constants.
struct MinMaxCurve {
  float min = 0, max = 0;
  MinMaxCurve() = default;
  MinMaxCurve(float constant) : min(constant), max(constant) {}  // NOLINT: a number is a constant
  MinMaxCurve(float lo, float hi) : min(lo), max(hi) {}
  float Pick(Random& r) const { return r.Range(min, max); }
  // How many numbers Pick takes from the stream (Range draws only for a true range).
  int Draws() const { return max > min ? 1 : 0; }
};

// A start colour: a constant or a uniform blend between two colours.
struct MinMaxGradient {
  Color min = Color::white, max = Color::white;
  MinMaxGradient() = default;
  MinMaxGradient(Color constant) : min(constant), max(constant) {}  // NOLINT: a colour is a constant
  MinMaxGradient(Color a, Color b) : min(a), max(b) {}
  Color Pick(Random& r) const { return Color::LerpUnclamped(min, max, r.Value()); }
};

struct Particle {
  Vector3 position;
  Vector3 velocity;
  float startLifetime = 1;
  float remainingLifetime = 1;
  float startSize = 1;
  Color startColor = Color::white;
  float rotation = 0;  // degrees
  uint32_t randomSeed = 0;

  // Life fraction 0 at birth, 1 at death (1 - remaining / start lifetime, clamped).
  float NormalizedAge() const;
  float GetCurrentSize(const ParticleSystem& system) const;
  Color GetCurrentColor(const ParticleSystem& system) const;
};

struct ParticleBurst {
  float time = 0;
  int count = 0;
};

class ParticleSystem : public Component {
 public:
  struct MainModule {
    float duration = 5;
    bool loop = true;
    MinMaxCurve startLifetime{5};
    MinMaxCurve startSpeed{5};
    MinMaxCurve startSize{1};
    MinMaxCurve startRotation{0};  // degrees
    MinMaxGradient startColor;
    int maxParticles = 1000;  // SetMaxParticles clamps to [0, kMaxParticles]
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    ParticleSystemScalingMode scalingMode = ParticleSystemScalingMode::Local;
    bool useUnscaledTime = false;
    float simulationSpeed = 1;
    bool playOnAwake = true;
    bool useAutoRandomSeed = true;
    uint32_t randomSeed = 0;
  };
  struct EmissionModule {
    bool enabled = true;
    float rateOverTime = 10;  // particles a second; negative counts as 0
    std::vector<ParticleBurst> bursts;
  };
  struct SizeOverLifetimeModule {
    bool enabled = false;
    AnimationCurve size = AnimationCurve::Linear(0, 1, 1, 1);
    float sizeMultiplier = 1;
  };
  struct ColorOverLifetimeModule {
    bool enabled = false;
    Gradient color;
  };
  struct TextureSheetAnimationModule {
    bool enabled = false;
    int numTilesX = 1, numTilesY = 1;  // at least 1
    ParticleSystemAnimationType animation = ParticleSystemAnimationType::WholeSheet;
    int rowIndex = 0;
    AnimationCurve frameOverTime = AnimationCurve::Linear(0, 0, 1, 1);
    int cycleCount = 1;
  };

  // Only whether noise is on: the simulation applies no noise, as it applies no scale; tools that read
  // bounds switch it off and back like a designer would.
  struct NoiseModule {
    bool enabled = false;
  };

  static constexpr int kMaxParticles = 1 << 20;
  // Particle updates a Simulate whose cap can bind may spend on an exact step-by-step run.
  static constexpr int64_t kMaxSimulateWork = 50000000;

  ParticleSystem() = default;
  ParticleSystem(const ParticleSystem& other);
  ~ParticleSystem() override;

  MainModule main;
  EmissionModule emission;
  SizeOverLifetimeModule sizeOverLifetime;
  ColorOverLifetimeModule colorOverLifetime;
  TextureSheetAnimationModule textureSheetAnimation;
  NoiseModule noise;

  // Clamps to [0, kMaxParticles]; particles above the new limit are removed from the end.
  void SetMaxParticles(int n);

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Stop with clear, then Play.
  void Restart(bool withChildren = true);
  // A negative or non-finite t counts as 0.
  void Simulate(float t, bool withChildren = true, bool restart = true, bool fixedTimeStep = true);
  bool IsAlive(bool withChildren = true) const;

  bool isPlaying() const { return state_ == State::Playing; }
  bool isPaused() const { return state_ == State::Paused; }
  bool isStopped() const { return state_ == State::Stopped; }
  bool isEmitting() const { return emitting_; }
  // Seconds into the current cycle.
  float time() const { return float(cycle_time_); }
  int particleCount() const { return int(particles_.size()); }
  // Particle updates and births of the last Simulate (for tests and benchmarks of its cost).
  int64_t simulateWork() const { return work_; }

  // Copies up to `size` live particles (in order) into out; returns how many.
  int GetParticles(Particle* out, int size) const;
  const std::vector<Particle>& particles() const { return particles_; }
  // The live particles become the first n of `in` (at most maxParticles); those with no remaining
  // lifetime die in the next step. A negative n counts as 0.
  void SetParticles(const Particle* in, int n);

  // One step of dt seconds of the system's own time (already scaled): what the frame pass and Simulate
  // run. Emits only while emitting.
  void Step(float dt);
  // The per-frame advance (the engine's Animation phase calls it for every playing system).
  void FrameStep();

 protected:
  void InternalAwake() override;
  void InternalOnDestroy() override;

 private:
  enum class State { Stopped, Playing, Paused };

  template <class F>
  void ForSystems(bool withChildren, F&& f);
  void StartFresh();
  void Emit(double age);
  void EmitDue(double end, double to);
  void RunSteps(float total, float piece, float speed);
  double LongestLifetime() const;
  int DrawsPerBirth() const;
  void SkipGhostDraws();

  std::vector<Particle> particles_;
  State state_ = State::Stopped;
  bool emitting_ = false;
  double cycle_time_ = 0;
  int64_t emitted_in_cycle_ = 0;
  std::vector<bool> bursts_fired_;
  Random rng_;
  bool listed_ = false;
  bool ghost_ = false;  // births only advance the counters and the stream
  uint64_t ghost_births_ = 0;  // births skipped whose draws are still to be skipped
  int64_t work_ = 0;
};

class ParticleSystemRenderer : public Renderer {
 public:
  ParticleSystemRenderer() = default;
  ParticleSystemRenderer(const ParticleSystemRenderer&) = default;

  ParticleSystemRenderer& operator=(const ParticleSystemRenderer&) = delete;

  ParticleSystemRenderMode renderMode() const { return render_mode_; }
  void SetRenderMode(ParticleSystemRenderMode m) { render_mode_ = m; }
  // The live particles of the system on this object as billboards: a square of each particle's current
  // size, turned by its rotation about the view axis, in its current colour, texture coordinates 0..1.
  std::shared_ptr<DrawGeometry> DrawnGeometry(const Vector3& eye, const Vector3& right,
                                              const Vector3& up) const override;
  const std::shared_ptr<Material>& trailMaterial() const { return trail_material_; }
  void SetTrailMaterial(std::shared_ptr<Material> m) { trail_material_ = std::move(m); }

 private:
  ParticleSystemRenderMode render_mode_ = ParticleSystemRenderMode::Billboard;
  std::shared_ptr<Material> trail_material_;
};

}  // namespace engine
