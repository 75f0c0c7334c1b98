/*
 * Answers mini-game requests from values held in static members and one shared State, and records
 * the requests that tests look at. A request that takes a callback wraps it in a closure and hands
 * it to Later, which queues it and makes sure the running loop will call DeliverPending. Failure
 * texts are looked up when the request is made, while success values are read when the callback is
 * delivered. Setters change their value at once and defer just the completion.
 */
#include "engine/sdks/host_mini_game.h"

#include <deque>
#include <memory>

#include "engine/core/frame_loop.h"

namespace engine {

HostSystemInfo HostMiniGame::system_info;
HostLaunchOptions HostMiniGame::launch_options;
HostSettings HostMiniGame::settings;
HostUserInfoResult HostMiniGame::user_info;
HostUserInfoTap HostMiniGame::user_info_tap;
HostGameClubData HostMiniGame::game_club_data;
std::string HostMiniGame::clipboard;
double HostMiniGame::brightness = 0.5;
int HostMiniGame::init_code = 0;

namespace {

// One record serves both kinds of button; user_info tells which of the two handlers is set and
// which tap function accepts the handle.
struct Button {
  bool user_info = false;
  std::function<void()> on_tap;
  std::function<void(const HostUserInfoTap&)> on_user_tap;
};

struct State {
  std::deque<std::function<void()>> queue;
  std::map<std::string, std::string> failures;
  std::map<int, Button> buttons;
  // Both kinds of button draw handles from this counter, so a handle is unique across them and is
  // not given out again after DestroyButton. Creating a club button and then a user info button on
  // fresh state gives 1 and 2.
  int next_button = 1;
  std::vector<std::function<void(int)>> memory_handlers;
  bool initialised = false;
  bool keep_screen_on = false;
  std::map<std::string, std::string> storage;
  std::vector<HostGameClubButtonStyle> club_requests;
  std::vector<HostUserInfoButtonRequest> user_requests;
  std::vector<std::optional<std::string>> langs;
  std::vector<std::vector<HostGameClubDataType>> data_requests;
};

State& S() {
  static State s;
  return s;
}

// Delivery at the start of the running loop's next frame (hooked once per loop).
void Hook() {
  FrameLoop::AddHookOnce(LoopPhase::EarlyUpdate, &HostMiniGame::DeliverPending);
}

// Queues first and hooks after, on each call, so a callback queued after a new loop has started
// still gets a hook in that loop.
void Later(std::function<void()> f) {
  S().queue.push_back(std::move(f));
  Hook();
}

// The pointer refers into the failures map, where a later Fail for the same operation overwrites
// the text and Reset removes it. Callers therefore copy the string before they queue anything.
const std::string* Failure(const std::string& op) {
  auto it = S().failures.find(op);
  return it == S().failures.end() ? nullptr : &it->second;
}

}  // namespace

void HostMiniGame::Init(std::function<void(int)> done) {
  Later([done] {
    // The flag changes at delivery, not at the call, and init_code is read then too. Until that
    // point RaiseMemoryWarning does nothing. Failures set through Fail play no part here; a
    // nonzero init_code is how Init fails.
    S().initialised = init_code == 0;
    if (done) done(init_code);
  });
}

void HostMiniGame::OnMemoryWarning(std::function<void(int)> handler) {
  if (handler) S().memory_handlers.push_back(std::move(handler));
}

void HostMiniGame::SetKeepScreenOn(bool on, std::function<void(const std::string&)> complete) {
  const std::string* f = Failure("SetKeepScreenOn");
  const std::string msg = f ? *f : "setKeepScreenOn:ok";
  // A scripted failure leaves the flag unchanged. On success keepScreenOn() shows the new value
  // before the completion has run.
  if (!f) S().keep_screen_on = on;
  Later([complete, msg] {
    if (complete) complete(msg);
  });
}

HostSystemInfo HostMiniGame::GetSystemInfoSync() { return system_info; }
HostLaunchOptions HostMiniGame::GetLaunchOptionsSync() { return launch_options; }

void HostMiniGame::GetSetting(std::function<void(const HostSettings&)> success, OnFail fail) {
  const std::string* f = Failure("GetSetting");
  // The outcome is fixed here: a Fail call made after the request but before delivery does not
  // affect it.
  std::optional<std::string> err = f ? std::optional<std::string>(*f) : std::nullopt;
  Later([success, fail, err] {
    if (err) {
      if (fail) fail(*err);
    } else if (success) {
      // The settings are read at delivery, so a test may still change them after the request was
      // made.
      success(settings);
    }
  });
}

void HostMiniGame::GetUserInfo(std::optional<std::string> lang, std::function<void(const HostUserInfoResult&)> success,
                               OnFail fail) {
  // The language is recorded before the failure lookup, so failed requests appear in
  // userInfoLangs() as well. It has no influence on the answer.
  S().langs.push_back(lang);
  const std::string* f = Failure("GetUserInfo");
  std::optional<std::string> err = f ? std::optional<std::string>(*f) : std::nullopt;
  Later([success, fail, err] {
    if (err) {
      if (fail) fail(*err);
    } else if (success) {
      success(user_info);
    }
  });
}

int HostMiniGame::CreateUserInfoButton(const HostUserInfoButtonRequest& request,
                                       std::function<void(const HostUserInfoTap&)> on_tap) {
  S().user_requests.push_back(request);
  const int handle = S().next_button++;
  // The true flag marks a user info button, which leaves the plain tap handler unset.
  S().buttons[handle] = Button{true, nullptr, std::move(on_tap)};
  return handle;
}

void HostMiniGame::GetGameClubData(const std::vector<HostGameClubDataType>& types,
                                   std::function<void(const HostGameClubData&)> success, OnFail fail) {
  // The requested types are kept for inspection only; the answer is game_club_data whatever was
  // asked for.
  S().data_requests.push_back(types);
  const std::string* f = Failure("GetGameClubData");
  std::optional<std::string> err = f ? std::optional<std::string>(*f) : std::nullopt;
  Later([success, fail, err] {
    if (err) {
      if (fail) fail(*err);
    } else if (success) {
      success(game_club_data);
    }
  });
}

int HostMiniGame::CreateGameClubButton(const HostGameClubButtonStyle& style, std::function<void()> on_tap) {
  S().club_requests.push_back(style);
  const int handle = S().next_button++;
  S().buttons[handle] = Button{false, std::move(on_tap), nullptr};
  return handle;
}

void HostMiniGame::DestroyButton(int handle) { S().buttons.erase(handle); }

void HostMiniGame::StorageSetStringSync(const std::string& key, const std::string& value) { S().storage[key] = value; }

std::optional<std::string> HostMiniGame::StorageGetStringSync(const std::string& key) {
  auto it = S().storage.find(key);
  // A missing key gives nullopt, which keeps it distinct from a key stored with an empty value.
  if (it == S().storage.end()) return std::nullopt;
  return it->second;
}

void HostMiniGame::GetClipboardData(std::function<void(const std::string&)> success, OnFail fail) {
  const std::string* f = Failure("GetClipboardData");
  std::optional<std::string> err = f ? std::optional<std::string>(*f) : std::nullopt;
  Later([success, fail, err] {
    if (err) {
      if (fail) fail(*err);
    } else if (success) {
      success(clipboard);
    }
  });
}

void HostMiniGame::SetClipboardData(const std::string& data, std::function<void(const std::string&)> complete) {
  const std::string* f = Failure("SetClipboardData");
  const std::string msg = f ? *f : "setClipboardData:ok";
  // The new text is in place before the completion runs. A GetClipboardData that is already queued
  // will see it too, because that one reads the clipboard when it is delivered.
  if (!f) clipboard = data;
  Later([complete, msg] {
    if (complete) complete(msg);
  });
}

void HostMiniGame::GetScreenBrightness(std::function<void(double)> success, OnFail fail) {
  const std::string* f = Failure("GetScreenBrightness");
  std::optional<std::string> err = f ? std::optional<std::string>(*f) : std::nullopt;
  Later([success, fail, err] {
    if (err) {
      if (fail) fail(*err);
    } else if (success) {
      // Read at delivery: with brightness at 0.5, a get followed by a set to 0.8 before the next
      // delivery reports 0.8.
      success(brightness);
    }
  });
}

void HostMiniGame::SetScreenBrightness(double value, std::function<void(const std::string&)> complete) {
  const std::string* f = Failure("SetScreenBrightness");
  const std::string msg = f ? *f : "setScreenBrightness:ok";
  // The value is stored as given, with no clamping to a range.
  if (!f) brightness = value;
  Later([complete, msg] {
    if (complete) complete(msg);
  });
}

void HostMiniGame::DeliverPending() {
  // Callbacks queued while delivering wait for the next delivery.
  std::deque<std::function<void()>> now;
  // Swapping empties the shared queue before the first callback runs, so callbacks may call Later
  // without changing the deque being walked. A callback that keeps making requests therefore gets
  // one round per delivery instead of looping forever.
  now.swap(S().queue);
  for (auto& f : now) f();
}

// A failure stays in force for later requests of that operation until Reset; a second Fail for it
// replaces the text.
void HostMiniGame::Fail(const std::string& op, const std::string& errMsg) { S().failures[op] = errMsg; }

void HostMiniGame::TapGameClubButton(int handle) {
  auto it = S().buttons.find(handle);
  // Unknown handles and buttons of the other kind are ignored, and nothing is queued for them.
  if (it == S().buttons.end() || it->second.user_info) return;
  // The handler is copied, so a tap raised before DestroyButton is still delivered after the
  // button is gone.
  auto tap = it->second.on_tap;
  Later([tap] {
    if (tap) tap();
  });
}

void HostMiniGame::TapUserInfoButton(int handle) {
  auto it = S().buttons.find(handle);
  if (it == S().buttons.end() || !it->second.user_info) return;
  auto tap = it->second.on_user_tap;
  Later([tap] {
    // The tap data is read at delivery, so it may be set after the tap was raised.
    if (tap) tap(user_info_tap);
  });
}

void HostMiniGame::RaiseMemoryWarning(int level) {
  if (!S().initialised) return;  // the SDK reports nothing before it has finished initialising
  // The list is copied when the warning is raised; a handler added before delivery does not
  // receive this warning.
  auto handlers = S().memory_handlers;
  Later([handlers, level] {
    for (const auto& h : handlers) h(level);
  });
}

bool HostMiniGame::keepScreenOn() { return S().keep_screen_on; }

std::vector<int> HostMiniGame::buttons() {
  std::vector<int> out;
  for (const auto& [h, b] : S().buttons) out.push_back(h);
  return out;
}

const std::vector<HostGameClubButtonStyle>& HostMiniGame::gameClubButtonRequests() { return S().club_requests; }
const std::vector<HostUserInfoButtonRequest>& HostMiniGame::userInfoButtonRequests() { return S().user_requests; }
const std::vector<std::optional<std::string>>& HostMiniGame::userInfoLangs() { return S().langs; }
const std::vector<std::vector<HostGameClubDataType>>& HostMiniGame::gameClubDataRequests() { return S().data_requests; }
std::size_t HostMiniGame::pending() { return S().queue.size(); }

void HostMiniGame::Reset() {
  // Replacing the state also drops undelivered callbacks and scripted failures and starts handles
  // at 1 again. The public static members live outside State and have to be restored one by one
  // below.
  S() = State{};
  system_info = {};
  launch_options = {};
  settings = {};
  user_info = {};
  user_info_tap = {};
  game_club_data = {};
  clipboard.clear();
  brightness = 0.5;
  init_code = 0;
}

}  // namespace engine
