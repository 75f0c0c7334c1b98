#pragma once
// EmojiData: the emoji atlas description, an asset loaded from the bundles (resource facade).
//   line_count   emoji cells per line of the atlas (4 when the asset does not say)
//   emoji_list   one EmojiInfo per emoji: id text, size, frame count, first cell index, speed (3 when
//                the asset does not say)
#include <string>
#include <vector>

#include "engine/core/object.h"

struct EmojiInfo {
  std::string id;
  float size = 0.0f;
  int frame = 0;
  int idx = 0;
  int speed = 3;
};

class EmojiData : public engine::Object {
 public:
  int line_count = 4;
  std::vector<EmojiInfo> emoji_list;
};
