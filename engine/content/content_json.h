// Small readers for the JSON source files of the built-in asset types (used by their builders).
// Each returns false with ctx.error naming the key when a present value has the wrong form;
// absent keys are not an error.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/content/asset_type_registry.h"
#include "engine/content/serialized_value.h"

namespace engine::json_source {

using J = nlohmann::ordered_json;

// out[key] = the number, when present.
bool OptNumber(const J& j, const char* key, SerializedValue* out, AssetBuildContext& ctx);
// A name from the table or a plain integer.
bool Enum(const J& j, const char* key, const std::vector<std::pair<const char*, int>>& names, int64_t* out,
          AssetBuildContext& ctx);
// A list of texts.
bool TextList(const J& j, const char* key, SerializedValue* out_list, AssetBuildContext& ctx);
// A map of text to text.
bool TextMap(const J& j, const char* key, SerializedValue* out_map, AssetBuildContext& ctx);
// An array of n numbers (n within [min, max]).
bool Numbers(const J& j, size_t min, size_t max, std::vector<float>* out);

}  // namespace engine::json_source
