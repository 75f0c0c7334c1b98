/*
 * Update decides how many characters have started and marks the graphic dirty; the mesh rebuild
 * then calls ModifyMesh, which scales the vertex alphas. The two share start_index and end_index,
 * the range of characters still fading, and vertcount.
 */
#include "effects/effect_text_show.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/time.h"

void EffectTextShow::SetGraphicDirty() const {
  if (engine::Graphic* g = GetComponent<engine::Graphic>()) g->SetVerticesDirty();
}

void EffectTextShow::OnEnable() {
  start_index = 0;
  end_index = 0;
  time = 0.0f;
  start_time = engine::Time::time();
  end_time = start_time;
  SetGraphicDirty();
}

// The text shows in full again without the effect.
void EffectTextShow::OnDisable() { SetGraphicDirty(); }

void EffectTextShow::Update() {
  const float now = engine::Time::time();
  end_time = now;
  // vertcount comes from the last ModifyMesh and is 0 before it, so no character starts until the
  // mesh was built once.
  if (now - start_time > delay_time && end_index < vertcount / kCharVertexCount) {
    time += engine::Time::deltaTime();
    if (time > interval) {
      ++end_index;
      time = 0.0f;
    }
  }
  // Once the last started character has faded in, the rebuilds stop until another starts.
  if (start_index < end_index) SetGraphicDirty();
}

void EffectTextShow::ModifyMesh(engine::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<engine::UIVertex>& verts = vh.editVertices();
  vertcount = static_cast<int>(verts.size());
  const int chars = (vertcount + kCharVertexCount - 1) / kCharVertexCount;
  const int last = std::min(end_index, chars);
  for (int i = start_index; i < last; ++i) {
    // With interval 0.1 and no delay, character 2 is at s = 0.3 half a second after enabling.
    const float s = end_time - start_time - delay_time - interval * static_cast<float>(i);
    const float f = std::clamp(process.Evaluate(s), 0.0f, 1.0f);
    const int to = std::min(kCharVertexCount * (i + 1), vertcount);
    for (int v = kCharVertexCount * i; v < to; ++v) {
      auto& a = verts[static_cast<size_t>(v)].color.a;
      a = static_cast<uint8_t>(std::lround(static_cast<float>(a) * f));
    }
    // With a positive interval earlier characters finish first, so moving the start by one skips
    // exactly the finished ones.
    if (s > fade_time) ++start_index;
  }
  const int hidden_from = std::min(kCharVertexCount * std::max(end_index, 0), vertcount);
  for (int v = hidden_from; v < vertcount; ++v) verts[static_cast<size_t>(v)].color.a = 0;
}
