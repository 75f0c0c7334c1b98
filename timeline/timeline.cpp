/*
 * Passes a time window from a timeline through its groups and tracks down to the nodes, finds
 * nodes by time, and destroys the tree children first. Each walk holds its own reference to an
 * entry while calling into it, so a callback may change the lists meanwhile. Destroyed entries are
 * not taken out of the lists, which is why the walks and lookups test for them.
 */
#include "timeline/timeline.h"

#include <algorithm>
#include <limits>
#include <random>

#include "engine/core/game_object.h"
#include "timeline/timeline_player.h"

namespace TL {

namespace {

template <class T>
void DestroyAll(std::vector<std::shared_ptr<T>>& items) {
  // Testing each item just before its turn keeps an object listed twice from being destroyed
  // twice.
  for (const auto& item : items)
    if (Alive(item)) engine::Object::DestroyImmediate(item.get());
}

}  // namespace

// --- tracks ---

void BaseTrack::GenEvent(float from, float to, BaseGroup* group) {
  // Index and count read afresh: a node's call may change the list.
  for (size_t i = 0; i < nodes_.size(); ++i) {
    BaseNode* node = nodes_[i].get();
    if (!node || node->IsDestroyed()) continue;
    const bool begins = from <= node->begin_time_ && node->begin_time_ < to;
    // For the window [1, 2) a node from 3 to 5 gives 3 > 2 and is skipped. The last test matters
    // only for a node whose end precedes its begin: it still gets its OnEnd.
    if (!begins && std::max(from, node->begin_time_) > std::min(to, node->end_time_) &&
        !(from <= node->end_time_ && node->end_time_ < to))
      continue;  // most nodes of a long cutscene: no call, no reference taken
    std::shared_ptr<BaseNode> hold = nodes_[i];  // a call may drop it from the list
    if (begins) node->OnBegin(group, this);
    // Read again because OnBegin may have moved the times. With closed bounds, a node from 0.5 to
    // 2 gets OnUpdate(0.5) from the window [0, 0.5), ahead of its OnBegin in the window starting
    // at 0.5.
    float lo = std::max(from, node->begin_time_);
    float hi = std::min(to, node->end_time_);
    if (lo <= hi) node->OnUpdate(hi, 0.0f, group, this);
    if (from <= node->end_time_ && node->end_time_ < to) node->OnEnd(group, this);
  }
}

void BaseTrack::SortNodes() {
  std::sort(nodes_.begin(), nodes_.end(), [](const std::shared_ptr<BaseNode>& a, const std::shared_ptr<BaseNode>& b) {
    // Unset entries sort to the back; the comparison must not dereference them.
    float ta = a ? a->begin_time_ : std::numeric_limits<float>::max();
    float tb = b ? b->begin_time_ : std::numeric_limits<float>::max();
    return ta < tb;
  });
}

BaseNode* BaseTrack::FindNodeByTime(float time) const {
  for (const auto& n : nodes_)
    if (Alive(n) && n->begin_time_ <= time && time <= n->end_time_) return n.get();
  return nullptr;
}

BaseNode* BaseTrack::FindNodeBeforeTime(float time) const {
  BaseNode* best = nullptr;
  float best_end = 0;
  for (const auto& n : nodes_)
    if (Alive(n) && n->end_time_ > best_end && n->end_time_ < time) {
      best = n.get();
      best_end = n->end_time_;
    }
  return best;
}

BaseNode* BaseTrack::FindNodeAfterTime(float time) const {
  BaseNode* best = nullptr;
  float best_begin = std::numeric_limits<float>::max();
  for (const auto& n : nodes_)
    if (Alive(n) && n->begin_time_ > time && n->begin_time_ < best_begin) {
      best = n.get();
      best_begin = n->begin_time_;
    }
  return best;
}

// Any earlier node wins over a later one, whatever the distance: with nodes 0 to 1 and 5 to 6,
// time 4.9 gives the first.
BaseNode* BaseTrack::FindNodeNearTime(float time) const {
  if (BaseNode* n = FindNodeByTime(time)) return n;
  if (BaseNode* n = FindNodeBeforeTime(time)) return n;
  return FindNodeAfterTime(time);
}

void BaseTrack::DestroyNow() {
  DestroyAll(nodes_);
  Object::DestroyNow();
}

// --- groups ---

void BaseGroup::GenEvent(float from, float to) {
  for (size_t i = 0; i < tracks_.size(); ++i) {
    std::shared_ptr<BaseTrack> track = tracks_[i];
    if (Alive(track)) track->GenEvent(from, to, this);
  }
}

void BaseGroup::DestroyNow() {
  DestroyAll(tracks_);
  Object::DestroyNow();
}

UnitGroup::UnitGroup() {
  static std::mt19937 generator{std::random_device{}()};
  // Both bounds are inclusive, and two draws may coincide.
  std::uniform_int_distribution<int32_t> draw(0, 99998);
  unit_guid_ = -draw(generator);
}

// --- timelines ---

TimelinePlayer* Timeline::Play() {
  engine::GameObject* go = engine::GameObject::Create("TimelinePlayer");
  auto* player = go->AddComponent<TimelinePlayer>();
  player->Play(this);
  return player;
}

void Timeline::GenEvent(float from, float to) {
  for (size_t i = 0; i < groups_.size(); ++i) {
    std::shared_ptr<BaseGroup> group = groups_[i];
    if (Alive(group)) group->GenEvent(from, to);
  }
}

void Timeline::DestroyNow() {
  DestroyAll(groups_);
  Object::DestroyNow();
}

}  // namespace TL
