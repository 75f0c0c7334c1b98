/*
 * Draws a particle system as part of the interface: the system's own renderer is switched off, and
 * each live particle becomes a quad in this graphic's geometry. Initialize has to run first, as it
 * fetches the system and works out the texture rectangle and the sheet's frame values. Update then
 * steps the simulation and marks the graphic dirty, and the rebuild that follows reads the
 * particles in PopulateQuads.
 */
#include "ui/ui_particle_system.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/debug.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/gui/canvas.h"
#include "engine/gui/image.h"
#include "engine/math/mathf.h"

using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// The texture wins over the sprite, the same order in which Initialize chooses _uv. The two must
// agree, or the quads would show the wrong part of the image.
std::shared_ptr<engine::Texture> UIParticleSystem::mainTexture() const {
  if (texture) return texture;
  if (sprite) return sprite->texture();
  return nullptr;
}

std::shared_ptr<engine::Texture> UIParticleSystem::OwnTexture() const {
  auto t = mainTexture();
  return t ? t : engine::MaskableGraphic::OwnTexture();
}

void UIParticleSystem::Awake() {
  engine::MaskableGraphic::Awake();
  Initialize();
}

// The texture rectangle, frame count and frame size are captured here and not read again while
// drawing, so this must run again after the sprite, the texture or the sheet's grid changes.
void UIParticleSystem::Initialize() {
  engine::GameObject* go = gameObject();
  if (!go) return;
  _transform = transform();
  _particleSystem = go->GetComponent<engine::ParticleSystem>();
  engine::ParticleSystem* ps = _particleSystem.Get();
  if (!ps) {
    engine::Debug::LogError("UIParticleSystem.Initialize: no ParticleSystem on " + go->name());
    return;
  }
  _particles.resize(size_t(ps->main.maxParticles));
  // With the renderer left on, the particles would be drawn twice, once by it and once as
  // interface quads.
  if (auto* r = go->GetComponent<engine::ParticleSystemRenderer>()) {
    r->SetEnabled(false);
    r->SetSharedMaterials({});
    r->SetTrailMaterial(nullptr);
  } else {
    engine::Debug::LogError("UIParticleSystem.Initialize: no ParticleSystemRenderer on " + go->name());
  }
  if (texture)
    _uv = Vector4(0, 0, 1, 1);
  else if (sprite)
    _uv = engine::OuterUV(sprite.get());
  const auto& sheet = ps->textureSheetAnimation;
  if (sheet.enabled) {
    // A sheet of 4 by 2 tiles gives 8 frames, each 0.25 wide and 0.5 high in texture coordinates.
    // A count of 0 marks the sheet as off for PopulateQuads.
    _textureSheetAnimationFrames = sheet.numTilesX * sheet.numTilesY;
    _textureSheedAnimationFrameSize = Vector2(1.0f / float(sheet.numTilesX), 1.0f / float(sheet.numTilesY));
  } else {
    _textureSheetAnimationFrames = 0;
    _textureSheedAnimationFrameSize = Vector2(0, 0);
  }
  SetRaycastTarget(false);
}

void UIParticleSystem::Update() {
  engine::ParticleSystem* ps = _particleSystem.Get();
  if (!ps) return;
  // The choice of clock is made by this component's own useUnscaledTime, so the system's flag is
  // kept off.
  if (ps->main.useUnscaledTime) ps->main.useUnscaledTime = false;
  const float dt = useUnscaledTime ? engine::Time::unscaledDeltaTime() : engine::Time::deltaTime();
  ps->Simulate(dt, false, false, false);
  // Particles move with each step, so the geometry has to be rebuilt every frame.
  SetAllDirty();
}

void UIParticleSystem::OnPopulateMesh(engine::VertexHelper& vh) { PopulateQuads(vh); }

void UIParticleSystem::PopulateQuads(engine::VertexHelper& vh) {
  // Cleared before the early returns, so an inactive object or an empty system shows nothing
  // instead of its last quads.
  vh.Clear();
  engine::ParticleSystem* ps = _particleSystem.Get();
  engine::GameObject* go = gameObject();
  if (!ps || !go || !go->activeInHierarchy()) return;
  // The limit may have grown since the set-up; the buffer follows it then, never each frame.
  if (_particles.size() < size_t(ps->main.maxParticles)) _particles.resize(size_t(ps->main.maxParticles));
  // Read in place: the same particles a copy into the buffer would give, without the copy.
  const std::vector<engine::Particle>& particles = ps->particles();
  // The buffer's length serves only as an upper limit on the number of quads.
  const int count = int(std::min(particles.size(), _particles.size()));
  if (count == 0) return;
  const bool local = ps->main.simulationSpace == engine::ParticleSystemSimulationSpace::Local;
  // In Shape mode positions are divided by the canvas's scale factor: at a factor of 2, x 100
  // becomes 50. Particle sizes are not divided. A factor of 0 or less is ignored, which avoids a
  // division by zero.
  float scale = 1.0f;
  if (ps->main.scalingMode == engine::ParticleSystemScalingMode::Shape) {
    engine::Canvas* c = canvas();
    if (c && c->scaleFactor() > 0) scale = c->scaleFactor();
  }
  const auto& sheet = ps->textureSheetAnimation;
  const bool animated = sheet.enabled && _textureSheetAnimationFrames > 0;
  // At least one tile, because the frame's column and row are found by dividing by this number.
  const int tilesX = sheet.numTilesX > 0 ? sheet.numTilesX : 1;
  const float tilesY = float(sheet.numTilesY > 0 ? sheet.numTilesY : 1);
  engine::Transform* t = _transform.Get();
  // The quads go straight into the builder's lists; the other vertex fields keep their defaults.
  auto& verts = vh.editVertices();
  auto& indices = vh.editIndices();
  const size_t first_vert = verts.size(), first_index = indices.size();
  // Both lists grow once to their final size, four vertices and six indices per particle, and the
  // loop then writes in place.
  verts.resize(first_vert + size_t(count) * 4);
  indices.resize(first_index + size_t(count) * 6);
  for (int i = 0; i < count; ++i) {
    const engine::Particle& p = particles[size_t(i)];
    // Particles simulated outside local space are brought into this object's space, in which the
    // quads are built.
    Vector3 pos = local || !t ? p.position : t->InverseTransformPoint(p.position);
    if (scale != 1.0f) pos = pos / scale;
    // Negated, so a positive particle rotation turns the quad against the direction in which cos
    // and sin count angles.
    const float rot = -p.rotation * engine::Mathf::Deg2Rad;
    const float s = p.GetCurrentSize(*ps) * 0.5f;
    const engine::Color32 color(p.GetCurrentColor(*ps));
    Vector4 uv = _uv;
    if (animated) {
      // Progress passes 1 when the cycle count is above 1. A curve value of 0.6 over 2 cycles
      // gives 1.2, which on 8 frames is frame 9 and wraps to frame 1. In single-row mode the frame
      // is counted from the row's first tile: progress 0.5 in row 1 of a sheet 4 wide is 2 + 4 =
      // 6.
      const float progress = sheet.frameOverTime.Evaluate(p.NormalizedAge()) * float(sheet.cycleCount);
      int frame = 0;
      if (sheet.animation == engine::ParticleSystemAnimationType::SingleRow)
        frame = int(std::floor(progress * float(tilesX))) + sheet.rowIndex * tilesX;
      else
        frame = int(std::floor(progress * float(_textureSheetAnimationFrames)));
      // Most frames are in the sheet already: the wrap's division only for those outside.
      if (frame < 0 || frame >= _textureSheetAnimationFrames) {
        frame %= _textureSheetAnimationFrames;
        // The remainder of a negative number is negative or zero in C++, so frame -1 of 8 is
        // lifted to 7.
        if (frame < 0) frame += _textureSheetAnimationFrames;
      }
      const Vector2 size = _textureSheedAnimationFrameSize;
      const float uMin = float(frame % tilesX) * size.x;
      // Frames count from the top row while v grows upwards, so the row is flipped. On a 4 by 2
      // sheet frame 5 lies in column 1 of the lower row, giving u 0.25 and v 0.
      const float row = std::floor(tilesY - 1.0f - float(frame / tilesX));
      const float vMin = row * size.y;
      uv = Vector4(uMin, vMin, uMin + size.x, vMin + size.y);
    }
    // The corners run lower left, upper left, upper right, lower right before rotation. The
    // texture coordinates below follow the same order and must change with it.
    Vector3 corners[4];
    // Unrotated particles skip the sines and cosines; the corners are those the general branch
    // gives at angle 0, apart from rounding.
    if (rot == 0.0f) {
      corners[0] = Vector3(pos.x - s, pos.y - s, pos.z);
      corners[1] = Vector3(pos.x - s, pos.y + s, pos.z);
      corners[2] = Vector3(pos.x + s, pos.y + s, pos.z);
      corners[3] = Vector3(pos.x + s, pos.y - s, pos.z);
    } else {
      const Vector3 right = Vector3(std::cos(rot), std::sin(rot), 0) * s;
      const Vector3 up = Vector3(std::cos(rot + engine::Mathf::PI / 2), std::sin(rot + engine::Mathf::PI / 2), 0) * s;
      corners[0] = pos - right - up;
      corners[1] = pos - right + up;
      corners[2] = pos + right + up;
      corners[3] = pos + right - up;
    }
    const Vector4 texcoords[4] = {{uv.x, uv.y, 0, 0}, {uv.x, uv.w, 0, 0}, {uv.z, uv.w, 0, 0}, {uv.z, uv.y, 0, 0}};
    engine::UIVertex* q = verts.data() + first_vert + size_t(i) * 4;
    for (int k = 0; k < 4; ++k) {
      q[k].position = corners[k];
      q[k].color = color;
      q[k].uv0 = texcoords[k];
    }
    // Indices count from the start of the whole vertex list. With no vertices before them,
    // particle 2 starts at 8 and its triangles are 8, 9, 10 and 10, 11, 8, sharing the diagonal.
    const int b = int(first_vert) + i * 4;
    int* tri = indices.data() + first_index + size_t(i) * 6;
    tri[0] = b, tri[1] = b + 1, tri[2] = b + 2, tri[3] = b + 2, tri[4] = b + 3, tri[5] = b;
  }
}
