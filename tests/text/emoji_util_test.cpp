/*
 * Checks how EmojiUtil loads its table and keeps its template. Both are static and last from one
 * test to the next, so each test sets what it goes on to read.
 */
#include "text/emoji_util.h"

#include <gtest/gtest.h>

#include "engine/core/frame_loop.h"

TEST(EmojiUtil, SetEmojiDataReplacesTheTable) {
  EmojiData data;
  data.line_count = 8;
  data.emoji_list = {{"smile", 32, 4, 0, 10}, {"cry", 32, 2, 4, 5}};
  EmojiUtil::SetEmojiData(&data);
  EXPECT_EQ(EmojiUtil::Count(), 2u);
  EXPECT_EQ(EmojiUtil::line_count(), 8);
  ASSERT_NE(EmojiUtil::Find("cry"), nullptr);
  EXPECT_EQ(EmojiUtil::Find("cry")->idx, 4);

  EmojiData other;
  other.emoji_list = {{"wave", 16, 1, 0, 1}};
  EmojiUtil::SetEmojiData(&other);
  // Loading clears the old table first, so "smile" does not survive next to "wave".
  EXPECT_EQ(EmojiUtil::Find("smile"), nullptr);
  EXPECT_EQ(EmojiUtil::Count(), 1u);
}

TEST(EmojiUtil, RepeatedIdFailsAtTheSecondEntry) {
  EmojiData data;
  data.emoji_list = {{"a", 1, 1, 0, 1}, {"b", 1, 1, 1, 1}, {"a", 1, 1, 2, 1}};
  EXPECT_THROW(EmojiUtil::SetEmojiData(&data), std::invalid_argument);
  // "a" and "b" went in before the second "a" threw, and they stay.
  EXPECT_EQ(EmojiUtil::Count(), 2u);
}

TEST(EmojiUtil, NoDataEmptiesTheTableAndFails) {
  EmojiData data;
  data.emoji_list = {{"a", 1, 1, 0, 1}};
  EmojiUtil::SetEmojiData(&data);
  // The table is emptied before the throw, so the earlier "a" is gone too.
  EXPECT_THROW(EmojiUtil::SetEmojiData(nullptr), std::invalid_argument);
  EXPECT_EQ(EmojiUtil::Count(), 0u);
}

TEST(EmojiUtil, SetEmojiPrefabKeepsTheTemplate) {
  engine::FrameLoop loop;
  auto* prefab = engine::GameObject::Create("emoji");
  EmojiUtil::SetEmojiPrefab(prefab);
  EXPECT_EQ(EmojiUtil::emoji_go(), prefab);
  EmojiUtil::SetEmojiPrefab(nullptr);
  EXPECT_EQ(EmojiUtil::emoji_go(), nullptr);
}
