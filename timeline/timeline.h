#pragma once
// The cutscene timeline model (namespace TL): a Timeline holds groups, a group tracks, a track timed
// nodes (begin and end in seconds). All four are engine objects: loaded as one asset ("TL.Timeline",
// timeline_asset_type.h) or made at run time, and destroyable; destroying a timeline destroys its groups,
// tracks and nodes with it.
//
//   auto tl = std::make_shared<TL::Timeline>();
//   auto group = std::make_shared<TL::UnitGroup>();          // guid drawn at construction: 0 to -99998
//   auto track = std::make_shared<TL::UnitMoveTrack>();
//   track->nodes_.push_back(node);   group->tracks_.push_back(track);   tl->groups_.push_back(group);
//   tl->GenEvent(0.0f, 0.5f);        // the nodes' events of the window [0, 0.5), in list order
//   TL::TimelinePlayer* p = tl->Play();   // a new "TimelinePlayer" object steps it each frame
//
// The window rule (BaseTrack::GenEvent(from, to, group)), node by node in list order, all three steps for a
// node before the next: OnBegin when from <= begin < to; OnUpdate(min(to, end)) when max(from, begin) <=
// min(to, end); OnEnd when from <= end < to. Begin and end are half-open, the update test closed. Groups,
// tracks and nodes are visited in list order, so the events of one call reach the queue in that order.
// Entries that are not set or were destroyed are skipped. Nothing is cached: a window generated twice
// posts its events twice. Cost: linear in the nodes, no allocation but the events the nodes post.
//
// A reference is alive when set and not destroyed (Alive below); every lookup uses that test.
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/vector3.h"

namespace TL {

class BaseGroup;
class BaseTrack;
class TimelinePlayer;

template <class T>
bool Alive(const std::shared_ptr<T>& p) {
  return p && !p->IsDestroyed();
}

class BaseNode : public engine::Object {
 public:
  float begin_time_ = 0;
  float end_time_ = 0;

  // The begin time falls in the window.
  virtual void OnBegin(BaseGroup* group, BaseTrack* track) {
    (void)group;
    (void)track;
  }
  // The window overlaps the node; `time` is the overlap's later end. The window rule passes 0 as delta.
  virtual void OnUpdate(float time, float delta_time, BaseGroup* group, BaseTrack* track) {
    (void)time;
    (void)delta_time;
    (void)group;
    (void)track;
  }
  // The end time falls in the window.
  virtual void OnEnd(BaseGroup* group, BaseTrack* track) {
    (void)group;
    (void)track;
  }
  float duration() const { return end_time_ - begin_time_; }
};

class BaseTrack : public engine::Object {
 public:
  std::vector<std::shared_ptr<BaseNode>> nodes_;

  void GenEvent(float from, float to, BaseGroup* group);
  // By begin time, ascending; not stable. The player never calls it: it visits the stored order.
  void SortNodes();
  // The first node with begin <= t <= end.
  BaseNode* FindNodeByTime(float time) const;
  // The greatest end among 0 < end < t; the first in list order on a tie.
  BaseNode* FindNodeBeforeTime(float time) const;
  // The smallest begin among begin > t; the first in list order on a tie.
  BaseNode* FindNodeAfterTime(float time) const;
  // ByTime, else BeforeTime, else AfterTime; null when none.
  BaseNode* FindNodeNearTime(float time) const;

 protected:
  void DestroyNow() override;
};

class CameraEffectTrack : public BaseTrack {};
class CameraPathTrack : public BaseTrack {};
class PlotActionTrack : public BaseTrack {};
class PlotEffectTrack : public BaseTrack {};
class PlotSoundTrack : public BaseTrack {};
class PlotSubtitleTrack : public BaseTrack {};
class UnitActionTrack : public BaseTrack {};
class UnitCreateTrack : public BaseTrack {};
class UnitMoveTrack : public BaseTrack {};

class BaseGroup : public engine::Object {
 public:
  std::vector<std::shared_ptr<BaseTrack>> tracks_;

  void GenEvent(float from, float to);
  // The first alive track that is a T; null when none.
  template <class T>
  T* GetTrack() const {
    for (const auto& t : tracks_)
      if (Alive(t))
        if (auto* r = dynamic_cast<T*>(t.get())) return r;
    return nullptr;
  }

 protected:
  void DestroyNow() override;
};

class CameraGroup : public BaseGroup {};
class PlotGroup : public BaseGroup {};

// The group of one cutscene unit. A new group draws its guid once: -(uniform integer in [0, 99999)) from
// one process-wide generator seeded once, so groups made together differ; a loaded group keeps its own.
class UnitGroup : public BaseGroup {
 public:
  UnitGroup();
  int32_t unit_id_ = 0;
  int32_t unit_guid_ = 0;
};

class Timeline : public engine::Object {
 public:
  std::vector<std::shared_ptr<BaseGroup>> groups_;
  float length_ = 10;
  std::string title_ = "中文动画名";
  float map_id_ = 1;
  engine::Vector3 end_pos_;
  engine::Vector3 end_rot_;
  std::optional<std::string> end_spell_;
  float in_time_ = 0.2f;
  float out_time_ = 0.2f;

  // A new scene object "TimelinePlayer" with a player that plays this timeline; a new one each call.
  TimelinePlayer* Play();
  void GenEvent(float from, float to);
  // The first alive group that is a T; null when none.
  template <class T = BaseGroup>
  T* GetGroup() const {
    for (const auto& g : groups_)
      if (Alive(g))
        if (auto* r = dynamic_cast<T*>(g.get())) return r;
    return nullptr;
  }

 protected:
  void DestroyNow() override;
};

}  // namespace TL
