/*
 * Follows the EmojiData asset from JSON source to the emoji table: BuildEmoji packs the source
 * into a bundle, the bundle is loaded from memory, and GameResourceMgr::emoji_handler passes the
 * data and the template to EmojiUtil. Every test first makes a frame loop and registers the types,
 * because the manifest names the type only by the text "EmojiData". Refused sources are checked by
 * the part of the error that names the field.
 */
#include "text/emoji_asset_type.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/registration/registration.h"
#include "assets/game_resource_mgr.h"
#include "engine/content/asset_bundle.h"
#include "engine/content/bundle_builder.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "text/emoji_data.h"
#include "text/emoji_util.h"

namespace {

namespace fs = std::filesystem;

// Builds one bundle "emoji.abd" holding the EmojiData asset "EmojiInfo" from `source` (JSON text).
bool BuildEmoji(const std::string& source, std::vector<uint8_t>* bytes, std::string* error) {
  // Calls within one process share this folder, so each call removes it again before returning.
  fs::path dir = fs::temp_directory_path() / ("emoji_type_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // builder reads it.
  std::ofstream(dir / "EmojiInfo.json") << source;
  // The extra braces make "bundles" and "assets" arrays of one object each; with fewer, the JSON
  // library would read the lists as objects.
  nlohmann::ordered_json manifest = {
      {"bundles",
       {{{"name", "emoji.abd"}, {"assets", {{{"file", "EmojiInfo.json"}, {"type", "EmojiData"}, {"name", "EmojiInfo"}}}}}}}};
  std::vector<engine::BuiltBundle> built;
  bool ok = engine::BundleBuilder::Build(manifest, dir, &built, error);
  fs::remove_all(dir);
  // On failure `bytes` is left as it was and only `error` tells what happened.
  if (ok) *bytes = built.at(0).bytes;
  return ok;
}

}  // namespace

TEST(EmojiAssetType, BuildsAndLoadsTheEmojiAtlasDescription) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildEmoji(R"({"line_count": 8, "emoji_list": [{"id": "smile", "size": 1.5, "frame": 4, "idx": 3,
                            "speed": 10}, {"id": "wink"}]})",
                         &bytes, &error))
      << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  auto data = bundle->LoadAsset<EmojiData>("EmojiInfo");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->name(), "EmojiInfo");
  EXPECT_EQ(data->line_count, 8);
  ASSERT_EQ(data->emoji_list.size(), 2u);
  EXPECT_EQ(data->emoji_list[0].id, "smile");
  EXPECT_FLOAT_EQ(data->emoji_list[0].size, 1.5f);
  EXPECT_EQ(data->emoji_list[0].frame, 4);
  EXPECT_EQ(data->emoji_list[0].idx, 3);
  EXPECT_EQ(data->emoji_list[0].speed, 10);
  EXPECT_EQ(data->emoji_list[1].id, "wink");
  // "wink" gives only its id, so its frame falls back to 0.
  EXPECT_EQ(data->emoji_list[1].frame, 0);
  bundle->Unload(true);
}

TEST(EmojiAssetType, RefusesASourceOfAnotherShape) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  std::vector<uint8_t> bytes;
  std::string error;
  // A wrong type is refused both inside an entry, here a number as id, and at the top level,
  // below.
  EXPECT_FALSE(BuildEmoji(R"({"emoji_list": [{"id": 5}]})", &bytes, &error));
  EXPECT_NE(error.find("\"id\" is not text"), std::string::npos) << error;
  EXPECT_FALSE(BuildEmoji(R"({"line_count": "eight"})", &bytes, &error));
  EXPECT_NE(error.find("line_count"), std::string::npos) << error;
}

TEST(EmojiAssetType, HandsThePreloadedAssetsToTheEmojiTable) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  auto data = std::make_shared<EmojiData>();
  data->line_count = 4;
  data->emoji_list = {{"smile", 1, 2, 0, 8}};
  auto go = engine::GameObject::Create("EmojiGo");
  // The handler takes shared ownership, while Create returns a plain pointer, hence
  // shared_from_this.
  GameResourceMgr::emoji_handler(data, go->shared_from_this());
  EXPECT_EQ(EmojiUtil::line_count(), 4);
  ASSERT_NE(EmojiUtil::Find("smile"), nullptr);
  EXPECT_EQ(EmojiUtil::emoji_go(), go);
  // Missing data is an error, but the template is kept.
  auto other = engine::GameObject::Create("EmojiGo2");
  EXPECT_THROW(GameResourceMgr::emoji_handler(nullptr, other->shared_from_this()), std::invalid_argument);
  // The throw comes after the work: "smile" is gone from the table and EmojiGo2 has replaced
  // EmojiGo.
  EXPECT_EQ(EmojiUtil::Count(), 0u);
  EXPECT_EQ(EmojiUtil::emoji_go(), other);
}

TEST(EmojiAssetType, AnAssetThatLeavesOutLineCountAndSpeedGetsTheirDefaults) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(BuildEmoji(R"({"emoji_list": [{"id": "smile", "size": 0.25, "frame": 8, "idx": 6}]})", &bytes, &error))
      << error;
  auto bundle = engine::AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  auto data = bundle->LoadAsset<EmojiData>("EmojiInfo");
  ASSERT_NE(data, nullptr);
  // Left out, line_count becomes 4 and speed 3, not 0 as frame does.
  EXPECT_EQ(data->line_count, 4);
  ASSERT_EQ(data->emoji_list.size(), 1u);
  EXPECT_EQ(data->emoji_list[0].speed, 3);
  EXPECT_EQ(data->emoji_list[0].idx, 6);
  bundle->Unload(true);
}

TEST(EmojiAssetType, RefusesWholeNumbersPastAnInt) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  std::vector<uint8_t> bytes;
  std::string error;
  // 1e12 is whole but above 2147483647, so it fails on range and not as a fraction; -3e9 below is
  // under -2147483648.
  EXPECT_FALSE(BuildEmoji(R"({"emoji_list": [{"id": "x", "idx": 1e12}]})", &bytes, &error));
  EXPECT_NE(error.find("\"idx\" is out of range"), std::string::npos) << error;
  EXPECT_FALSE(BuildEmoji(R"({"line_count": -3e9})", &bytes, &error));
  EXPECT_NE(error.find("line_count is out of range"), std::string::npos) << error;
}

TEST(EmojiAssetType, TheBuilderRefusesAFractionWhereAWholeNumberGoes) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  struct Case {
    const char* source;
    // The text the error must contain: the field's path and the refused value.
    const char* names;
  };
  // Entries count from 0, so the 2.5 in the second entry is reported as emoji_list[1].frame.
  const Case cases[] = {
      {R"({"line_count": 1.5})", "line_count is 1.5, not a whole number"},
      {R"({"emoji_list": [{"id": "a"}, {"id": "b", "frame": 2.5}]})", "emoji_list[1].frame is 2.5, not a whole number"},
      {R"({"emoji_list": [{"id": "a", "idx": 0.25}]})", "emoji_list[0].idx is 0.25, not a whole number"},
      {R"({"emoji_list": [{"id": "a", "speed": 1.5}]})", "emoji_list[0].speed is 1.5, not a whole number"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    // Fresh for each case, so a message from the previous one cannot satisfy the checks.
    std::string error;
    EXPECT_FALSE(BuildEmoji(c.source, &bytes, &error)) << c.source;
    EXPECT_NE(error.find("EmojiInfo.json"), std::string::npos) << error;
    EXPECT_NE(error.find(c.names), std::string::npos) << error;
  }
  // A size is a fraction of the sheet, and 2.0 is whole.
  std::vector<uint8_t> bytes;
  std::string error;
  // What counts is the value, not the spelling: 2.0 and 3.0 are accepted for whole-number fields
  // despite the decimal point.
  EXPECT_TRUE(BuildEmoji(R"({"line_count": 2.0, "emoji_list": [{"id": "a", "size": 0.5, "idx": 3.0}]})", &bytes, &error))
      << error;
}
