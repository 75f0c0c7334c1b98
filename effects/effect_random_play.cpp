/*
 * Update adds scaled frame time to an interval counter; at an interval's end NewInterval draws the
 * next length, shows a child and notes in actived_objs_ when to hide it. The hiding half of Update
 * runs whether or not the effect is playing, so children shown before a stop still go away.
 */
#include "effects/effect_random_play.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"

// The counters and the list of shown children start fresh in a copy, so it never hides the
// original's children.
EffectRandomPlay::EffectRandomPlay(const EffectRandomPlay& other)
    : EffectAnimBase(other), min_time(other.min_time), max_time(other.max_time) {}

void EffectRandomPlay::Play() {
  EffectAnimBase::Play();
  NewInterval(false);
}

void EffectRandomPlay::NewInterval(bool activate) {
  cur_time = 0.0f;
  total_time = engine::Random::Shared().Range(min_time, max_time);
  if (!activate) return;
  engine::Transform* t = transform();
  const int count = t->childCount();
  if (count <= 0) return;
  engine::GameObject* child = t->GetChild(engine::Random::Shared().Range(0, count))->gameObject();
  child->SetActive(true);
  const double hide_at = engine::Time::timeAsDouble() + double(time_) / double(speed_);
  auto it = std::find_if(actived_objs_.begin(), actived_objs_.end(),
                         [&](const auto& e) { return e.first.Get() == child; });
  // A child picked again while still shown only has its hiding put off.
  if (it != actived_objs_.end())
    it->second = hide_at;
  else
    actived_objs_.emplace_back(child, hide_at);
}

void EffectRandomPlay::Update() {
  if (is_play_) {
    float d = engine::Time::deltaTime() * speed_;
    while (d > 0.0f) {
      if (cur_time + d < total_time) {
        cur_time += d;
        break;
      }
      // Taken before NewInterval overwrites both values. With 0.1 s left and d 0.3, the remaining
      // 0.2 counts towards the new interval.
      const float rest = total_time - cur_time;
      NewInterval(true);
      if (!is_loop_) {
        Stop();
        break;
      }
      // An interval too short to shorten what is left ends the frame's activations.
      const float left = d - rest;
      if (!(left < d)) break;
      d = left;
    }
  }
  const double now = engine::Time::timeAsDouble();
  remove_list.clear();
  for (const auto& [go, hide_at] : actived_objs_)
    if (!go || now >= hide_at) remove_list.push_back(go);
  for (const auto& go : remove_list) {
    if (engine::GameObject* g = go.Get()) g->SetActive(false);
    std::erase_if(actived_objs_, [&](const auto& e) { return e.first == go; });
  }
}
