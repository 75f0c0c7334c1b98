/*
 * Keeps one process-wide list of device names behind a mutex; readers get a copy, so later changes
 * never touch what they hold.
 */
#include "engine/android/microphone.h"

#include <mutex>

namespace engine {

namespace {
std::mutex g_mutex;
std::vector<std::string> g_devices;
}  // namespace

std::vector<std::string> Microphone::devices() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_devices;
}

void Microphone::SetDevices(std::vector<std::string> names) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_devices = std::move(names);
}

}  // namespace engine
