#include "engine/particles/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/draw_list.h"

namespace engine {

namespace {

// A cycle shorter than this would make a long step loop over countless cycles.
constexpr double kMinDuration = 0.05;
// Simulate never cuts its time into more steps than this (the steps grow instead).
constexpr int kMaxSimulateSteps = 100000;
// Float step sums fall short of a whole particle by rounding (50 steps of 0.02 f make 0.99999998 s): a
// particle short by less than this part of its interval still counts as due.
constexpr double kDueSlack = 1e-4;

std::vector<ParticleSystem*>& Systems() {
  static std::vector<ParticleSystem*> all;
  return all;
}

void ParticlePass() {
  auto& all = Systems();
  // Entries leave by nulling, so the walk stays valid when a system is destroyed meanwhile.
  for (size_t i = 0; i < all.size(); ++i)
    if (ParticleSystem* ps = all[i]) ps->FrameStep();
  std::erase(all, nullptr);
}

// A count of births from a double, kept where an integer holds it (a huge rate times a long cycle).
int64_t Count(double v) {
  if (!(v > 0)) return 0;
  return v > 4e18 ? int64_t(4e18) : int64_t(v);
}

float NonNegative(float v) {
  return v > 0 && std::isfinite(v) ? v : 0.0f;
}

// The length of a cycle as the simulation runs it: a NaN (a template or C++ code may store one) counts as
// the shortest cycle, so no cycle loop waits on a comparison with NaN.
double CycleLength(float duration) {
  return double(duration) > kMinDuration ? double(duration) : kMinDuration;
}

}  // namespace

// --- Particle ---

float Particle::NormalizedAge() const {
  if (!(startLifetime > 0)) return 1;
  return Mathf::Clamp01(1.0f - remainingLifetime / startLifetime);
}

float Particle::GetCurrentSize(const ParticleSystem& system) const {
  const auto& m = system.sizeOverLifetime;
  if (!m.enabled) return startSize;
  return startSize * m.size.Evaluate(NormalizedAge()) * m.sizeMultiplier;
}

Color Particle::GetCurrentColor(const ParticleSystem& system) const {
  const auto& m = system.colorOverLifetime;
  if (!m.enabled) return startColor;
  return startColor * m.color.Evaluate(NormalizedAge());
}

// --- ParticleSystem ---

ParticleSystem::ParticleSystem(const ParticleSystem& other)
    : Component(other),
      main(other.main),
      emission(other.emission),
      sizeOverLifetime(other.sizeOverLifetime),
      colorOverLifetime(other.colorOverLifetime),
      textureSheetAnimation(other.textureSheetAnimation),
      noise(other.noise),
      particles_(other.particles_) {}

ParticleSystem::~ParticleSystem() {
  if (listed_) std::replace(Systems().begin(), Systems().end(), this, static_cast<ParticleSystem*>(nullptr));
}

void ParticleSystem::InternalAwake() {
  FrameLoop::AddHookOnce(LoopPhase::Animation, &ParticlePass);
  if (!listed_) {
    Systems().push_back(this);
    listed_ = true;
  }
  if (main.playOnAwake) Play(false);
}

void ParticleSystem::InternalOnDestroy() {
  if (listed_) std::replace(Systems().begin(), Systems().end(), this, static_cast<ParticleSystem*>(nullptr));
  listed_ = false;
}

template <class F>
void ParticleSystem::ForSystems(bool withChildren, F&& f) {
  f(*this);
  if (!withChildren || !gameObject()) return;
  for (ParticleSystem* ps : gameObject()->GetComponentsInChildren<ParticleSystem>(true))
    if (ps != this) f(*ps);
}

void ParticleSystem::SetMaxParticles(int n) {
  main.maxParticles = std::clamp(n, 0, kMaxParticles);
  if (int(particles_.size()) > main.maxParticles) particles_.resize(size_t(main.maxParticles));
}

void ParticleSystem::StartFresh() {
  cycle_time_ = 0;
  emitted_in_cycle_ = 0;
  bursts_fired_.assign(emission.bursts.size(), false);
  rng_.InitState(main.useAutoRandomSeed ? Random::Shared().NextUInt() : main.randomSeed);
  emitting_ = true;
}

void ParticleSystem::Play(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem& ps) {
    // A paused system that emits goes on where it was; anything else starts a fresh cycle.
    if (ps.state_ == State::Stopped || !ps.emitting_) ps.StartFresh();
    ps.state_ = State::Playing;
  });
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  ForSystems(withChildren, [behavior](ParticleSystem& ps) {
    ps.emitting_ = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) ps.particles_.clear();
    if (ps.particles_.empty()) ps.state_ = State::Stopped;
  });
}

void ParticleSystem::Pause(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem& ps) {
    if (ps.state_ == State::Playing) ps.state_ = State::Paused;
  });
}

void ParticleSystem::Clear(bool withChildren) {
  ForSystems(withChildren, [](ParticleSystem& ps) {
    ps.particles_.clear();
    if (!ps.emitting_ && ps.state_ == State::Playing) ps.state_ = State::Stopped;
  });
}

void ParticleSystem::Restart(bool withChildren) {
  Stop(withChildren, ParticleSystemStopBehavior::StopEmittingAndClear);
  Play(withChildren);
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart, bool fixedTimeStep) {
  float total = t > 0 && std::isfinite(t) ? t : 0.0f;
  ForSystems(withChildren, [&](ParticleSystem& ps) {
    if (restart) {
      ps.particles_.clear();
      ps.StartFresh();
    }
    float speed = NonNegative(ps.main.simulationSpeed);
    float piece = fixedTimeStep ? Time::fixedDeltaTime() : total;
    if (piece > 0 && total / piece > float(kMaxSimulateSteps)) piece = total / float(kMaxSimulateSteps);
    ps.RunSteps(total, piece, speed);
    ps.state_ = State::Paused;
  });
}

double ParticleSystem::LongestLifetime() const {
  return NonNegative(std::max(main.startLifetime.min, main.startLifetime.max));
}

void ParticleSystem::SkipGhostDraws() {
  for (int k = DrawsPerBirth(); k > 0; --k) rng_.Skip(ghost_births_);
  ghost_births_ = 0;
}

int ParticleSystem::DrawsPerBirth() const {
  // As Emit draws: lifetime, speed, size, rotation, the colour's blend and the particle's own seed.
  return main.startLifetime.Draws() + main.startSpeed.Draws() + main.startSize.Draws() + main.startRotation.Draws() + 2;
}

void ParticleSystem::RunSteps(float total, float piece, float speed) {
  work_ = 0;
  std::vector<float> steps;  // in the system's own time, as the plain loop cuts them
  for (float done = 0; done < total && piece > 0;) {
    float dt = std::min(piece, total - done);
    steps.push_back(dt * speed);
    done += dt;
  }
  // The stretch before the end in which a birth can still be alive at it. A remaining lifetime counts down
  // in float steps, each rounded by at most half a unit in the last place of the lifetime, so a particle
  // can outlive its lifetime by that much per step; a step below 2^-22 of the lifetime may not count down
  // at all, and then nothing is skipped.
  const double regular = double(piece) * double(speed);
  const double longest = LongestLifetime();
  size_t first = 0;  // the first step run with its births
  if (!steps.empty() && regular > 0 && regular >= longest * 0x1p-22) {
    const double margin = (2.0 * longest / regular + 2.0) * 0x1p-23;
    const double stretch = longest * (1.0 + margin) + 2.0 * regular;
    // Births in any stretch of that length: the rate's, and every burst of each cycle it can touch.
    const double duration = CycleLength(main.duration);
    const double window = stretch + regular;
    // (one more rate birth at each cycle start it crosses)
    double births = emission.enabled ? double(NonNegative(emission.rateOverTime)) * window + std::floor(window / duration) + 3.0 : 0.0;
    if (emission.enabled)
      for (const ParticleBurst& b : emission.bursts)
        births += double(std::clamp(b.count, 0, main.maxParticles)) * (std::floor(window / duration) + 2.0);
    const bool cap_free = double(particles_.size()) + births <= double(main.maxParticles);
    const double exact_work = double(steps.size()) * double(main.maxParticles);
    double keep = -1;  // the stretch run with births; -1: all of it
    if (cap_free)
      keep = stretch;
    else if (exact_work > double(kMaxSimulateWork))
      keep = 4.0 * stretch;
    if (keep >= 0) {
      double tail = 0;
      first = steps.size();
      while (first > 0 && tail < keep) tail += double(steps[--first]);
    }
  }
  ghost_ = true;
  ghost_births_ = 0;
  for (size_t i = 0; i < first; ++i) Step(steps[i]);
  SkipGhostDraws();
  ghost_ = false;
  for (size_t i = first; i < steps.size(); ++i) Step(steps[i]);
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  bool alive = false;
  const_cast<ParticleSystem*>(this)->ForSystems(withChildren, [&alive](ParticleSystem& ps) {
    if (ps.emitting_ || !ps.particles_.empty()) alive = true;
  });
  return alive;
}

int ParticleSystem::GetParticles(Particle* out, int size) const {
  if (!out || size <= 0) return 0;
  int n = std::min(size, int(particles_.size()));
  std::copy_n(particles_.begin(), n, out);
  return n;
}

void ParticleSystem::SetParticles(const Particle* in, int n) {
  n = in ? std::clamp(n, 0, main.maxParticles) : 0;
  particles_.assign(in, in + n);
}

void ParticleSystem::FrameStep() {
  if (state_ != State::Playing || !gameObject() || !gameObject()->activeInHierarchy()) return;
  float dt = main.useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
  Step(dt * NonNegative(main.simulationSpeed));
}

void ParticleSystem::Emit(double age) {
  ++work_;
  if (age < 0) age = 0;  // a birth a rounding step past the step's end
  // Always draw every start value, so one particle takes the same share of the stream whatever it needs.
  float lifetime = main.startLifetime.Pick(rng_);
  float speed = main.startSpeed.Pick(rng_);
  float size = main.startSize.Pick(rng_);
  float rotation = main.startRotation.Pick(rng_);
  Color color = main.startColor.Pick(rng_);
  uint32_t seed = rng_.NextUInt();
  if (!(double(lifetime) > age) || int(particles_.size()) >= main.maxParticles) return;
  Particle p;
  p.velocity = Vector3(0, 0, speed);
  p.position = Vector3::zero;
  if (main.simulationSpace == ParticleSystemSimulationSpace::World && transform()) {
    p.velocity = transform()->rotation() * p.velocity;
    p.position = transform()->position();
  }
  p.position = p.position + p.velocity * float(age);
  p.startLifetime = lifetime;
  p.remainingLifetime = float(double(lifetime) - age);
  p.startSize = size;
  p.startColor = color;
  p.rotation = rotation;
  p.randomSeed = seed;
  particles_.push_back(p);
}

// Births due by `end` of the current cycle and not yet born, in time order, aged to `to` (cycle time).
void ParticleSystem::EmitDue(double end, double to) {
  if (!emission.enabled) return;
  double rate = NonNegative(emission.rateOverTime);
  int64_t due = rate > 0 ? Count(std::floor(rate * end + kDueSlack)) : 0;
  if (rate > 0) {
    // Births that would be dead by `to` whatever their lifetime are skipped (a very long step).
    double oldest = to - double(NonNegative(std::max(main.startLifetime.min, main.startLifetime.max)));
    int64_t dead = Count(std::ceil(oldest * rate)) - 1;
    if (dead > emitted_in_cycle_) emitted_in_cycle_ = std::min(dead, due);
  }
  if (bursts_fired_.size() != emission.bursts.size()) bursts_fired_.resize(emission.bursts.size(), false);
  if (ghost_) {
    // None of these births lives to the end of the run, and none meets a full system: only the cycle's
    // counters move, and the stream by what each birth would have drawn.
    uint64_t births = emitted_in_cycle_ < due ? uint64_t(due - emitted_in_cycle_) : 0;
    emitted_in_cycle_ = std::max(emitted_in_cycle_, due);
    for (size_t i = 0; i < emission.bursts.size(); ++i) {
      if (bursts_fired_[i] || double(emission.bursts[i].time) > end) continue;
      bursts_fired_[i] = true;
      births += uint64_t(std::clamp(emission.bursts[i].count, 0, main.maxParticles));
    }
    // The stream is not read before the skipped steps end, so their draws are made in one go then.
    ghost_births_ += births;
    if (ghost_births_ > (uint64_t(1) << 60)) SkipGhostDraws();
    return;
  }
  for (;;) {
    double next_rate = emitted_in_cycle_ < due ? double(emitted_in_cycle_ + 1) / rate : HUGE_VAL;
    int burst = -1;
    for (size_t i = 0; i < emission.bursts.size(); ++i) {
      if (bursts_fired_[i] || double(emission.bursts[i].time) > end) continue;
      if (burst < 0 || emission.bursts[i].time < emission.bursts[size_t(burst)].time) burst = int(i);
    }
    double next_burst = burst >= 0 ? double(emission.bursts[size_t(burst)].time) : HUGE_VAL;
    if (next_rate == HUGE_VAL && burst < 0) break;
    if (int(particles_.size()) >= main.maxParticles) {
      // Full: what is due now is not born.
      emitted_in_cycle_ = due;
      for (size_t i = 0; i < emission.bursts.size(); ++i)
        if (double(emission.bursts[i].time) <= end) bursts_fired_[i] = true;
      break;
    }
    if (burst >= 0 && next_burst <= next_rate) {
      bursts_fired_[size_t(burst)] = true;
      double b = std::max(0.0, next_burst);
      int count = std::clamp(emission.bursts[size_t(burst)].count, 0, main.maxParticles);
      for (int i = 0; i < count; ++i) Emit(to - b);
    } else {
      ++emitted_in_cycle_;
      Emit(to - next_rate);
    }
  }
}

void ParticleSystem::Step(float dt) {
  if (!(dt > 0) || !std::isfinite(dt)) dt = 0;
  size_t live = 0;
  work_ += int64_t(particles_.size());
  for (Particle& p : particles_) {
    p.remainingLifetime -= dt;
    if (!(p.remainingLifetime > 0)) continue;
    p.position = p.position + p.velocity * dt;
    particles_[live++] = p;
  }
  particles_.resize(live);
  if (emitting_) {
    double duration = CycleLength(main.duration);
    double to = cycle_time_ + dt;  // in the current cycle's time
    double start = 0;                                  // the cycle being emitted, in that time
    if (main.loop) {
      // Whole cycles that end before the oldest possible survivor was born are skipped.
      double longest = NonNegative(std::max(main.startLifetime.min, main.startLifetime.max));
      double skip = std::floor((to - longest) / duration) - 1;
      if (skip > 0) {
        start = skip * duration;
        emitted_in_cycle_ = 0;
        bursts_fired_.assign(emission.bursts.size(), false);
        const double left = to - start;  // longest + 1 to 2 cycles, where the time is precise enough
        if (!(start + duration > start) || !(left >= longest && left <= longest + 3 * duration)) {
          // So far out that a cycle is below the time's precision (start + duration == start): the phase
          // is all that is left to keep, and the cycles that can hold survivors are counted from it.
          to = std::fmod(to, duration) + (std::floor(longest / duration) + 1) * duration;
          start = 0;
        }
      }
    }
    for (;;) {
      double end = std::min(to, start + duration);
      EmitDue(end - start, to - start);
      if (to < start + duration) {
        cycle_time_ = to - start;
        break;
      }
      if (!main.loop) {
        cycle_time_ = duration;
        emitting_ = false;
        break;
      }
      start += duration;
      emitted_in_cycle_ = 0;
      bursts_fired_.assign(emission.bursts.size(), false);
    }
  }
  if (!emitting_ && particles_.empty() && state_ == State::Playing) state_ = State::Stopped;
}

std::shared_ptr<DrawGeometry> ParticleSystemRenderer::DrawnGeometry(const Vector3&, const Vector3& right,
                                                                     const Vector3& up) const {
  auto g = std::make_shared<DrawGeometry>();
  const ParticleSystem* ps = gameObject() ? gameObject()->GetComponent<ParticleSystem>() : nullptr;
  if (!ps) return g;
  const bool local = ps->main.simulationSpace == ParticleSystemSimulationSpace::Local && ps->transform();
  const Matrix4x4 to_world = local ? ps->transform()->localToWorldMatrix() : Matrix4x4::identity;
  for (const Particle& p : ps->particles()) {
    const Vector3 at = local ? to_world.MultiplyPoint3x4(p.position) : p.position;
    const float half = p.GetCurrentSize(*ps) * 0.5f;
    if (!(half > 0) || !std::isfinite(half)) continue;
    const float a = p.rotation * Mathf::Deg2Rad, c = std::cos(a), s = std::sin(a);
    const Vector3 rx = (right * c + up * s) * half, uy = (up * c - right * s) * half;
    const Color col = p.GetCurrentColor(*ps);
    const int base = int(g->positions.size());
    g->positions.insert(g->positions.end(), {at - rx - uy, at + rx - uy, at - rx + uy, at + rx + uy});
    g->uvs.insert(g->uvs.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)});
    g->colors.insert(g->colors.end(), {col, col, col, col});
    g->indices.insert(g->indices.end(), {base, base + 2, base + 1, base + 1, base + 2, base + 3});
  }
  return g;
}

}  // namespace engine
