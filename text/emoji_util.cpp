/*
 * Holds one process-wide table of emoji by id, the atlas line count and the template object,
 * replaced through the setters and read by the rich text.
 */
#include "text/emoji_util.h"

#include <stdexcept>
#include <unordered_map>

namespace {

struct Table {
  std::unordered_map<std::string, EmojiInfo> by_id;
  int line_count = 0;
  engine::Ref<engine::GameObject> emoji_go;
};

Table& T() {
  static Table t;
  return t;
}

}  // namespace

void EmojiUtil::SetEmojiData(const EmojiData* data) {
  Table& t = T();
  t.by_id.clear();
  if (!data) throw std::invalid_argument("EmojiUtil.SetEmojiData: no emoji data");
  for (const EmojiInfo& info : data->emoji_list) {
    // A throw here leaves line_count at its former value, since it is set only after the last
    // entry.
    if (!t.by_id.emplace(info.id, info).second)
      throw std::invalid_argument("EmojiUtil.SetEmojiData: emoji id \"" + info.id + "\" listed twice");
  }
  t.line_count = data->line_count;
}

void EmojiUtil::SetEmojiPrefab(engine::GameObject* prefab) { T().emoji_go = prefab; }

// The pointer leads into the table and is valid only until the next SetEmojiData clears it.
const EmojiInfo* EmojiUtil::Find(const std::string& id) {
  auto it = T().by_id.find(id);
  return it == T().by_id.end() ? nullptr : &it->second;
}

size_t EmojiUtil::Count() { return T().by_id.size(); }

int EmojiUtil::line_count() { return T().line_count; }

engine::GameObject* EmojiUtil::emoji_go() { return T().emoji_go.Get(); }
