#pragma once
// The track animations: a list of tracks played in parallel on the component's own object, one cached
// tweener per track (TrackTweenAnimation), for interface objects (UITweenAnimation) and scene objects
// (TweenAnimation).
//
// A track's tweener is made on the first play operation that needs it: the track's start value is written
// to the object at once, the tween runs to the end value, with the track's delay, loops and ease (its
// curve for CustomEase), and stays registered after completing (auto-kill off) so that replays reuse it.
// Editing a track does not touch its cached tweener: the new values are used once KillTween, ClearAnim or
// Restart(true) has dropped it. Each track's completion invokes CompleteCallBack with the track's index.
// A track of a type the component does not know gives no tweener and is skipped by every play operation.
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/game_object.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/camera.h"
#include "tween/listener_call.h"
#include "tween/tween_core.h"

// The track types of UITweenAnimation.
enum class AnimType : int32_t { AnchorPos = 1, Rotate = 2, Scale = 3, Fade = 4, SizeDelta = 5, FillAmount = 6 };

// The track types of TweenAnimation (TweenAnimation::AnimType).
enum class SceneAnimType : int32_t { Position = 1, Rotate = 2, Scale = 3, LocalPosition = 4 };

// One track; each type reads the pair of start and end values that fits it.
template <class Type>
struct TweenTrack {
  Type anim_type_ = Type(1);
  float duration_ = 0.2f;
  float delay_time_ = 0.0f;
  int32_t loops_ = 1;
  Tweening::LoopType loop_type_ = Tweening::LoopType::Restart;
  Tweening::Ease ease_type_ = Tweening::Ease::Linear;
  engine::Vector3 from_vector3_;
  engine::Vector3 to_vector3_;
  engine::Vector2 from_vector2_;
  engine::Vector2 to_vector2_;
  float from_float_ = 0.0f;
  float to_float_ = 0.0f;
  // The ease of a CustomEase track.
  engine::AnimationCurve ease_curve_{engine::Keyframe(0.0f, 0.0f), engine::Keyframe(1.0f, 1.0f)};
};

using TweenAnim = TweenTrack<AnimType>;

template <class Track>
class TrackTweenAnimation : public engine::Behaviour {
 public:
  using Type = decltype(Track::anim_type_);  // both kinds have Rotate and Scale

  bool is_auto_play_ = true;  // Restart() when enabled
  bool is_awake_ = false;     // play operations do nothing before the engine has created the component
  std::vector<Track> anim_list_;
  std::function<void(int32_t)> CompleteCallBack;
  std::map<int32_t, Tweening::TweenPtr<Tweening::Tweener>> tweener_dict_;  // by track index; null: no tweener

  // Each, for every track: its tweener (made now when not cached) played, paused, played forward or back.
  void Play();
  void Pause();
  void PlayForward();
  void PlayBack();
  // Every track's tweener rewound with its delay and played.
  void Restart();
  // Drops the tweeners and plays a new one for every track; `is_from`: from the end value back to the start.
  void Restart(bool is_from);
  // Kills every cached tweener and empties the cache.
  void KillTween();
  // Empties the track list, then KillTween().
  void ClearAnim();

  // Each writes one field of the track at `index` (an index outside the list is ignored); a cached tweener
  // keeps the values it was made with.
  void SetFromVector3(engine::Vector3 val, int32_t index) { Edit(index, [&](Track& t) { t.from_vector3_ = val; }); }
  void SetToVector3(engine::Vector3 val, int32_t index) { Edit(index, [&](Track& t) { t.to_vector3_ = val; }); }
  void SetFromVector2(engine::Vector2 val, int32_t index) { Edit(index, [&](Track& t) { t.from_vector2_ = val; }); }
  void SetToVector2(engine::Vector2 val, int32_t index) { Edit(index, [&](Track& t) { t.to_vector2_ = val; }); }
  void SetFromFloat(float val, int32_t index) { Edit(index, [&](Track& t) { t.from_float_ = val; }); }
  void SetToFloat(float val, int32_t index) { Edit(index, [&](Track& t) { t.to_float_ = val; }); }
  void SetDelayTime(float val, int32_t index) { Edit(index, [&](Track& t) { t.delay_time_ = val; }); }
  void SetDuration(float val, int32_t index) { Edit(index, [&](Track& t) { t.duration_ = val; }); }

  // Each appends a track of that type with these values (the component's own types add the others).
  void AddRotateAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                     Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3) {
    AddTrack(Type::Rotate, duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3);
  }
  void AddScaleAnim(float duration, float delay_time, int32_t loop, Tweening::LoopType loop_type,
                    Tweening::Ease ease_type, engine::Vector3 from_vector3, engine::Vector3 to_vector3) {
    AddTrack(Type::Scale, duration, delay_time, loop, loop_type, ease_type, from_vector3, to_vector3);
  }

  // Fills the track's start and end values from two objects: Rotate tracks take their world rotations seen
  // from this object's parent (this object's own local angles without from_go); the position tracks their
  // places (each class says how). False, logged, nothing changed: an index outside the list or an object
  // the track needs is missing. Other track types: nothing, true.
  bool SetFromAndToByGo(engine::GameObject* from_go, engine::GameObject* to_go, engine::Camera* canvas_camera,
                        int32_t index);
  // Writes every track's start value to the object, leaving the tweeners alone.
  void ResetStartValue();
  // The largest duration + delay over the tracks (loops not counted); 0 without tracks.
  float GetCompleteTime() const;
  // A track's tweener completed.
  void TrackCompleted(int32_t track_index) {
    ui_tween::CallListener(CompleteCallBack, track_index);
  }

  void Awake() override { is_awake_ = true; }
  void OnEnable() override;
  void OnDestroy() override { KillTween(); }
  // A copy makes its own tweeners and has no listener yet.
  void OnCloned(const engine::CloneMap& map) override;

 protected:
  // Writes the track's start value to the object; false for a type this component does not play (or an
  // object that lacks what the type animates).
  virtual bool WriteStart(const Track& track) = 0;
  // The tween to the track's end value over its duration (after WriteStart succeeded).
  virtual Tweening::TweenPtr<Tweening::Tweener> CreateTween(const Track& track) = 0;
  // The position tracks of SetFromAndToByGo; false (logged) when something it needs is missing.
  virtual bool PlacesByGo(Track& track, engine::GameObject* from_go, engine::GameObject* to_go,
                          engine::Camera* canvas_camera) = 0;
  virtual const char* TypeName() const = 0;
  // Forgets the cached engine components (a copy looks them up on its own object).
  virtual void ForgetComponents() {}

  // Appends a track with these values (the others as a new track has them) and returns it.
  Track& AddTrack(Type type, float duration, float delay_time, int32_t loops,
                  Tweening::LoopType loop_type, Tweening::Ease ease_type);
  void AddTrack(Type type, float duration, float delay_time, int32_t loops,
                Tweening::LoopType loop_type, Tweening::Ease ease_type, engine::Vector3 from_vector3,
                engine::Vector3 to_vector3);
  // Rotate tracks: world euler angles written first, the local rotation tweened.
  void WriteWorldAngles(const Track& track);
  Tweening::TweenPtr<Tweening::Tweener> LocalRotate(const Track& track);

 private:
  // The cached tweener of a track, else a new one made, set up and cached (null for no tweener).
  Tweening::Tweener* GetTweener(int32_t index);
  template <class F>
  void ForEachTweener(F&& f);
  template <class F>
  void Edit(int32_t index, F&& f) {
    if (index >= 0 && static_cast<size_t>(index) < anim_list_.size()) f(anim_list_[static_cast<size_t>(index)]);
  }
};
