/*
 * Holds the device facts in the engine state that State() returns: each setter stores its value as
 * given, without a range check, and the matching getter reads it back. The text getters return
 * references into that state, not copies.
 */
#include "engine/core/system_info.h"

#include "engine/core/detail/engine_state.h"

namespace engine {

using detail::State;

int SystemInfo::systemMemorySize() {
  return State().memory_mb;
}
void SystemInfo::SetSystemMemorySize(int mb) {
  State().memory_mb = mb;
}
bool SystemInfo::supportsInstancing() {
  return State().instancing;
}
void SystemInfo::SetSupportsInstancing(bool v) {
  State().instancing = v;
}
const std::string& SystemInfo::deviceModel() {
  // The reference follows later changes: after SetDeviceModel the holder sees the new text, so
  // code that needs the old one must copy it.
  return State().device_model;
}
void SystemInfo::SetDeviceModel(std::string v) {
  // The parameter is already the setter's own copy, so moving it avoids a second one.
  State().device_model = std::move(v);
}
const std::string& SystemInfo::deviceName() {
  return State().device_name;
}
void SystemInfo::SetDeviceName(std::string v) {
  State().device_name = std::move(v);
}
const std::string& SystemInfo::deviceUniqueIdentifier() {
  return State().device_id;
}
void SystemInfo::SetDeviceUniqueIdentifier(std::string v) {
  State().device_id = std::move(v);
}
const std::string& SystemInfo::operatingSystem() {
  return State().operating_system;
}
void SystemInfo::SetOperatingSystem(std::string v) {
  State().operating_system = std::move(v);
}
int SystemInfo::processorCount() {
  return State().processors;
}
void SystemInfo::SetProcessorCount(int n) {
  State().processors = n;
}
int SystemInfo::graphicsMemorySize() {
  return State().graphics_mb;
}
void SystemInfo::SetGraphicsMemorySize(int mb) {
  State().graphics_mb = mb;
}

}  // namespace engine
