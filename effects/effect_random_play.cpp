#include "effects/effect_random_play.h"

#include <algorithm>

#include "engine/core/time.h"
#include "engine/core/transform.h"

EffectRandomPlay::EffectRandomPlay(const EffectRandomPlay& other)
    : EffectAnimBase(other), min_time(other.min_time), max_time(other.max_time) {}

void EffectRandomPlay::Play() {
  EffectAnimBase::Play();
  NewInterval(false);
}

void EffectRandomPlay::NewInterval(bool activate) {
  cur_time = 0.0f;
  const float lo = std::min(min_time, max_time), hi = std::max(min_time, max_time);
  total_time = lo < hi ? std::uniform_real_distribution<float>(lo, hi)(rng_) : lo;
  if (!activate) return;
  engine::Transform* t = transform();
  const int count = t->childCount();
  if (count <= 0) return;
  engine::GameObject* child = t->GetChild(std::uniform_int_distribution<int>(0, count - 1)(rng_))->gameObject();
  child->SetActive(true);
  const double hide_at = engine::Time::timeAsDouble() + double(time_) / double(speed_);
  auto it = std::find_if(actived_objs_.begin(), actived_objs_.end(),
                         [&](const auto& e) { return e.first.Get() == child; });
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
