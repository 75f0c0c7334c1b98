// CrashReport: a stand-in for the crash-report SDK. It records what it is given and, once its handler
// for unhandled errors is enabled, turns every exception line of the engine log into a report.
//
//   CrashReport::SetQuitAfterReport(false);   // keep the game running after a report
//   CrashReport::Init(app_id);
//   CrashReport::EnableExceptionHandler();
//   CrashReport::SetUserId(user_id);
//
// Nothing leaves the process: reports are kept in memory for tests (reports()). With quitting after a
// report on (the SDK's default), a report asks the application to quit, as the real SDK ends the app.
// The handler listens to the engine's main-thread log notification (Application::logMessageReceived),
// so a report is made on the main thread; a new FrameLoop resets the engine's notifications and with it
// the handler (call Reset and enable it again). Main thread only.
#pragma once

#include <string>
#include <vector>

namespace engine {

class CrashReport {
 public:
  struct Report {
    std::string text;
    std::string stack;
    std::string user_id;  // the user id at the time of the report
  };

  static void SetQuitAfterReport(bool quit);
  // Initialises the SDK for the app id; a second Init replaces the id.
  static void Init(const std::string& app_id);
  // Reports unhandled errors from now on. Before Init nothing is reported (the real SDK drops them).
  static void EnableExceptionHandler();
  static void SetUserId(const std::string& user_id);

  // --- what the stand-in was given (tests) ---
  static bool initialized();
  static const std::string& appId();
  static const std::string& userId();
  static bool quitAfterReport();
  static bool exceptionHandlerEnabled();
  // Every call in order, as "Init(<app id>)", "SetQuitAfterReport(false)", "EnableExceptionHandler()",
  // "SetUserId(<id>)".
  static const std::vector<std::string>& calls();
  static const std::vector<Report>& reports();
  // Forgets everything and removes the handler.
  static void Reset();
};

}  // namespace engine
