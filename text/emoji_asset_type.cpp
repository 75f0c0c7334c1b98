/*
 * Reads a decoded value into an EmojiData asset and hands the preloaded asset to the emoji table.
 * Load and Build share one reader, Read, which checks the top-level map and calls ReadEntry for
 * each list item; they differ only in the strict flag, which refuses fractions when building. The
 * first problem found stops the read, leaving a message and no asset. Register connects both to
 * the asset registry and installs the handler that fills EmojiUtil.
 */
#include "text/emoji_asset_type.h"

#include <cmath>
#include <stdexcept>

#include "assets/game_resource_mgr.h"
#include "engine/content/asset_type_registry.h"
#include "engine/content/serialized_value.h"
#include "engine/core/number_format.h"
#include "text/emoji_data.h"
#include "text/emoji_util.h"

namespace {

using engine::SerializedValue;
using Kind = SerializedValue::Kind;

// Whether a number converts to an int (NaN and values past the int's range do not).
bool InIntRange(double v) { return v >= -2147483648.0 && v < 2147483648.0; }

// The builder refuses a fraction where a whole number goes; the loader truncates it, as bundles built
// before that refusal hold such values.
std::string NotWhole(const std::string& field, double v) {
  return field + " is " + engine::FormatNumber(v) + ", not a whole number";
}

// Fills one entry from its map, or returns false with the message set. On failure the entry may be
// partly filled, so the caller drops it together with the whole asset.
bool ReadEntry(const SerializedValue& v, size_t index, bool strict, EmojiInfo* out, std::string* error) {
  if (v.kind() != Kind::Map) {
    *error = "an emoji_list entry is not a map";
    return false;
  }
  // A missing key succeeds without touching the value, which is how the defaults put in by the
  // caller survive. With whole set, 2.5 is refused when strict and becomes 2 at the final cast
  // otherwise.
  auto number = [&](const char* key, double* value, bool whole) {
    const SerializedValue* f = v.Find(key);
    if (!f) return true;
    if (!f->is_number()) {
      *error = std::string("emoji field \"") + key + "\" is not a number";
      return false;
    }
    *value = f->AsDouble();
    // The range is tested before the cast because converting a double outside the int range is
    // undefined. NaN fails both comparisons, so it is refused here as well.
    if (whole && !InIntRange(*value)) {
      *error = std::string("emoji field \"") + key + "\" is out of range";
      return false;
    }
    if (whole && strict && *value != std::trunc(*value)) {
      *error = NotWhole("emoji_list[" + std::to_string(index) + "]." + key, *value);
      return false;
    }
    return true;
  };
  if (const SerializedValue* id = v.Find("id")) {
    if (id->kind() != Kind::String) {
      *error = "emoji field \"id\" is not text";
      return false;
    }
    out->id = id->AsString();
  }
  // A field the asset leaves out keeps its default.
  double size = out->size, frame = out->frame, idx = out->idx, speed = out->speed;
  // The chain stops at the first bad field, so the message names that one and the entry's numbers
  // are not written.
  if (!number("size", &size, false) || !number("frame", &frame, true) || !number("idx", &idx, true) ||
      !number("speed", &speed, true))
    return false;
  out->size = static_cast<float>(size);
  out->frame = static_cast<int>(frame);
  out->idx = static_cast<int>(idx);
  out->speed = static_cast<int>(speed);
  return true;
}

std::shared_ptr<engine::Object> Read(engine::AssetLoadContext& ctx, bool strict) {
  SerializedValue value;
  if (!ctx.DecodeValue(&value)) return nullptr;
  if (value.kind() != Kind::Map) {
    ctx.error = "EmojiData payload is not a map";
    return nullptr;
  }
  auto data = std::make_shared<EmojiData>();
  data->SetName(ctx.name);
  if (const SerializedValue* lines = value.Find("line_count")) {
    if (!lines->is_number()) {
      ctx.error = "EmojiData line_count is not a number";
      return nullptr;
    }
    // Same order as for the entries: range first, then the fraction when strict, and only then the
    // cast.
    if (!InIntRange(lines->AsDouble())) {
      ctx.error = "EmojiData line_count is out of range";
      return nullptr;
    }
    if (strict && lines->AsDouble() != std::trunc(lines->AsDouble())) {
      ctx.error = NotWhole("line_count", lines->AsDouble());
      return nullptr;
    }
    data->line_count = static_cast<int>(lines->AsDouble());
  }
  if (const SerializedValue* list = value.Find("emoji_list")) {
    if (list->kind() != Kind::List) {
      ctx.error = "EmojiData emoji_list is not a list";
      return nullptr;
    }
    for (const SerializedValue& item : list->AsList()) {
      EmojiInfo info;
      // An entry is appended only after it was read in full, so the list's size is the index of
      // the item being read and can be used in the message.
      if (!ReadEntry(item, data->emoji_list.size(), strict, &info, &ctx.error)) return nullptr;
      data->emoji_list.push_back(std::move(info));
    }
  }
  return data;
}

std::shared_ptr<engine::Object> Load(engine::AssetLoadContext& ctx) { return Read(ctx, false); }

bool Build(engine::AssetBuildContext& ctx) {
  return ctx.BuildCheckedValue([](engine::AssetLoadContext& check) { return Read(check, true); });
}

}  // namespace

void EmojiAssetType::Register() {
  engine::AssetTypeRegistry::Register<EmojiData>("EmojiData", Load, Build);
  GameResourceMgr::emoji_handler = [](const std::shared_ptr<engine::Object>& data,
                                      const std::shared_ptr<engine::Object>& go) {
    // A null object or one of another type gives a null pointer from the cast. For the data below,
    // that null is what makes SetEmojiData throw.
    auto* prefab = dynamic_cast<engine::GameObject*>(go.get());
    // The template does not depend on the data: it is kept when the data is missing or refused.
    try {
      EmojiUtil::SetEmojiData(dynamic_cast<const EmojiData*>(data.get()));
    } catch (...) {
      EmojiUtil::SetEmojiPrefab(prefab);
      throw;
    }
    EmojiUtil::SetEmojiPrefab(prefab);
  };
}
