// Application: storage paths, platform facts, application events, the log notifications and quitting.
//
// Paths are plain settings: the client sets them from its command line (tests set their own); they are
// not created here. Application events are raised by the platform side, or in tests and the headless client
// by the Simulate* calls, which deliver at once on the main thread: first to the Application event, then to
// every enabled behaviour on an active object (OnApplicationPause / OnApplicationFocus).
//
// Quitting: Quit() asks to quit at the end of the current frame (outside a frame: at the end of the next).
// Then every wantsToQuit handler is asked; one answering false cancels the request. Otherwise behaviours
// get OnApplicationQuit, `quitting` fires, player preferences are saved, isPlaying turns false and the
// frame loop stops (FrameLoop::hasQuit()).
//
// Log notifications: logMessageReceived(text, stack, type) fires on the main thread for every line
// (lines logged on other threads are delivered at the start of the next frame); the threaded variant fires
// on the thread that logged, at once, and may be registered from any thread. A handler that logs again is
// not re-entered for its own line (the nested line is still delivered to the threaded handlers).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/debug.h"
#include "engine/core/event.h"

namespace engine {

enum class RuntimePlatform { LinuxPlayer, WindowsPlayer, OSXPlayer, Android, IPhonePlayer, WebGLPlayer };
enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };
// clang-format off
enum class SystemLanguage {
  Arabic, Chinese, ChineseSimplified, ChineseTraditional, English, French, German, Indonesian, Italian,
  Japanese, Korean, Portuguese, Russian, Spanish, Thai, Turkish, Vietnamese, Unknown
};
// clang-format on

std::string_view RuntimePlatformName(RuntimePlatform p);
std::string_view SystemLanguageName(SystemLanguage l);

class Application {
 public:
  using LogHandler = std::function<void(const std::string& text, const std::string& stack, LogType type)>;

  // --- paths (no trailing slash) ---
  static const std::string& persistentDataPath();
  // Changing it reloads player preferences from the new folder on next access.
  static void SetPersistentDataPath(std::string path);
  static const std::string& streamingAssetsPath();
  static void SetStreamingAssetsPath(std::string path);
  static const std::string& dataPath();
  static void SetDataPath(std::string path);
  static const std::string& temporaryCachePath();
  static void SetTemporaryCachePath(std::string path);

  // --- facts (settable by tests and the client) ---
  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform p);
  static std::string_view platformName() { return RuntimePlatformName(platform()); }
  static bool isMobilePlatform();
  static bool isEditor() { return false; }
  static const std::string& version();
  static void SetVersion(std::string v);
  static const std::string& productName();
  static void SetProductName(std::string v);
  static const std::string& identifier();
  static void SetIdentifier(std::string v);
  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability r);
  static SystemLanguage systemLanguage();
  static void SetSystemLanguage(SystemLanguage l);
  // -1: as fast as possible (the real-time client loop honours it).
  static int targetFrameRate();
  static void SetTargetFrameRate(int fps);
  static bool runInBackground();
  static void SetRunInBackground(bool v);

  // --- state ---
  // True from the first frame until the quit went through.
  static bool isPlaying();
  static bool isFocused();
  static bool isPaused();

  // Opening a URL is recorded (headless): the list of every URL asked for, oldest first.
  static void OpenURL(std::string url);
  static const std::vector<std::string>& openedURLs();

  // --- quitting ---
  static void Quit(int exitCode = 0);
  static int exitCode();
  // A handler returning false cancels the quit request.
  static Event<>& quitting();
  static int AddWantsToQuit(std::function<bool()> handler);
  static bool RemoveWantsToQuit(int id);

  // --- events ---
  static Event<>& lowMemory();
  static Event<bool>& focusChanged();
  static Event<bool>& pauseChanged();
  static Event<bool>& audioConfigurationChanged();  // the output device changed
  static Event<const std::string&, const std::string&, LogType>& logMessageReceived();
  static int AddLogMessageReceivedThreaded(LogHandler handler);
  static bool RemoveLogMessageReceivedThreaded(int id);

  static void SimulatePause(bool paused);
  static void SimulateFocus(bool hasFocus);
  static void SimulateLowMemory();
  static void SimulateAudioConfigurationChange(bool deviceWasChanged);
};

}  // namespace engine
