// Parameters of a controller: an integer default made from a float.
#include "engine/animation/animator_controller.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine::testing {
namespace {

// Makes Int parameters from floats and checks the conversion to an integer default, including
// values for which a plain cast would be undefined.
TEST(AnimatorControllerParameter, AnIntegerDefaultSaturatesAtTheIntRange) {
  struct Case {
    float value;
    int expected;
  };
  // Fractions drop toward zero, so -2.7 gives -2, and NaN gives 0. 2147483520 is the largest float
  // below 2^31 and must pass unchanged.
  const Case cases[] = {{3e9f, 2147483647}, {-3e9f, -2147483647 - 1}, {std::numeric_limits<float>::infinity(), 2147483647},
                        {std::numeric_limits<float>::quiet_NaN(), 0}, {-2.7f, -2}, {2147483520.0f, 2147483520}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    EXPECT_EQ(AnimatorControllerParameter("n", AnimatorControllerParameterType::Int, k.value).defaultInt, k.expected);
  }
}

}  // namespace
}  // namespace engine::testing
