/*
 * Checks that a TweenCallback runs its handlers in the order they were added, that a keyed handler
 * can be removed, and that a call in progress finishes the list it began with. Assigning a new
 * handler to one callback leaves its earlier copies with the old list.
 */
#include "tween/tween_callback.h"

#include <gtest/gtest.h>

#include <string>

namespace Tweening {
namespace {

TEST(TweenCallback, InvokesHandlersInOrderAdded) {
  std::string out;
  TweenCallback cb;
  EXPECT_FALSE(cb);
  cb();  // empty: nothing
  cb.Add([&] { out += "a"; });
  cb.Add([&] { out += "b"; }, 7);
  cb.Add(nullptr);  // ignored
  EXPECT_EQ(cb.size(), 2u);
  cb();
  EXPECT_EQ(out, "ab");
}

TEST(TweenCallback, RemovesTheLastHandlerWithTheKey) {
  std::string out;
  TweenCallback cb;
  cb.Add([&] { out += "1"; }, 5);
  cb.Add([&] { out += "2"; });
  cb.Add([&] { out += "3"; }, 5);
  // Handler 3 goes and 1 stays, though both have key 5; the second Remove(5) below takes 1.
  EXPECT_TRUE(cb.Remove(5));
  cb();
  EXPECT_EQ(out, "12");
  EXPECT_FALSE(cb.Remove(9));
  EXPECT_FALSE(cb.Remove(0));  // anonymous handlers cannot be removed singly
  EXPECT_TRUE(cb.Remove(5));
  EXPECT_EQ(cb.size(), 1u);
}

TEST(TweenCallback, AssignmentReplacesAndCopiesShareTheList) {
  int a = 0, b = 0;
  TweenCallback cb = [&] { ++a; };
  TweenCallback copy = cb;
  cb = [&] { ++b; };
  copy();
  cb();
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  cb = nullptr;
  EXPECT_FALSE(cb);
}

TEST(TweenCallback, HandlerChangingItsCallbackDoesNotDisturbTheRunningCall) {
  std::string out;
  TweenCallback* cb = new TweenCallback;
  cb->Add([&] {
    out += "x";
    delete cb;  // the callback object itself goes away mid-call
    cb = nullptr;
  });
  cb->Add([&] { out += "y"; });
  (*cb)();
  EXPECT_EQ(out, "xy");
  TweenCallback self;
  self.Add([&] {
    out += "s";
    self.Clear();
    self.Add([&] { out += "new"; });
  });
  self.Add([&] { out += "t"; });
  // The first call still reaches "t" despite the Clear; the handler added meanwhile waits for the
  // next call.
  self();
  EXPECT_EQ(out, "xyst");
  self();
  EXPECT_EQ(out, "xystnew");
}

}  // namespace
}  // namespace Tweening
