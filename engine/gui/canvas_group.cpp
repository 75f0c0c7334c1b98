#include "engine/gui/canvas_group.h"

#include "engine/math/mathf.h"

namespace engine {

void CanvasGroup::SetAlpha(float alpha) {
  alpha_ = Mathf::Clamp01(alpha);
}

}  // namespace engine
