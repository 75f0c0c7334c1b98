// SystemInfo: facts about the device; headless defaults, settable by tests and the client.
#pragma once

#include <string>

namespace engine {

class SystemInfo {
 public:
  // In megabytes.
  static int systemMemorySize();
  static void SetSystemMemorySize(int mb);
  static bool supportsInstancing();
  static void SetSupportsInstancing(bool v);
  static const std::string& deviceModel();
  static void SetDeviceModel(std::string v);
  static const std::string& deviceName();
  static void SetDeviceName(std::string v);
  static const std::string& deviceUniqueIdentifier();
  static void SetDeviceUniqueIdentifier(std::string v);
  static const std::string& operatingSystem();
  static void SetOperatingSystem(std::string v);
  static int processorCount();
  static void SetProcessorCount(int n);
  static int graphicsMemorySize();
  static void SetGraphicsMemorySize(int mb);
};

}  // namespace engine
