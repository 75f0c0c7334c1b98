// The particles layer's component types, by name, for object templates, scenes and scripts.
//
//   engine::RegisterParticleTypes();   // idempotent; only engine::RegisterEngineTypes() calls it
//
// "ParticleSystem" (particle_system.h) takes one map per module; a key left out keeps its default, a
// bad key is logged and skipped with the others still applied:
//   "main": {"duration", "loop", "startLifetime", "startSpeed", "startSize", "startRotation" (a number, or
//            [min, max] for a uniform pick), "startColor" (a colour, or [colour, colour]), "maxParticles"
//            (0 to ParticleSystem::kMaxParticles), "simulationSpace" (0 local, 1 world), "scalingMode"
//            (0 hierarchy, 1 local, 2 shape), "useUnscaledTime", "simulationSpeed", "playOnAwake",
//            "useAutoRandomSeed", "randomSeed"}
//   "emission": {"enabled", "rateOverTime", "bursts": [{"time", "count"}, ...]}
//   "sizeOverLifetime": {"enabled", "size" (curve), "sizeMultiplier"}
//   "colorOverLifetime": {"enabled", "color" (gradient)}
//   "textureSheetAnimation": {"enabled", "numTilesX", "numTilesY" (at least 1), "animation" (0 whole sheet,
//            1 single row), "rowIndex", "frameOverTime" (curve), "cycleCount"}
// "ParticleSystemRenderer": the "Renderer" fields, "renderMode" (0 to 4), "trailMaterial" (material asset).
#pragma once

namespace engine {

void RegisterParticleTypes();

}  // namespace engine
