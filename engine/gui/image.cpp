#include "engine/gui/image.h"

#include "engine/math/mathf.h"

namespace engine {

void Image::SetFillAmount(float amount) {
  fill_amount_ = Mathf::Clamp01(amount);
}

}  // namespace engine
