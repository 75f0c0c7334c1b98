// Android runtime permissions, as a stand-in: whether the user granted a permission, and asking for it.
//
//   if (!AndroidPermission::HasUserAuthorizedPermission(AndroidPermission::kMicrophone))
//     AndroidPermission::RequestUserPermission(AndroidPermission::kMicrophone);
//
// The real request shows a system dialog and answers later, or never; callers must not wait for an
// answer and check again afterwards. The stand-in applies the scripted user's choice (SetRequestAnswer)
// at once when asked and records every request.
//
// Default, as a build without runtime permissions: every permission counts as granted. Tests take a
// permission away with SetGranted(name, false). Thread-safe.
#pragma once

#include <string>
#include <vector>

namespace engine {

class AndroidPermission {
 public:
  static constexpr const char* kMicrophone = "android.permission.RECORD_AUDIO";
  static constexpr const char* kCamera = "android.permission.CAMERA";

  static bool HasUserAuthorizedPermission(const std::string& permission);
  static void RequestUserPermission(const std::string& permission);

  // --- the stand-in's user (tests) ---
  // What the user does with the next requests: grant, deny (the permission is then not granted), or
  // close the dialog (nothing changes). Default: Dismiss.
  enum class Answer { Grant, Deny, Dismiss };
  static void SetRequestAnswer(Answer answer);
  static void SetGranted(const std::string& permission, bool granted);
  // Every permission asked for, oldest first.
  static std::vector<std::string> requests();
  // Back to the defaults (all granted, Dismiss, no requests).
  static void Reset();
};

}  // namespace engine
