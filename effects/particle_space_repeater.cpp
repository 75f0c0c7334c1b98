/*
 * Once a frame the system's particles are copied into a reused buffer, wrapped axis by axis
 * relative to the box's low corner, and written back.
 */
#include "effects/particle_space_repeater.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace {

float Wrap(float r, float size) {
  // Written as a negation so that a NaN size is caught too.
  if (!(size > 0) || !std::isfinite(size)) return r;
  float t = r / size;
  // floor rounds down for negative values as well: r = -0.5 with size 10 gives 0.95 of the box, so
  // 9.5.
  return size * (t - std::floor(t));
}

}  // namespace

void ParticleSpaceRepeater::LateUpdate() { Repeat(); }

void ParticleSpaceRepeater::Repeat() {
  if (!m_System) m_System = GetComponent<engine::ParticleSystem>();
  engine::ParticleSystem* ps = m_System.Get();
  if (!ps) return;
  // The buffer only grows, which avoids an allocation each frame; n limits what is wrapped and
  // written back.
  if (m_Particles.size() < size_t(ps->main.maxParticles)) m_Particles.resize(size_t(ps->main.maxParticles));
  const int n = ps->GetParticles(m_Particles.data(), int(m_Particles.size()));
  const engine::Vector3 e = ps->main.simulationSpace == engine::ParticleSystemSimulationSpace::World
                                ? transform()->position()
                                : engine::Vector3::zero;
  const engine::Vector3 corner = e + space_offset;
  for (int i = 0; i < n; ++i) {
    engine::Vector3 r = m_Particles[size_t(i)].position - corner;
    r = engine::Vector3(Wrap(r.x, space_size.x), Wrap(r.y, space_size.y), Wrap(r.z, space_size.z));
    m_Particles[size_t(i)].position = r + corner;
  }
  ps->SetParticles(m_Particles.data(), n);
}
