#pragma once
// ParticleSpaceRepeater: keeps the particles of the system on its object inside a box that repeats, as
// in a wrap-around world: a particle leaving one face re-enters through the opposite one. The box runs
// from e + space_offset to e + space_offset + space_size, e being the emitter's world position for a
// system simulated in world space and its own origin for one in local space (whose particle positions
// are relative to the emitter already).
//
// Each frame, after the particles moved (LateUpdate): each axis of r = q - e - space_offset becomes
// space_size * fract(r / space_size), so (10.5, 1, 1) in the default box comes back as (0.5, 1, 1).
// An axis whose size is 0, negative or not finite is left alone (no division by zero, no NaN).
// Without a particle system on the object it does nothing; the system is looked up until one is there.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/object.h"
#include "engine/math/vector3.h"
#include "engine/particles/particle_system.h"

class ParticleSpaceRepeater : public engine::Behaviour {
 public:
  engine::Vector3 space_size{10.0f, 10.0f, 10.0f};
  engine::Vector3 space_offset{-5.0f, -5.0f, 0.0f};
  engine::Ref<engine::ParticleSystem> m_System;
  std::vector<engine::Particle> m_Particles;

  ParticleSpaceRepeater() = default;
  ParticleSpaceRepeater(const ParticleSpaceRepeater& other)
      : engine::Behaviour(other), space_size(other.space_size), space_offset(other.space_offset) {}

  void LateUpdate() override;
  // One wrap of every live particle (what each frame does).
  void Repeat();
};
