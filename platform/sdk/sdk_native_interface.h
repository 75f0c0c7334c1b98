#pragma once
// ZEKSDK::SDKNativeInterface ("NativeInterface"): the native picture picker, which this platform lacks.
// OpenGallery and OpenCamera answer at once through "GalleryResult" {"path": "", "err": "not support
// open gallery" / "not support open camera"} and return nothing (the call answers "{}").
#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKNativeInterface : public SDKBase {
 public:
  SDKNativeInterface();

  std::optional<Json> OpenGallery(const Json& param);
  std::optional<Json> OpenCamera(const Json& param);

 private:
  // Sends "GalleryResult" {"path", "err"}; a failure goes to the scripts through CatchError.
  void onGalleryResult(const std::string& path, const std::string& err);
};

}  // namespace ZEKSDK
