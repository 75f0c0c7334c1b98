/*
 * Keeps a table of permissions and one preset answer under a single mutex: a request is logged and
 * applies the answer to the table, which the permission check then reads.
 */
#include "engine/android/android_permission.h"

#include <map>
#include <mutex>

namespace engine {

namespace {

struct PermissionState {
  std::mutex mutex;
  std::map<std::string, bool> granted;  // absent: granted (no runtime permission gate)
  AndroidPermission::Answer answer = AndroidPermission::Answer::Dismiss;
  std::vector<std::string> requests;
};

PermissionState& State() {
  static PermissionState state;
  return state;
}

}  // namespace

bool AndroidPermission::HasUserAuthorizedPermission(const std::string& permission) {
  std::lock_guard<std::mutex> lock(State().mutex);
  auto it = State().granted.find(permission);
  // An entry of false refuses the permission until it is overwritten or the table is cleared.
  return it == State().granted.end() || it->second;
}

void AndroidPermission::RequestUserPermission(const std::string& permission) {
  std::lock_guard<std::mutex> lock(State().mutex);
  // Logged whatever the answer is. Dismiss leaves the table as it was, so a permission set to
  // false stays refused and one without an entry stays granted.
  State().requests.push_back(permission);
  if (State().answer == Answer::Grant) State().granted[permission] = true;
  if (State().answer == Answer::Deny) State().granted[permission] = false;
}

void AndroidPermission::SetRequestAnswer(Answer answer) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().answer = answer;
}

void AndroidPermission::SetGranted(const std::string& permission, bool granted) {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().granted[permission] = granted;
}

std::vector<std::string> AndroidPermission::requests() {
  std::lock_guard<std::mutex> lock(State().mutex);
  return State().requests;
}

void AndroidPermission::Reset() {
  std::lock_guard<std::mutex> lock(State().mutex);
  State().granted.clear();
  State().answer = Answer::Dismiss;
  State().requests.clear();
}

}  // namespace engine
