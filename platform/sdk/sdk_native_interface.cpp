/*
 * Answers the two picture requests of the scripts with a fixed refusal. Both operations go through
 * onGalleryResult, which sends an empty path and an error text to Lua before the call itself
 * returns.
 */
#include "platform/sdk/sdk_native_interface.h"

namespace ZEKSDK {

SDKNativeInterface::SDKNativeInterface() {
  AddOperation("OpenGallery", [this](const Json& p) { return OpenGallery(p); });
  AddOperation("OpenCamera", [this](const Json& p) { return OpenCamera(p); });
}

std::optional<Json> SDKNativeInterface::OpenGallery(const Json&) {
  onGalleryResult("", "not support open gallery");
  return std::nullopt;
}

std::optional<Json> SDKNativeInterface::OpenCamera(const Json&) {
  onGalleryResult("", "not support open camera");
  return std::nullopt;
}

// An exception while building or sending the result is handed to CatchError here, so the operation
// still returns normally to its caller.
void SDKNativeInterface::onGalleryResult(const std::string& path, const std::string& err) {
  try {
    Json result = Json::object();
    result["path"] = path;
    result["err"] = err;
    CallLua("GalleryResult", result);
  } catch (const std::exception& e) {
    CatchError("GalleryResult", e);
  }
}

}  // namespace ZEKSDK
