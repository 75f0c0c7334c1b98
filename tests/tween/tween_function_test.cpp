#include "tween/tween_function.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace Tweening {
namespace {

TEST(TweenFunction, EmptyCallablesGiveAnEmptyFunctionThatThrowsWhenCalled) {
  float (*null_fn)() = nullptr;
  const TweenFunction<float()> cases[] = {TweenFunction<float()>(), nullptr, std::function<float()>(), null_fn};
  for (const auto& f : cases) {
    EXPECT_FALSE(f);
    EXPECT_THROW(f(), std::bad_function_call);
  }
}

TEST(TweenFunction, SmallAndLargeCallablesAreCalledCopiedAndMovedAlike) {
  float value = 0;
  float* p = &value;
  TweenFunction<void(float)> small = [p](float x) { *p = x; };
  // A capture that owns memory cannot be copied as bytes: it lives on the heap.
  auto text = std::make_shared<std::string>();
  TweenFunction<void(float)> large = [text, suffix = std::string("!")](float x) {
    *text += std::to_string(static_cast<int>(x)) + suffix;
  };
  TweenFunction<void(float)> small_copy = small, large_copy = large;
  small_copy(2);
  large_copy(3);
  large(4);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(*text, "3!4!");

  TweenFunction<void(float)> moved = std::move(large_copy);
  EXPECT_FALSE(large_copy);  // NOLINT: checking the moved-from state on purpose
  moved(5);
  EXPECT_EQ(*text, "3!4!5!");
  large = nullptr;
  moved = nullptr;
  EXPECT_EQ(text.use_count(), 1);  // every heap copy released its capture
}

TEST(TweenFunction, ReturnsTheCallablesResultAndTakesStdFunctions) {
  std::function<int(int)> twice = [](int x) { return 2 * x; };
  TweenFunction<int(int)> f = twice;
  EXPECT_EQ(f(21), 42);
  TweenFunction<int(int)> g = [](int x) { return x + 1; };
  EXPECT_EQ(g(1), 2);
}

}  // namespace
}  // namespace Tweening
