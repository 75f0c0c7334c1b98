/*
 * Pins down which clip shapes are refused, how length follows from shape, and how interleaved
 * values are copied in and out from a frame offset.
 */
#include "engine/audio/audio_clip.h"

#include <gtest/gtest.h>

using engine::AudioClip;

TEST(AudioClip, CreateChecksItsShape) {
  EXPECT_EQ(AudioClip::Create("a", -1, 1, 8000, false), nullptr);
  EXPECT_EQ(AudioClip::Create("a", 10, 0, 8000, false), nullptr);
  EXPECT_EQ(AudioClip::Create("a", 10, 1, 0, false), nullptr);
  auto clip = AudioClip::Create("voice", 100, 2, 8000, true);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->name(), "voice");
  EXPECT_EQ(clip->samples(), 100);
  EXPECT_EQ(clip->values().size(), 200u);
  EXPECT_TRUE(clip->stream());
  EXPECT_FLOAT_EQ(clip->length(), 100.0f / 8000.0f);
}

TEST(AudioClip, DataMovesFromAFrameAndNeverPastTheEnd) {
  auto clip = AudioClip::Create("c", 3, 2, 8000, false);
  EXPECT_TRUE(clip->SetData({1, 2, 3, 4}, 1));  // frames 1 and 2
  std::vector<float> all(6);
  EXPECT_TRUE(clip->GetData(all, 0));
  EXPECT_EQ(all, (std::vector<float>{0, 0, 1, 2, 3, 4}));
  // Five values from frame 1 would fill indexes 2 to 6, but the last index is 5.
  std::vector<float> too_many(5);
  EXPECT_FALSE(clip->GetData(too_many, 1));
  EXPECT_FALSE(clip->SetData({1}, -1));
  EXPECT_FALSE(clip->SetData({1, 2, 3}, 2));
  // The refused write at frame 2 changed nothing, not even the values that would have fitted.
  EXPECT_EQ(clip->values()[5], 4);
}
