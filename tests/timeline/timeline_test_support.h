// Shared by the timeline tests: the queue's 801 events in a comparable form, and a node that records the
// window rule's calls.
#pragma once

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "host/game_event_mgr.h"
#include "timeline/timeline.h"

namespace timeline_test {

// "name:kinds" where each value after the name is one letter: i int, f float, b bool, s string, n none,
// v Vector3, q Quaternion ("UnitRide:iiib").
inline std::string Shape(const GameEvent& e) {
  std::string s = std::get<std::string>(e.params_.at(0)) + ":";
  for (size_t i = 1; i < e.params_.size(); ++i) {
    const GameEventValue& v = e.params_[i];
    s += std::holds_alternative<int32_t>(v)              ? "i"
         : std::holds_alternative<float>(v)              ? "f"
         : std::holds_alternative<bool>(v)               ? "b"
         : std::holds_alternative<std::string>(v)        ? "s"
         : std::holds_alternative<std::monostate>(v)     ? "n"
         : std::holds_alternative<engine::Vector3>(v)    ? "v"
         : std::holds_alternative<engine::Quaternion>(v) ? "q"
                                                         : "?";
  }
  return s;
}

// Takes the queue's events; every one must be an untagged 801.
inline std::vector<GameEvent> Take() {
  std::vector<GameEvent> out;
  for (auto& e : GameEventMgr::GetInstance()->GetAllEvents()) {
    EXPECT_EQ(e.event_type_, GameEventMgr::ET_Timeline);
    EXPECT_FALSE(e.HasTag());
    out.push_back(std::move(e));
  }
  return out;
}

inline std::vector<std::string> Names(const std::vector<GameEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(std::get<std::string>(e.params_.at(0)));
  return out;
}

// Records "<tag> B", "<tag> U<time>", "<tag> E".
class RecordingNode : public TL::BaseNode {
 public:
  RecordingNode(std::string tag, float begin, float end, std::vector<std::string>* log)
      : tag_(std::move(tag)), log_(log) {
    begin_time_ = begin;
    end_time_ = end;
  }
  void OnBegin(TL::BaseGroup*, TL::BaseTrack*) override { log_->push_back(tag_ + " B"); }
  void OnUpdate(float time, float, TL::BaseGroup*, TL::BaseTrack*) override {
    std::ostringstream o;
    o << tag_ << " U" << time;
    log_->push_back(o.str());
  }
  void OnEnd(TL::BaseGroup*, TL::BaseTrack*) override { log_->push_back(tag_ + " E"); }

 private:
  std::string tag_;
  std::vector<std::string>* log_;
};

// A timeline of one group of `G` with one track holding `nodes`.
template <class G = TL::BaseGroup>
std::shared_ptr<TL::Timeline> OneTrack(std::vector<std::shared_ptr<TL::BaseNode>> nodes, float length = 10) {
  auto tl = std::make_shared<TL::Timeline>();
  auto group = std::make_shared<G>();
  auto track = std::make_shared<TL::BaseTrack>();
  track->nodes_ = std::move(nodes);
  group->tracks_.push_back(track);
  tl->groups_.push_back(group);
  tl->length_ = length;
  return tl;
}

}  // namespace timeline_test
