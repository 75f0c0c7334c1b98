#pragma once
// UIAnimBase: a small curve-driven animation of one interface property, run from the object's own frame
// callback (no tween). Every enable restarts it: run time 0, run count 0, UpdateAnim(0). Each frame, until
// it finishes, the run time grows by the scaled frame step; a run that reaches time_ counts one, and when
// repeat_count runs are done (0: never) the component finishes, applies 1 and raises OnTriggerEvent once,
// else the next run starts and the frame applies 0. A finished component keeps its end until enabled again.
//
//   auto* s = go->AddComponent<UIAnimScale>();
//   s->time_ = 0.3f;  s->end_scale_ = {1.2f, 1.2f, 1};   // designer values (templates)
//   s->OnTriggerEvent.Add([] { ... });                    // once, when the last run ends
//
// time_ must be above 0: one that is not gives every frame the end of a run (process 1) and a warning on
// the first frame after each enable, so the object never takes a non-finite value. The family:
// UIAnimAlpha (canvas group alpha, only when the object has one), UIAnimPosition (3D anchored position,
// with an optional arc), UIAnimScale (local scale), UIAnimSize (size delta); each maps process through
// curve_, linear from 0 to 1 by default.
#include <cstdint>

#include "engine/animation/animation_curve.h"
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

using TriggerEvent = engine::Event<>;

class UIAnimBase : public engine::Behaviour {
 public:
  // The fields read every frame come last, next to the subclass's own, so a frame touches few cache lines.
  TriggerEvent OnTriggerEvent;
  engine::Ref<engine::RectTransform> _rect_;

 private:
  // The transform _rect_ was looked up on, by address and id: while it is still the object's transform it
  // is alive, so the per-frame write needs no handle check.
  const engine::Transform* rect_of_ = nullptr;
  int rect_of_id_ = 0;

 public:
  float time_ = 0.0f;
  float repeat_count = 1.0f;
  float cur_time_ = 0.0f;
  float cur_count_ = 0.0f;
  bool is_finish_ = false;

  UIAnimBase() = default;
  // A copy starts with no listeners and finds its own rectangle.
  UIAnimBase(const UIAnimBase& other);

  // Restarts from the beginning (the enable handler; scripts may call it).
  void OnEnable() override;
  virtual void UpdateAnim(float process) { (void)process; }
  void Update() override;
  // The object's rectangle transform, looked up again only when the object's transform changed (a
  // RectTransform added later); null when the object has none.
  engine::RectTransform* rect() {
    // While nothing was destroyed the object's transform is the one looked up last: a replaced transform
    // counts as destroyed. This skips reading the object and its transform each frame.
    if (engine::Object::DestroyEpoch() == rect_epoch_) return rect_raw_;
    return LookUpRect();
  }

  // The default curve of the family: (0, 0) to (1, 1), tangents 1, a straight line.
  static engine::AnimationCurve DefaultCurve();

 protected:
  // Runs on enable before the restart (lookups, directions).
  virtual void Prepare() {}
  // The timer of one frame (see above): true with the process to apply, false when there is nothing to
  // write (finished before this frame, or destroyed by a listener).
  bool Advance(float* process);

 private:
  engine::RectTransform* rect_raw_ = nullptr;
  uint64_t rect_epoch_ = 0;  // the destroy epoch at the last check; 0: never checked (epochs start at 1)

  engine::RectTransform* LookUpRect();
  [[gnu::cold, gnu::noinline]] void WarnNoTime();
  // A run reached its end: counts it and finishes or restarts; false when a listener destroyed us.
  [[gnu::noinline]] bool EndRun();
};

class UIAnimAlpha : public UIAnimBase {
 public:
  engine::AnimationCurve curve_ = DefaultCurve();
  engine::Ref<engine::CanvasGroup> cavas_group_;

  UIAnimAlpha() = default;
  UIAnimAlpha(const UIAnimAlpha& other) : UIAnimBase(other), curve_(other.curve_) {}
  void UpdateAnim(float process) override;

 protected:
  void Prepare() override;
};

class UIAnimPosition : public UIAnimBase {
 public:
  engine::Vector3 start_pos_;
  engine::Vector3 end_pos_;
  engine::AnimationCurve curve_ = DefaultCurve();
  // Below 0: the path bulges by |arc_height_| to the left of the motion, most at the point arc_pct_ of
  // the run; 0 or more: a straight path.
  float arc_height_ = 0.0f;
  float arc_pct_ = 0.0f;
  engine::Vector2 arc_dir_;
  engine::Vector2 anim_dir_;

  void SetStartPos(const engine::Vector3& pos);
  void SetEndPos(const engine::Vector3& pos);
  // anim_dir_ = (end - start) in x and y; arc_dir_ = anim_dir_ turned 90 degrees clockwise, normalised.
  void UpdateDir();
  // Final: Update calls it directly.
  void UpdateAnim(float process) final;
  void Update() override;
  // The position at a process, written by UpdateAnim.
  engine::Vector3 PositionAt(float process) const;

 protected:
  void Prepare() override { UpdateDir(); }
};

class UIAnimScale : public UIAnimBase {
 public:
  engine::Vector3 start_scale_;
  engine::Vector3 end_scale_;
  engine::AnimationCurve curve_ = DefaultCurve();

  void UpdateAnim(float process) override;
};

class UIAnimSize : public UIAnimBase {
 public:
  engine::Vector2 start_size_;
  engine::Vector2 end_size_;
  engine::AnimationCurve curve_ = DefaultCurve();

  void UpdateAnim(float process) override;
};
