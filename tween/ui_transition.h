#pragma once
// UITransition: switches a widget between its normal and its disabled look: the image's sprite, the
// text's colour, the outline's colour and the button's interactable flag follow `interactable`. Writing
// the property applies the look at once; the look is also applied when the component awakes. Each part
// whose component is missing is skipped.
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/gui/image.h"
#include "engine/gui/selectable.h"
#include "engine/gui/text.h"
#include "engine/math/color.h"
#include "engine/render/sprite.h"
#include "text/ui_out_line.h"

class UITransition : public engine::Behaviour {
 public:
  bool m_interactable = true;
  engine::Ref<engine::Button> button_comp;
  engine::Ref<engine::Image> img_comp;
  std::shared_ptr<engine::Sprite> normal_sprite;
  std::shared_ptr<engine::Sprite> disabled_sprite;
  engine::Ref<engine::Text> text_comp;
  engine::Ref<UIOutLine> outline_comp;
  engine::Color normal_color = engine::Color(1, 1, 1, 1);
  engine::Color disabled_color = engine::Color(1, 1, 1, 1);
  engine::Color normal_outline_color = engine::Color(1, 1, 1, 1);
  engine::Color disabled_outline_color = engine::Color(1, 1, 1, 1);

  UITransition() = default;
  // A copy looks up its own button when it awakes.
  UITransition(const UITransition& other);

  bool interactable() const { return m_interactable; }
  void SetInteractable(bool value);
  // Applies the look of the current flag.
  void Apply();
  void Awake() override;
};
