#pragma once
// EmojiUtil: the process-wide emoji table the rich text reads.
//
//   EmojiUtil::SetEmojiData(data);    // replaces the table with data->emoji_list, in order
//   const EmojiInfo* e = EmojiUtil::Find("smile");
//
// SetEmojiData empties the table first; a repeated id throws std::invalid_argument at the second
// entry (the entries before it stay); no data empties the table and throws. SetEmojiPrefab stores
// the object template emoji images are made from, unchecked. Main thread only.
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "text/emoji_data.h"

class EmojiUtil {
 public:
  EmojiUtil() = delete;

  static void SetEmojiData(const EmojiData* data);
  static void SetEmojiPrefab(engine::GameObject* prefab);

  static const EmojiInfo* Find(const std::string& id);
  static size_t Count();
  static int line_count();
  static engine::GameObject* emoji_go();
};
