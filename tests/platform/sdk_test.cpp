/*
 * Checks how the bridge between game scripts and platform SDKs routes calls, delivers answers and
 * keeps secrets out of the log. Script calls go through the static SDK functions to adapters or to
 * the Java activity; what comes back lands in the game event queue, in a return value, or in a
 * callback queue that a frame step drains. Time moves when a test steps loop_, so delays are exact
 * numbers of frames. Tests that post to the UI thread must wait for it before reading recorded
 * calls. Log lines gather in lines_ and event checks empty the queue, so checks within one test
 * depend on their order.
 */
#include "platform/sdk.h"
#include "platform/sdk/sdk_log_redactor.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/platform/sdk_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using engine::AndroidJavaSide;
using engine::JavaValue;

// Adds a live bridge and a set of adapters to the shared fixture. PayChannel has an entry in the
// set-up object but no adapter behind it, so calls to it behave like calls to an unknown SDK.
class SDKTest : public SdkFixture {
 protected:
  // The base set-up must run first: it builds the frame loop and resets the static SDK state,
  // which would otherwise wipe the adapters made here. Clearing lines_ last drops what creation
  // logged, so tests see lines from their own calls.
  void SetUp() override {
    SdkFixture::SetUp();
    bridge_ = MakeBridge();
    InitAdapters(Json::parse(R"({"NativeInterface":{},"TestZelto":{},"CommonZelto":{},"CrashReportZelto":{},
                                 "PayChannel":{}})"));
    lines_.clear();
  }
  // A plain pointer to a component on the "Boot" object. It dangles once a test destroys that
  // object, as the instance test does.
  SDK* bridge_ = nullptr;
};

// Runs a table of calls through CallZeltoSDK. The return value is "{}" in each row, success or
// failure, so a script can't tell them apart by it; the difference shows in the events and the
// error line. Operation names are case-sensitive: "OpenCamera" raises an event, while "opencamera"
// logs an error.
TEST_F(SDKTest, CallZeltoSDKAnswersAndRaisesEvents) {
  struct Case {
    const char* sdk;
    const char* func;
    const char* param;
    std::vector<std::pair<std::string, std::string>> events;
    const char* error;  // start of the expected error line, or null for none
  };
  const Case cases[] = {
      {"NativeInterface", "OpenCamera", "{}",
       {{"CallLua",
         R"({"sdk_name":"NativeInterface","func_name":"GalleryResult","param":{"path":"","err":"not support open camera"}})"}},
       nullptr},
      {"NativeInterface", "OpenGallery", R"({"any":[1,2]})",
       {{"CallLua",
         R"({"sdk_name":"NativeInterface","func_name":"GalleryResult","param":{"path":"","err":"not support open gallery"}})"}},
       nullptr},
      {"TestZelto", "Test1", R"({"a":1})", {}, nullptr},
      // Not an adapter of this process: "{}" without a word.
      {"Unknown", "OpenCamera", "{}", {}, nullptr},
      {"PayChannel", "Buy", "{}", {}, nullptr},
      // Operations an adapter lacks, including the base's own calls and an adapter's helpers.
      {"CommonZelto", "Anything", "{}", {}, "SDKBase CallSDK Error: CommonZelto Anything "},
      {"NativeInterface", "opencamera", "{}", {}, "SDKBase CallSDK Error: NativeInterface opencamera "},
      {"NativeInterface", "onGalleryResult", "{}", {}, "SDKBase CallSDK Error: NativeInterface onGalleryResult "},
      {"TestZelto", "CallLua", "{}", {}, "SDKBase CallSDK Error: TestZelto CallLua "},
      {"TestZelto", "CallSDKResponse", "{}", {}, "SDKBase CallSDK Error: TestZelto CallSDKResponse "},
      {"TestZelto", "InitSDK", "{}", {}, "SDKBase CallSDK Error: TestZelto InitSDK "},
      {"TestZelto", "CatchError", "{}", {}, "SDKBase CallSDK Error: TestZelto CatchError "},
      // A parameter that is not JSON: the operation is not called.
      {"NativeInterface", "OpenCamera", "{not json", {}, "SDKBase CallSDK Error: NativeInterface OpenCamera "},
      {"NativeInterface", "OpenCamera", "", {}, "SDKBase CallSDK Error: NativeInterface OpenCamera "},
      // A parameter of the wrong kind fails the call.
      {"CrashReportZelto", "SetUserId", R"({"UserId":5})", {}, "SDKBase CallSDK Error: CrashReportZelto SetUserId "},
  };
  // Rows share one bridge and one queue. Clearing lines_ here and draining events in TakeSdkEvents
  // keeps a row from seeing what the row before it left.
  for (const auto& c : cases) {
    lines_.clear();
    EXPECT_EQ(SDK::CallZeltoSDK(c.sdk, c.func, c.param, nullptr, 3), "{}") << c.sdk << "." << c.func;
    EXPECT_EQ(TakeSdkEvents(), c.events) << c.sdk << "." << c.func;
    auto errors = LinesWith("Error", static_cast<int>(engine::LogType::Error));
    if (c.error) {
      // This has to be an ASSERT, because the next check reads errors[0].
      ASSERT_EQ(errors.size(), 1u) << c.sdk << "." << c.func;
      // rfind with start position 0 can match at the beginning alone, so this is a prefix test.
      // The rest of the line, such as the parser's detail, is left open here; the next test
      // compares whole lines.
      EXPECT_EQ(errors[0].rfind(c.error, 0), 0u) << errors[0];
    } else {
      // The streamed message is evaluated when the expectation fails, so errors[0] is not touched
      // while the vector is empty.
      EXPECT_TRUE(errors.empty()) << c.sdk << "." << c.func << ": " << errors[0];
    }
  }
}

// Parameter texts as a hostile script sends them: the call answers "{}", nothing crashes, and no log
// line quotes the secret (the parser's own error text would).
TEST_F(SDKTest, HostileParametersReachNoLogLineAndNoDeepRecursion) {
  struct Case {
    std::string param;
    const char* error;
  };
  // The byte numbers count from 1, and input that ends too early is reported one past its length.
  // The first text has 19 bytes, giving 20; the second has 25, giving 26. In "token: S3CR3T" the
  // parser takes the t as the start of "true" and stops at the o, byte 2. The bracket text is
  // balanced, so what rejects it is its depth of 30000 against the limit of 512.
  const Case cases[] = {
      {R"({"password":"S3CR3T)", "SDKBase CallSDK Error: TestZelto Test1 the parameter is not JSON (syntax error at byte 20)"},
      {R"({"token": ["S3CR3T", "b"])", "SDKBase CallSDK Error: TestZelto Test1 the parameter is not JSON (syntax error at byte 26)"},
      {"token: S3CR3T", "SDKBase CallSDK Error: TestZelto Test1 the parameter is not JSON (syntax error at byte 2)"},
      {std::string(30000, '[') + std::string(30000, ']'),
       "SDKBase CallSDK Error: TestZelto Test1 the parameter is not JSON (nested deeper than 512 levels)"},
      // Valid JSON reaches the operation, which logs it masked.
      {R"({"msg":"login with passWord=S3CR3T failed","apiKey1":"S3CR3T","session_id":"S3CR3T"})", nullptr},
      {R"({"inner":"{\"accessToken2\":\"S3CR3T\"}"})", nullptr},
  };
  for (const auto& c : cases) {
    lines_.clear();
    EXPECT_EQ(SDK::CallZeltoSDK("TestZelto", "Test1", c.param, nullptr, 4), "{}");
    auto errors = LinesWith("Error", static_cast<int>(engine::LogType::Error));
    if (c.error) {
      // The text is cut to 40 characters because the nested case is 60000 long.
      ASSERT_EQ(errors.size(), 1u) << c.param.substr(0, 40);
      EXPECT_EQ(errors[0], c.error);
    } else {
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_TRUE(AnyLineContains("SDKTestZelto Test1: "));
    }
    // Scans the whole log, not just the error lines, since the call itself is logged as well as
    // its failure.
    for (const auto& l : lines_) EXPECT_EQ(l.text.find("S3CR3T"), std::string::npos) << l.text;
  }
}

// One call leaves two log lines, one from the manager and one from the adapter base, and just the
// second ends with the call's number, 9. UserId is masked along with the token, yet the crash
// reporter still receives "u-1": masking applies to the logged copy, not to the parameter passed
// on.
TEST_F(SDKTest, CallZeltoSDKLogsTheCallWithSecretsMasked) {
  const char* param = R"({"UserId":"u-1","token":"tok-secret"})";
  SDK::CallZeltoSDK("CrashReportZelto", "SetUserId", param, nullptr, 9);
  EXPECT_EQ(engine::CrashReport::userId(), "u-1");
  EXPECT_EQ(LinesWith("SDKMgr CallSDK: "),
            std::vector<std::string>{R"(SDKMgr CallSDK: CrashReportZelto SetUserId {"UserId":"<redacted>","token":"<redacted>"})"});
  EXPECT_EQ(LinesWith("SDKBase CallSDK: "),
            std::vector<std::string>{R"(SDKBase CallSDK: CrashReportZelto SetUserId {"UserId":"<redacted>","token":"<redacted>"} 9)"});
  // Broken JSON is masked as well, in the call line and in the parser's error.
  SDK::CallZeltoSDK("CrashReportZelto", "SetUserId", R"({"password":"hunter2")", nullptr, 1);
  EXPECT_FALSE(LinesWith("SDKBase CallSDK Error").empty());
  for (const auto& l : lines_) {
    EXPECT_EQ(l.text.find("tok-secret"), std::string::npos) << l.text;
    EXPECT_EQ(l.text.find("hunter2"), std::string::npos) << l.text;
  }
}

// A missing manager throws, unlike an unknown SDK name, which quietly answers "{}".
TEST_F(SDKTest, CallZeltoSDKBeforeInitSDKIsAnError) {
  SDK::sdk_mgr.reset();
  EXPECT_THROW(SDK::CallZeltoSDK("NativeInterface", "OpenCamera", "{}", nullptr, 1), std::runtime_error);
}

// The immediate return is "{}"; the real answer arrives later as a CallLua event. The last
// argument, 7, comes back as "guid", which lets a script match an answer to its request, and the
// parameter is echoed unmasked as "response".
TEST_F(SDKTest, Test2AnswersAfterOneSecondWithItsGuid) {
  const char* param = R"({"x":[1,2],"secret":"s3"})";
  EXPECT_EQ(SDK::CallZeltoSDK("TestZelto", "Test2", param, nullptr, 7), "{}");
  EXPECT_TRUE(TakeSdkEvents().empty());
  loop_->RunFrames(3, 0.25f);  // 0.75 s of game time
  EXPECT_TRUE(TakeSdkEvents().empty());
  // The fourth quarter-second frame brings the total to 1.0 s, when the answer is due. Steps of
  // 0.25 are exact in binary floating point, so the sum has no rounding error that could shift it
  // by a frame.
  loop_->Step(0.25f);
  const std::pair<std::string, std::string> answer{
      "CallLua", R"({"sdk_name":"TestZelto","func_name":"SDKResponse","param":{"guid":7,"response":{"x":[1,2],"secret":"s3"}}})"};
  EXPECT_EQ(TakeSdkEvents(), (std::vector<std::pair<std::string, std::string>>{answer}));
  // The scripts got the secret; the log did not.
  for (const auto& l : lines_) EXPECT_EQ(l.text.find("s3"), std::string::npos) << l.text;
  EXPECT_FALSE(LinesWith(R"("secret":"<redacted>")").empty());
  // Two more seconds of frames show that the answer is sent once and does not repeat.
  loop_->RunFrames(8, 0.25f);
  EXPECT_TRUE(TakeSdkEvents().empty());
}

// At half speed a 0.25 s frame adds 0.125 s of game time, so the one-second wait takes eight
// frames, or two unscaled seconds. A wait in real time would already have ended at the fourth
// frame.
TEST_F(SDKTest, Test2WaitsInScaledTime) {
  engine::Time::SetTimeScale(0.5f);
  SDK::CallZeltoSDK("TestZelto", "Test2", "{}", nullptr, 1);
  loop_->RunFrames(7, 0.25f);  // 0.875 s of game time
  EXPECT_TRUE(TakeSdkEvents().empty());
  loop_->Step(0.25f);
  EXPECT_EQ(TakeSdkEvents().size(), 1u);
}

// The order of the three calls is part of the check: the quit setting comes before Init, and the
// exception handler after it.
TEST_F(SDKTest, CrashReportAdapterInitialisesTheSdk) {
  EXPECT_EQ(SDK::CallZeltoSDK("CrashReportZelto", "Init", R"({"AppId":"app-7"})", nullptr, 1), "{}");
  EXPECT_EQ(engine::CrashReport::calls(),
            (std::vector<std::string>{"SetQuitAfterReport(false)", "Init(app-7)", "EnableExceptionHandler()"}));
  // A missing UserId gives an empty id and is no failure, whereas a UserId of the wrong type fails
  // the call, as the table at the top shows.
  SDK::CallZeltoSDK("CrashReportZelto", "SetUserId", "{}", nullptr, 1);
  EXPECT_EQ(engine::CrashReport::userId(), "");
  SDK::CallZeltoSDK("CrashReportZelto", "SetUserId", R"({"UserId":"p-42"})", nullptr, 1);
  // An unhandled error now becomes a report, and the game goes on.
  engine::Debug::LogException(std::runtime_error("boom"));
  ASSERT_EQ(engine::CrashReport::reports().size(), 1u);
  EXPECT_EQ(engine::CrashReport::reports()[0].user_id, "p-42");
  loop_->Step(0.1f);
  EXPECT_FALSE(loop_->hasQuit());
}

// Text goes to the scripts unchanged, JSON or not. The log treats the two differently: valid JSON
// is written with secret fields masked, anything else appears as the redactor's description.
TEST_F(SDKTest, CallLuaAndCatchErrorPassAnyText) {
  bridge_->CallLua("not json at all");
  bridge_->CatchError(R"({"type":"T","err":"E"})");
  EXPECT_EQ(TakeSdkEvents(), (std::vector<std::pair<std::string, std::string>>{
                                 {"CallLua", "not json at all"}, {"CatchError", R"({"type":"T","err":"E"})"}}));
  EXPECT_TRUE(AnyLineContains("CallLua:" + SDKLogRedactor::Describe("not json at all")));
  bridge_->CallLua(R"({"sdk_name":"X","func_name":"F","param":{"accessToken":"zz9"}})");
  // Index 0 is the new event because the earlier TakeSdkEvents call emptied the queue.
  EXPECT_EQ(TakeSdkEvents()[0].second, R"({"sdk_name":"X","func_name":"F","param":{"accessToken":"zz9"}})");
  EXPECT_TRUE(AnyLineContains(R"(CallLua:{"sdk_name":"X","func_name":"F","param":{"accessToken":"<redacted>"}})"));
}

// "type" holds the label the caller passes, while the exception's class name goes in front of its
// message inside "err".
TEST_F(SDKTest, CatchErrorOfAnAdapterCarriesTheErrorsTypeAndText) {
  ZEKSDK::SDKBase* adapter = SDK::sdk_mgr->Find("TestZelto");
  adapter->CatchError("GalleryResult", std::invalid_argument("bad path"));
  auto events = TakeSdkEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].first, "CatchError");
  EXPECT_EQ(events[0].second, R"({"type":"GalleryResult","err":"std::invalid_argument: bad path"})");
}

// Java may answer on any thread, so a callback is queued rather than run on the spot. The thread
// id and frame number recorded in each entry prove that the queue is drained on the thread that
// steps the loop, one frame later.
TEST_F(SDKTest, JavaCallbacksRunOnTheMainThreadInOrderInTheNextFrame) {
  loop_->Step(0.1f);
  struct Seen {
    std::string text;
    std::thread::id thread;
    int frame;
  };
  std::vector<Seen> seen;
  // The lambda writes to seen without a lock. That holds as long as callbacks run on the main
  // thread, which is what this test verifies.
  auto proxy = std::make_shared<AndroidCallback>([&](const std::string& json) {
    seen.push_back({json, std::this_thread::get_id(), engine::Time::frameCount()});
  });
  // Java answers on a thread of its own, several times.
  std::thread java([&] {
    for (const char* text : {R"({"n":1})", R"({"n":2})", R"({"n":3})"}) {
      proxy->Invoke("Callback", {std::string(text)});
    }
  });
  // Joining before the fourth call fixes the order: 1 to 3 are queued before 4, so the sequence
  // below is predictable.
  java.join();
  // An empty string means the call went through; a method the proxy lacks gives a non-empty error,
  // as the last check shows.
  EXPECT_EQ(AndroidJavaSide::CallProxyFromJavaThread(proxy, "Callback", {std::string(R"({"n":4})")}), "");
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(SDK::native_callback_queue.Count(), 4u);
  const int frame_before = engine::Time::frameCount();
  loop_->Step(0.1f);
  ASSERT_EQ(seen.size(), 4u);
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].text, "{\"n\":" + std::to_string(i + 1) + "}");
    EXPECT_EQ(seen[i].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[i].frame, frame_before + 1);
  }
  EXPECT_EQ(SDK::native_callback_queue.Count(), 0u);
  // The interface's other methods do not exist.
  EXPECT_NE(AndroidJavaSide::CallProxyFromJavaThread(proxy, "Other", {}), "");
}

// Three entries share one frame: one throws, one works, one has no function. The throw is logged
// and the drain carries on, so "b" is still delivered, and the null entry is skipped without
// stopping the frame.
TEST_F(SDKTest, AFailingCallbackDoesNotStopTheOthers) {
  std::vector<std::string> seen;
  SDK::native_callback_queue.Enqueue({[](const std::string&) { throw std::runtime_error("cb failed"); }, "a"});
  SDK::native_callback_queue.Enqueue({[&](const std::string& s) { seen.push_back(s); }, "b"});
  SDK::native_callback_queue.Enqueue({nullptr, "c"});
  loop_->Step(0.1f);
  EXPECT_EQ(seen, std::vector<std::string>{"b"});
  EXPECT_TRUE(AnyLineContains("cb failed"));
}

// Without a Java method the answer falls back to "{}", which holds while the Java side is not
// strict; in strict mode the same situation throws. The unanswered call is recorded too, so the
// call with number 12 is calls[1].
TEST_F(SDKTest, CallSDKAsksTheActivityAndReturnsItsAnswer) {
  // A build without the Java side answers "{}".
  EXPECT_EQ(SDK::CallSDK("PayChannel", "Buy", R"({"item":3})", nullptr, 11), "{}");
  AndroidJavaSide::currentActivity()->DefineMethod("CallSDKAndroid", [](const std::vector<JavaValue>&) -> JavaValue {
    return std::string(R"({"ok":true})");
  });
  EXPECT_EQ(SDK::CallSDK("PayChannel", "Buy", R"({"item":3})", nullptr, 12), R"({"ok":true})");
  auto calls = AndroidJavaSide::callsOf("CallSDKAndroid");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].Shape(), "GameActivity.CallSDKAndroid(String,String,String,int)");
  EXPECT_EQ(calls[1].StringArg(0), "PayChannel");
  EXPECT_EQ(calls[1].StringArg(1), "Buy");
  EXPECT_EQ(calls[1].StringArg(2), R"({"item":3})");
  EXPECT_EQ(std::get<int32_t>(calls[1].args[3]), 12);
  EXPECT_FALSE(calls[1].on_ui_thread);
  // The activity is read at each call.
  EXPECT_EQ(AndroidJavaSide::callsOf("currentActivity").size(), 2u);
}

// The Java method returns data, but the caller has already been given "{}", so that result is
// dropped. Code that needs the answer has to use CallSDK or a callback.
TEST_F(SDKTest, CallSDKInUIThreadReturnsAtOnceAndCallsOnTheUiThread) {
  AndroidJavaSide::currentActivity()->DefineMethod("CallSDKAndroid", [](const std::vector<JavaValue>&) -> JavaValue {
    return std::string(R"({"data":"lots"})");
  });
  EXPECT_EQ(SDK::CallSDKInUIThread("PayChannel", "Buy", "{}", nullptr, 5), "{}");
  AndroidJavaSide::WaitForUiThread();
  auto calls = AndroidJavaSide::callsOf("CallSDKAndroid");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].on_ui_thread);
  EXPECT_EQ(std::get<int32_t>(calls[0].args[3]), 5);
  EXPECT_EQ(AndroidJavaSide::callsOf("runOnUiThread").size(), 1u);
}

// Covers five ways into Java. Calls that return nothing to the caller go through the UI thread,
// except CallJavaStaticFunc, which like CallMainActicityWithReturn runs directly.
TEST_F(SDKTest, JavaCallFormsReachTheirTargetsOnTheRightThread) {
  auto helper = engine::AndroidJavaObject::New("com.example.Helper");
  AndroidJavaSide::SetStaticField("com.example.Helper", "sInstance", helper);
  AndroidJavaSide::currentActivity()->DefineMethod("GetInfo", [](const std::vector<JavaValue>& args) -> JavaValue {
    return "info:" + std::get<std::string>(args[0]);
  });
  SDK::CallMainActicity("ShowToast", "hello");
  SDK::CallMainActicity("Exit");
  EXPECT_EQ(SDK::CallMainActicityWithReturn("GetInfo", "q"), "info:q");
  SDK::CallJavaStaticFunc("com.example.Tools", "Track", R"({"e":1})");
  SDK::CallJavaFunc("com.example.Helper", "sInstance", "Share", R"({"url":"u"})");
  // The posted calls run on another thread, so their records are complete after this wait and not
  // before.
  AndroidJavaSide::WaitForUiThread();

  struct Expect {
    const char* member;
    const char* shape;
    bool ui;
  };
  const Expect expected[] = {
      {"ShowToast", "GameActivity.ShowToast(String)", true},
      {"Exit", "GameActivity.Exit()", true},
      {"GetInfo", "GameActivity.GetInfo(String)", false},
      {"Track", "Tools.Track(String)", false},
      {"Share", "Helper.Share(String)", true},
  };
  for (const auto& e : expected) {
    auto calls = AndroidJavaSide::callsOf(e.member);
    ASSERT_EQ(calls.size(), 1u) << e.member;
    EXPECT_EQ(calls[0].Shape(), e.shape);
    EXPECT_EQ(calls[0].on_ui_thread, e.ui) << e.member;
  }
  // runOnUiThread went twice to the activity and once to the helper object.
  auto posts = AndroidJavaSide::callsOf("runOnUiThread");
  ASSERT_EQ(posts.size(), 3u);
  // Index 2 relies on the order above: ShowToast and Exit post first, to the activity, then Share
  // posts to the helper.
  EXPECT_EQ(posts[2].object_id, helper->objectId());
  EXPECT_EQ(AndroidJavaSide::callsOf("ShowToast")[0].StringArg(0), "hello");
  // Texts that are not JSON are logged by length and digest, never quoted.
  EXPECT_TRUE(AnyLineContains("CallMainActicity ShowToast:" + SDKLogRedactor::Describe("hello")));
  EXPECT_TRUE(AnyLineContains("CallMainActicity Exit"));
  EXPECT_TRUE(AnyLineContains("CallMainActicityWithReturn GetInfo:" + SDKLogRedactor::Describe("q")));
  EXPECT_TRUE(AnyLineContains("CallMainActicityWithReturn result:" + SDKLogRedactor::Describe("info:q")));
  EXPECT_TRUE(AnyLineContains(R"(CallJavaStaticFunc com.example.Tools Track:{"e":1})"));
  EXPECT_TRUE(AnyLineContains(R"(CallJavaFunc com.example.Helper sInstance Share:{"url":"u"})"));
}

// A direct call throws to its caller. A posted call has already returned when it fails, so its
// error lands in uiErrors; two such calls here give two entries.
TEST_F(SDKTest, JavaFailuresReachDirectCallersOnly) {
  AndroidJavaSide::SetStrict(true);
  EXPECT_THROW(SDK::CallMainActicityWithReturn("Missing", "x"), engine::JavaException);
  EXPECT_THROW(SDK::CallJavaStaticFunc("com.example.Missing", "F", "{}"), engine::JavaException);
  EXPECT_THROW(SDK::CallSDK("A", "B", "{}", nullptr, 1), engine::JavaException);
  EXPECT_NO_THROW(SDK::CallMainActicity("Missing", "x"));
  EXPECT_EQ(SDK::CallSDKInUIThread("A", "B", "{}", nullptr, 1), "{}");
  AndroidJavaSide::WaitForUiThread();
  EXPECT_EQ(AndroidJavaSide::uiErrors().size(), 2u);
  AndroidJavaSide::SetCurrentActivity(nullptr);
  // With no activity there is nothing to post to, so even the posting form throws at once in the
  // caller.
  EXPECT_THROW(SDK::CallMainActicity("Any"), std::runtime_error);
}

// Each secret sits under a different key and passes through a different call form, including a
// Java return value. The caller still gets the token in full; just its logged copy is masked.
TEST_F(SDKTest, JavaCallLogLinesMaskSecrets) {
  AndroidJavaSide::currentActivity()->DefineMethod("Login", [](const std::vector<JavaValue>&) -> JavaValue {
    return std::string(R"({"token":"T0K","uid":1})");
  });
  EXPECT_EQ(SDK::CallMainActicityWithReturn("Login", R"({"password":"pw1"})"), R"({"token":"T0K","uid":1})");
  SDK::CallMainActicity("Pay", R"({"sign":"SG1"})");
  SDK::CallJavaStaticFunc("com.example.Tools", "Auth", R"({"AppSecret":"AS1"})");
  SDK::CallJavaFunc("com.example.Tools", "obj", "Auth", R"({"sessionKey":"SK1"})");
  AndroidJavaSide::WaitForUiThread();
  for (const auto& l : lines_) {
    for (const char* secret : {"T0K", "pw1", "SG1", "AS1", "SK1"}) {
      EXPECT_EQ(l.text.find(secret), std::string::npos) << l.text;
    }
  }
  EXPECT_TRUE(AnyLineContains(R"(CallMainActicityWithReturn result:{"token":"<redacted>","uid":1})"));
}

TEST_F(SDKTest, PermissionsAreCheckedAndRequested) {
  using engine::AndroidPermission;
  AndroidPermission::SetGranted(AndroidPermission::kMicrophone, false);
  EXPECT_FALSE(bridge_->CheckMicrophonePermission());
  EXPECT_TRUE(bridge_->CheckCameraPermission());
  AndroidPermission::SetRequestAnswer(AndroidPermission::Answer::Grant);
  // The two callbacks add 1 and 10, so the total tells which ran and how often: 11 means each ran
  // once, while 12 or 21 would mean a repeat.
  int called = 0;
  bridge_->RequestMicrophonePermission([&] { ++called; });
  bridge_->RequestCameraPermission([&] { called += 10; });
  EXPECT_EQ(AndroidPermission::requests(),
            (std::vector<std::string>{"android.permission.RECORD_AUDIO", "android.permission.CAMERA"}));
  // Permission is granted on request, yet the callbacks wait for a fixed half second, so one 0.25
  // s frame must leave the total at 0.
  loop_->Step(0.25f);
  EXPECT_EQ(called, 0);
  loop_->Step(0.25f);  // 0.5 s: both callbacks, whatever the user chose
  EXPECT_EQ(called, 11);
  EXPECT_TRUE(bridge_->CheckMicrophonePermission());
  loop_->RunFrames(4, 0.25f);
  EXPECT_EQ(called, 11);
}

// The fixture empties the device list, which explains the first 0; the second reading shows that
// the count is taken afresh on each call.
TEST_F(SDKTest, GetDeviceLengthCountsMicrophones) {
  EXPECT_EQ(bridge_->GetDeviceLength(), 0);
  engine::Microphone::SetDevices({"a", "b"});
  EXPECT_EQ(bridge_->GetDeviceLength(), 2);
}

TEST_F(SDKTest, InstanceIsTheBridgeOrANewPersistentObject) {
  EXPECT_EQ(SDK::Instance(), bridge_);  // registered when it woke
  loop_->Step(0.1f);
  EXPECT_TRUE(AnyLineContains("SDK Start: Boot"));
  // DestroyImmediate takes effect at once, so the following Instance call finds no bridge and has
  // to create one. From here on bridge_ must not be used.
  engine::Object::DestroyImmediate(bridge_->gameObject());
  SDK* made = SDK::Instance();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->gameObject()->name(), "SDK");
  EXPECT_EQ(made->gameObject()->scene().name(), "DontDestroyOnLoad");
  // A second request returns the same object, so Instance creates a bridge just when none exists.
  EXPECT_EQ(SDK::Instance(), made);
  // A bridge's first frame makes it the instance.
  SDK* second = MakeBridge("Other");
  loop_->Step(0.1f);
  EXPECT_EQ(SDK::Instance(), second);
}

}  // namespace
