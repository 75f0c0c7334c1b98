/*
 * Reads and writes the application settings, flags and events held in one shared engine state
 * reached through State(), so Application itself holds no data. Most calls simply get or set a
 * field there. Changing the persistent data path also makes the player preferences reload, and
 * Quit() only leaves a request for the frame loop to pick up. The Simulate* calls drive events by
 * hand: pause and focus store the new flag, fire the event and then broadcast to behaviours, while
 * low memory and audio changes fire their event alone.
 */
#include "engine/core/application.h"

#include "engine/core/detail/engine_state.h"
#include "engine/core/player_prefs.h"

namespace engine {

namespace detail {
// Defined elsewhere; these signatures must match those definitions, or linking fails.
int AddThreadedLogHandler(Application::LogHandler h);
bool RemoveThreadedLogHandler(int id);
}  // namespace detail

using detail::State;

std::string_view RuntimePlatformName(RuntimePlatform p) {
  switch (p) {
    case RuntimePlatform::LinuxPlayer:
      return "LinuxPlayer";
    case RuntimePlatform::WindowsPlayer:
      return "WindowsPlayer";
    case RuntimePlatform::OSXPlayer:
      return "OSXPlayer";
    case RuntimePlatform::Android:
      return "Android";
    case RuntimePlatform::IPhonePlayer:
      return "IPhonePlayer";
    case RuntimePlatform::WebGLPlayer:
      return "WebGLPlayer";
  }
  // Reached only by a value outside the enum, such as a cast integer. With no default case above,
  // compilers can still warn when a new platform lacks a name.
  return "LinuxPlayer";
}

std::string_view SystemLanguageName(SystemLanguage l) {
  // Indexed by the enum's numeric value, so the order must match SystemLanguage exactly: English
  // is 4 and names[4] is "English". A language inserted in one list but not the other shifts every
  // later name.
  static const char* names[] = {"Arabic",
                                "Chinese",
                                "ChineseSimplified",
                                "ChineseTraditional",
                                "English",
                                "French",
                                "German",
                                "Indonesian",
                                "Italian",
                                "Japanese",
                                "Korean",
                                "Portuguese",
                                "Russian",
                                "Spanish",
                                "Thai",
                                "Turkish",
                                "Vietnamese",
                                "Unknown"};
  const auto i = static_cast<size_t>(l);
  // A negative value casts to a huge size_t, so this one bound check covers both ends.
  return i < std::size(names) ? names[i] : "Unknown";
}

// Returns a reference into the shared state, so its text changes with the next
// SetPersistentDataPath(); copy it to keep the old path.
const std::string& Application::persistentDataPath() {
  return State().persistent_path;
}
// Trailing slashes are trimmed, so "/save//" becomes "/save"; the size test keeps the root "/"
// intact and leaves an empty path empty.
void Application::SetPersistentDataPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // Compared after trimming, so passing "/save/" while "/save" is set does not trigger a reload.
  if (path == State().persistent_path) return;
  State().persistent_path = std::move(path);
  // Must follow the assignment, so that the reload finds the new folder in the state.
  PlayerPrefs::Reload();
}
const std::string& Application::streamingAssetsPath() {
  return State().streaming_path;
}
void Application::SetStreamingAssetsPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  State().streaming_path = std::move(path);
}
const std::string& Application::dataPath() {
  return State().data_path;
}
void Application::SetDataPath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  State().data_path = std::move(path);
}
const std::string& Application::temporaryCachePath() {
  return State().cache_path;
}
void Application::SetTemporaryCachePath(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  State().cache_path = std::move(path);
}

RuntimePlatform Application::platform() {
  return State().platform;
}
void Application::SetPlatform(RuntimePlatform p) {
  State().platform = p;
}
bool Application::isMobilePlatform() {
  return State().platform == RuntimePlatform::Android || State().platform == RuntimePlatform::IPhonePlayer;
}
const std::string& Application::version() {
  return State().version;
}
void Application::SetVersion(std::string v) {
  State().version = std::move(v);
}
const std::string& Application::productName() {
  return State().product_name;
}
void Application::SetProductName(std::string v) {
  State().product_name = std::move(v);
}
const std::string& Application::identifier() {
  return State().identifier;
}
void Application::SetIdentifier(std::string v) {
  State().identifier = std::move(v);
}
NetworkReachability Application::internetReachability() {
  return State().reachability;
}
void Application::SetInternetReachability(NetworkReachability r) {
  State().reachability = r;
}
SystemLanguage Application::systemLanguage() {
  return State().language;
}
void Application::SetSystemLanguage(SystemLanguage l) {
  State().language = l;
}
int Application::targetFrameRate() {
  return State().target_frame_rate;
}
void Application::SetTargetFrameRate(int fps) {
  State().target_frame_rate = fps;
}
bool Application::runInBackground() {
  return State().run_in_background;
}
void Application::SetRunInBackground(bool v) {
  State().run_in_background = v;
}

bool Application::isPlaying() {
  return State().playing;
}
bool Application::isFocused() {
  return State().focused;
}
bool Application::isPaused() {
  return State().paused;
}

void Application::OpenURL(std::string url) {
  State().opened_urls.push_back(std::move(url));
}
const std::vector<std::string>& Application::openedURLs() {
  return State().opened_urls;
}

// Returns at once and stops nothing itself. A repeated call overwrites the exit code, so the last
// one wins.
void Application::Quit(int exitCode) {
  State().quit_requested = true;
  State().exit_code = exitCode;
}
int Application::exitCode() {
  return State().exit_code;
}
Event<>& Application::quitting() {
  return State().quitting;
}
// Returns the id to pass to RemoveWantsToQuit(), or 0 when the handler is empty and nothing was
// added.
int Application::AddWantsToQuit(std::function<bool()> handler) {
  if (!handler) return 0;
  auto& st = State();
  // The counter rises before use and is not lowered on removal, so a removed id is not handed out
  // again: from 4, the new handler gets 5.
  st.wants_to_quit.emplace_back(++st.wants_to_quit_id, std::move(handler));
  return st.wants_to_quit_id;
}
bool Application::RemoveWantsToQuit(int id) {
  auto& v = State().wants_to_quit;
  for (auto it = v.begin(); it != v.end(); ++it) {
    if (it->first == id) {
      // Erasing invalidates the iterator, so the loop must end here. The remaining handlers keep
      // their order.
      v.erase(it);
      return true;
    }
  }
  return false;
}

Event<>& Application::lowMemory() {
  return State().low_memory;
}
Event<bool>& Application::focusChanged() {
  return State().focus_changed;
}
Event<bool>& Application::pauseChanged() {
  return State().pause_changed;
}
Event<bool>& Application::audioConfigurationChanged() {
  return State().audio_changed;
}
Event<const std::string&, const std::string&, LogType>& Application::logMessageReceived() {
  return State().log_received;
}
int Application::AddLogMessageReceivedThreaded(LogHandler handler) {
  return detail::AddThreadedLogHandler(std::move(handler));
}
bool Application::RemoveLogMessageReceivedThreaded(int id) {
  return detail::RemoveThreadedLogHandler(id);
}

// The flag is set first, so handlers that read isPaused() see the new value. Nothing compares it
// with the old one: repeating the same value notifies everyone again.
void Application::SimulatePause(bool paused) {
  State().paused = paused;
  State().pause_changed.Invoke(paused);
  detail::Loop::Broadcast([paused](Behaviour* b) { b->OnApplicationPause(paused); });
}

void Application::SimulateFocus(bool hasFocus) {
  State().focused = hasFocus;
  State().focus_changed.Invoke(hasFocus);
  detail::Loop::Broadcast([hasFocus](Behaviour* b) { b->OnApplicationFocus(hasFocus); });
}

void Application::SimulateLowMemory() {
  State().low_memory.Invoke();
}

// Stores nothing; the argument reaches the event's handlers and no behaviour is called.
void Application::SimulateAudioConfigurationChange(bool deviceWasChanged) {
  State().audio_changed.Invoke(deviceWasChanged);
}

}  // namespace engine
