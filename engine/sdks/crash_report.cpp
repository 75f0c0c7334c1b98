/*
 * Records the calls made to the crash reporter and turns exception lines of the engine log into
 * in-memory reports. EnableExceptionHandler subscribes OnLogLine to the log, and that handler
 * reads the same CrashState the setters write. Enabling and Init may come in either order, since
 * the handler checks for Init on each line it receives.
 */
#include "engine/sdks/crash_report.h"

#include "engine/core/application.h"

namespace engine {

namespace {

struct CrashState {
  bool initialized = false;
  bool quit_after_report = true;
  bool handler_enabled = false;
  int handler_token = 0;
  std::string app_id;
  std::string user_id;
  std::vector<std::string> calls;
  std::vector<CrashReport::Report> reports;
};

CrashState& State() {
  static CrashState state;
  return state;
}

void OnLogLine(const std::string& text, const std::string& stack, LogType type) {
  CrashState& s = State();
  if (type != LogType::Exception || !s.initialized) return;
  // The user id is copied, so a later SetUserId leaves earlier reports as they were. Storing comes
  // before the quit request, so the report is already there when quitting starts.
  s.reports.push_back({text, stack, s.user_id});
  if (s.quit_after_report) Application::Quit(1);
}

}  // namespace

void CrashReport::SetQuitAfterReport(bool quit) {
  State().quit_after_report = quit;
  State().calls.push_back(std::string("SetQuitAfterReport(") + (quit ? "true" : "false") + ")");
}

void CrashReport::Init(const std::string& app_id) {
  State().initialized = true;
  State().app_id = app_id;
  State().calls.push_back("Init(" + app_id + ")");
}

void CrashReport::EnableExceptionHandler() {
  CrashState& s = State();
  s.calls.push_back("EnableExceptionHandler()");
  // A repeated call is still recorded but must not subscribe again, or one exception would produce
  // two reports.
  if (s.handler_enabled) return;
  s.handler_enabled = true;
  s.handler_token = Application::logMessageReceived().Add(&OnLogLine);
}

void CrashReport::SetUserId(const std::string& user_id) {
  State().user_id = user_id;
  State().calls.push_back("SetUserId(" + user_id + ")");
}

bool CrashReport::initialized() { return State().initialized; }
const std::string& CrashReport::appId() { return State().app_id; }
const std::string& CrashReport::userId() { return State().user_id; }
bool CrashReport::quitAfterReport() { return State().quit_after_report; }
bool CrashReport::exceptionHandlerEnabled() { return State().handler_enabled; }
const std::vector<std::string>& CrashReport::calls() { return State().calls; }
const std::vector<CrashReport::Report>& CrashReport::reports() { return State().reports; }

void CrashReport::Reset() {
  // The token must be used before the state is replaced, because the assignment below sets it back
  // to 0, which stands for no subscription.
  if (State().handler_token) Application::logMessageReceived().Remove(State().handler_token);
  State() = CrashState{};
}

}  // namespace engine
