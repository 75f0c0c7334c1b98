#pragma once
// UITweenParallel: plays one designer-defined group of scale, move and alpha tweens together on rect_.
// Its tweens stop when the component is disabled or destroyed.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/canvas_group.h"
#include "tween/listener_call.h"
#include "tween/tween_core.h"

enum class TweenAction : int32_t { Scale = 1, Move = 2, Alpha = 3 };

struct TweenTypeData {
  TweenAction tween_action_ = TweenAction(0);
  bool complete_callbask_ = false;  // this tween's completion invokes the component's delegate
  std::vector<float> to_;
  std::vector<float> from_;
  float delay_time_ = 0.0f;
  float duration_ = 0.0f;
  int32_t loops_ = 0;
  Tweening::Ease ease_type_ = Tweening::Ease(0);
  Tweening::LoopType loop_type_ = Tweening::LoopType(0);
};

struct TweenGroup {
  std::vector<TweenTypeData> tween_data_list_;
};

class UITweenParallel : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> rect_;
  bool is_auto_play_ = true;
  std::vector<TweenGroup> tween_groups_;
  std::vector<Tweening::TweenPtr<Tweening::Tweener>> tweener_list_;
  engine::Ref<engine::CanvasGroup> canvas_group_;
  std::function<void()> CompleteCallBack;

  // Kills the playing tweens and plays group 0 (nothing without groups).
  void Play();
  // Logs " Play Tween Group index is null " and changes nothing for an index that names no group.
  void PlayTargetGroup(int32_t group_index);
  void OnTweenComplete() { GroupCompleted(true); }
  // A group tween completed; `reports_completion`: its completion flag.
  void GroupCompleted(bool reports_completion) {
    if (reports_completion) ui_tween::CallListener(CompleteCallBack);
  }

  void OnEnable() override;
  void OnDisable() override { KillAll(); }
  void OnDestroy() override { KillAll(); }
  void OnCloned(const engine::CloneMap&) override {
    tweener_list_.clear();
    canvas_group_ = nullptr;
    CompleteCallBack = nullptr;
  }

 private:
  void KillAll();
  void PlayGroup(size_t index);
  engine::CanvasGroup* canvas_group();
};
