#pragma once
// EmojiAssetType: the emoji atlas description (EmojiData) as a bundle asset type, and its hand-over to
// the emoji table when the resource facade's start-up preload has it.
//
//   EmojiAssetType::Register();   // once, before bundles load or build (the client and bundletool do)
//
// Source form (a bundle manifest entry of type "EmojiData", JSON file):
//   {"line_count": 8, "emoji_list": [{"id": "smile", "size": 1.5, "frame": 4, "idx": 0, "speed": 10}]}
// Every field is optional: line_count 4, an entry's speed 3, its other numbers 0 and its id empty;
// "id" must be text, the numbers numbers (line_count, frame, idx and speed whole ones), else the build
// fails naming the field. The payload is one SerializedValue map of the same shape; a payload of
// another shape is refused on load (logged by the bundle, no asset).
//
// Register also installs GameResourceMgr::emoji_handler: EmojiUtil::SetEmojiData with the preloaded
// data (throwing when it is missing or not EmojiData, after emptying the table), then
// EmojiUtil::SetEmojiPrefab with the preloaded template. Main thread only.
class EmojiAssetType {
 public:
  EmojiAssetType() = delete;
  static void Register();
};
