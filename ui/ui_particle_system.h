#pragma once
// UIParticleSystem: draws the particles of the particle system on its object as quads of an interface
// graphic, so that they sort and mask with the canvas's other graphics.
//
// Set-up (Awake): caches the object's transform and particle system, sizes the particle buffer once to
// the system's maximum particle count, switches the system's own renderer off (its material and trail
// material cleared), takes the texture rectangle (0, 0, 1, 1) for `texture`, the sprite's outer
// rectangle for `sprite`, and the texture sheet's frame count and frame size, and turns pointer hits off.
// Without a particle system it logs "UIParticleSystem.Initialize: no ParticleSystem on <object>" and
// draws nothing; without the system's renderer it logs the same way and draws all the same.
//
// Each frame (Update): the system's own unscaled-time option is switched off and the graphic advances
// the system itself by the frame's unscaled step (useUnscaledTime, the default: interface effects run on
// while the game is paused) or scaled step, without children or restart (ParticleSystem::Simulate, which
// leaves the system paused so the engine does not advance it a second time), then marks itself dirty.
//
// Geometry (one quad per live particle, in list order): the position as stored for a local-space system,
// else the world position in the object's space; divided by the canvas scale factor in the Shape scaling
// mode. Rotation r = -rotation in radians, half side s = current size / 2, corners (x - s, y - s),
// (x - s, y + s), (x + s, y + s), (x + s, y - s) turned by r about the particle, with texture coordinates
// (uMin, vMin), (uMin, vMax), (uMax, vMax), (uMax, vMin) and the particle's current colour. With the
// texture sheet on, the frame comes from frame-over-time at the life fraction times the cycle count
// (whole sheet: floor(p x frames); single row: floor(p x tiles x) + row x tiles x; wrapped into the
// sheet), counted left to right from the top row. PopulateQuads builds into a builder the caller keeps;
// after the first frame it allocates only what the builder itself needs to grow.
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/gui/graphic.h"
#include "engine/gui/vertex_helper.h"
#include "engine/math/vector2.h"
#include "engine/math/vector4.h"
#include "engine/particles/particle_system.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"

class UIParticleSystem : public engine::MaskableGraphic {
 public:
  std::shared_ptr<engine::Texture> texture;
  std::shared_ptr<engine::Sprite> sprite;
  bool useUnscaledTime = true;

  UIParticleSystem() = default;
  UIParticleSystem(const UIParticleSystem& other)
      : engine::MaskableGraphic(other), texture(other.texture), sprite(other.sprite), useUnscaledTime(other.useUnscaledTime) {}

  // `texture` when set, else the sprite's texture, else none.
  std::shared_ptr<engine::Texture> mainTexture() const;
  void Initialize();
  void Awake() override;
  void Update() override;
  void PopulateQuads(engine::VertexHelper& vh);

  engine::Ref<engine::Transform> _transform;
  engine::Ref<engine::ParticleSystem> _particleSystem;
  std::vector<engine::Particle> _particles;
  engine::Vector4 _uv;  // uMin, vMin, uMax, vMax
  int _textureSheetAnimationFrames = 0;
  engine::Vector2 _textureSheedAnimationFrameSize;

 protected:
  void OnPopulateMesh(engine::VertexHelper& vh) override;
  std::shared_ptr<engine::Texture> OwnTexture() const override;
};
