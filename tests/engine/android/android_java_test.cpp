/*
 * Checks the C++ bridge to Java against a scripted Java side. Calls made through class and object
 * handles reach AndroidJavaSide, which records them and answers with a default, a scripted lambda
 * or, in strict mode, a JavaException. Tasks for the UI thread and proxy callbacks run on other
 * threads, so a test waits for them before it reads what they wrote. The script, the log and the
 * strict flag are static and outlive a test, which is why the fixture resets them. The permission
 * and microphone tests at the end use static state of their own and set it up themselves.
 */
#include "engine/android/android_java.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "engine/android/android_permission.h"
#include "engine/android/microphone.h"

namespace {

using engine::AndroidJavaClass;
using engine::AndroidJavaObject;
using engine::AndroidJavaObjectPtr;
using engine::AndroidJavaProxy;
using engine::AndroidJavaRunnable;
using engine::AndroidJavaSide;
using engine::JavaException;
using engine::JavaValue;

// The reset runs on both sides of a test: before, so that nothing left by other code is seen, and
// after, so that strict mode or a scripted class does not leak into tests that do not use this
// fixture.
class AndroidJavaTest : public ::testing::Test {
 protected:
  void SetUp() override { AndroidJavaSide::Reset(); }
  void TearDown() override { AndroidJavaSide::Reset(); }
};

// Reading the field is itself a recorded call, so each use of this helper adds a StaticField entry
// to the log. The result is null once the current activity has been set to null.
AndroidJavaObjectPtr Activity() {
  return AndroidJavaClass(AndroidJavaSide::kPlayerClass).GetStatic<AndroidJavaObjectPtr>("currentActivity");
}

using AndroidJavaSideTest = AndroidJavaTest;

TEST_F(AndroidJavaSideTest, AnswersAsABuildWithoutJavaByDefault) {
  AndroidJavaObjectPtr activity = Activity();
  ASSERT_NE(activity, nullptr);
  EXPECT_EQ(activity->javaClass(), AndroidJavaSide::kActivityClass);
  // With nothing scripted, the answer follows the return type asked for: "{}" for a string, false
  // for a bool and 0 for an integer. Callers that parse the string as JSON thus get an empty
  // object.
  EXPECT_EQ(activity->Call<std::string>("CallSDKAndroid", "Pay", "Buy", "{\"n\":1}", int32_t(7)), "{}");
  EXPECT_FALSE(activity->Call<bool>("IsReady"));
  EXPECT_EQ(activity->Call<int32_t>("Count"), 0);
  EXPECT_NO_THROW(activity->Call("Vibrate", "x"));
  AndroidJavaClass tools("com.example.Tools");
  EXPECT_EQ(tools.CallStatic<std::string>("Info", "a"), "{}");
  // An object field nobody set reads as an inert object, so a chain through it does nothing.
  AndroidJavaObjectPtr holder = tools.GetStatic<AndroidJavaObjectPtr>("instance");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->Call<std::string>("Foo"), "{}");
}

TEST_F(AndroidJavaSideTest, RecordsEveryCallWithItsShape) {
  Activity()->Call<std::string>("CallSDKAndroid", "Pay", "Buy", "{}", int32_t(7));
  AndroidJavaClass("com.example.Tools").CallStatic("Log", "hello", true, 2.5, int64_t(9));
  auto calls = AndroidJavaSide::calls();
  // Three entries come from two statements: the field read inside Activity(), the instance call
  // and the static call. Creating the AndroidJavaClass adds none.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, AndroidJavaSide::Call::Kind::StaticField);
  EXPECT_EQ(calls[0].Shape(), "GamePlayer.currentActivity");
  // A shape is the class name without its package, the member, and the Java types of the
  // arguments. The C++ type decides the Java one: a literal gives String, int32_t int, int64_t
  // long, bool boolean and 2.5 double.
  EXPECT_EQ(calls[1].Shape(), "GameActivity.CallSDKAndroid(String,String,String,int)");
  EXPECT_EQ(calls[1].StringArg(0), "Pay");
  // std::get throws if the variant holds another type, so this checks that the argument was kept
  // as an int32_t as well as its value.
  EXPECT_EQ(std::get<int32_t>(calls[1].args[3]), 7);
  EXPECT_FALSE(calls[1].on_ui_thread);
  EXPECT_EQ(calls[1].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[2].kind, AndroidJavaSide::Call::Kind::StaticMethod);
  EXPECT_EQ(calls[2].Shape(), "Tools.Log(String,boolean,double,long)");
}

TEST_F(AndroidJavaSideTest, ScriptedMethodsAndFieldsAnswer) {
  auto activity = Activity();
  // The lambda gets the arguments in call order without the method name, so args[1] is "Buy" and
  // args[3] is 3, which gives "answer:Buy:3".
  activity->DefineMethod("CallSDKAndroid", [](const std::vector<JavaValue>& args) -> JavaValue {
    return "answer:" + std::get<std::string>(args[1]) + ":" + std::to_string(std::get<int32_t>(args[3]));
  });
  EXPECT_EQ(activity->Call<std::string>("CallSDKAndroid", "Pay", "Buy", "{}", int32_t(3)), "answer:Buy:3");

  auto helper = AndroidJavaObject::New("com.example.Helper");
  AndroidJavaSide::SetStaticField("com.example.Helper", "sInstance", helper);
  AndroidJavaSide::DefineStaticMethod("com.example.Helper", "Version",
                                      [](const std::vector<JavaValue>&) -> JavaValue { return int32_t(12); });
  AndroidJavaClass cls("com.example.Helper");
  // The pointers are compared, so the field must hand back the very object that was stored.
  EXPECT_EQ(cls.GetStatic<AndroidJavaObjectPtr>("sInstance"), helper);
  EXPECT_EQ(cls.CallStatic<int32_t>("Version"), 12);
  EXPECT_EQ(cls.CallStatic<int64_t>("Version"), 12);  // widening, as Java does
}

TEST_F(AndroidJavaSideTest, WrongAnswerTypeIsAClassCastException) {
  auto activity = Activity();
  // The method answers an int where the caller asks for a string. The bridge must not turn the
  // number into text.
  activity->DefineMethod("Name", [](const std::vector<JavaValue>&) -> JavaValue { return int32_t(1); });
  try {
    activity->Call<std::string>("Name");
    FAIL() << "expected a JavaException";
  } catch (const JavaException& e) {
    EXPECT_EQ(e.javaClass(), "java.lang.ClassCastException");
  }
  // A Java null reads as an empty text.
  activity->DefineMethod("Null", [](const std::vector<JavaValue>&) -> JavaValue { return {}; });
  EXPECT_EQ(activity->Call<std::string>("Null"), "");
}

TEST_F(AndroidJavaSideTest, StrictModeFailsLikeJavaForAnythingUnscripted) {
  AndroidJavaSide::SetStrict(true);
  struct Case {
    const char* name;
    std::function<void()> call;
    const char* java_class;
  };
  // The order of the rows matters. The last one needs com.example.Known to exist with no field
  // "y", and it is the row before it that makes the class known.
  const Case cases[] = {
      {"missing method", [] { Activity()->Call<std::string>("Nope", "x"); }, "java.lang.NoSuchMethodError"},
      {"missing class", [] { AndroidJavaClass("com.example.Missing").CallStatic("F"); },
       "java.lang.ClassNotFoundException"},
      {"missing static method",
       [] {
         // Setting a field is enough to make the class known. Without this line the call would
         // fail on the missing class before it got to the missing method.
         AndroidJavaSide::SetStaticField("com.example.Known", "x", int32_t(1));
         AndroidJavaClass("com.example.Known").CallStatic("F");
       },
       "java.lang.NoSuchMethodError"},
      {"missing field", [] { AndroidJavaClass("com.example.Known").GetStatic<AndroidJavaObjectPtr>("y"); },
       "java.lang.NoSuchFieldError"},
  };
  for (const auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const JavaException& e) {
      EXPECT_EQ(e.javaClass(), c.java_class) << c.name;
    }
  }
  // The activity itself still exists; a null activity reads as null.
  AndroidJavaSide::SetCurrentActivity(nullptr);
  // A null that was set on purpose is an answer even in strict mode, unlike a field that nobody
  // set, which throws.
  EXPECT_EQ(Activity(), nullptr);
}

TEST_F(AndroidJavaSideTest, RunOnUiThreadRunsTasksInOrderOnAnotherThread) {
  auto activity = Activity();
  std::mutex m;
  std::vector<int> order;
  std::thread::id ui_id;
  for (int i = 0; i < 5; ++i) {
    // The task captures the locals by reference, so the wait below must come before they are read
    // or go out of scope. The index and the activity are captured by value because each loop pass
    // ends before its task need have run.
    activity->Call("runOnUiThread", AndroidJavaRunnable([&, i, activity] {
                     std::lock_guard<std::mutex> lock(m);
                     order.push_back(i);
                     ui_id = std::this_thread::get_id();
                     activity->Call("Step", int32_t(i));
                   }));
  }
  AndroidJavaSide::WaitForUiThread();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_NE(ui_id, std::this_thread::get_id());
  auto posts = AndroidJavaSide::callsOf("runOnUiThread");
  ASSERT_EQ(posts.size(), 5u);
  EXPECT_EQ(posts[0].Shape(), "GameActivity.runOnUiThread(Runnable)");
  // The post is logged on the thread that makes it, while the Step calls made inside the tasks are
  // logged as coming from the UI thread.
  EXPECT_FALSE(posts[0].on_ui_thread);
  auto steps = AndroidJavaSide::callsOf("Step");
  ASSERT_EQ(steps.size(), 5u);
  for (const auto& s : steps) {
    EXPECT_TRUE(s.on_ui_thread);
    EXPECT_EQ(s.thread, ui_id);
  }
}

TEST_F(AndroidJavaSideTest, AFailingUiTaskIsKeptAndNeverReachesThePoster) {
  AndroidJavaSide::SetStrict(true);
  auto activity = Activity();
  // Strict mode makes the call inside the task throw on the UI thread. The post itself succeeds,
  // and the error is kept as text that can be read after the wait.
  EXPECT_NO_THROW(activity->Call("runOnUiThread", AndroidJavaRunnable([activity] { activity->Call("Missing"); })));
  AndroidJavaSide::WaitForUiThread();
  auto errors = AndroidJavaSide::uiErrors();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find("java.lang.NoSuchMethodError"), std::string::npos);
}

// A listener that knows one method, OnEvent, and passes other names to the base class, whose
// failure the test looks for. The thread id is a plain field written on the calling thread, so
// read it only after the callback has returned.
class CountingProxy : public AndroidJavaProxy {
 public:
  CountingProxy() : AndroidJavaProxy("com.example.Listener") {}
  JavaValue Invoke(const std::string& method, const std::vector<JavaValue>& args) override {
    if (method != "OnEvent") return AndroidJavaProxy::Invoke(method, args);
    thread = std::this_thread::get_id();
    ++count;
    return {};
  }
  std::atomic<int> count{0};
  std::thread::id thread;
};

TEST_F(AndroidJavaSideTest, ProxiesAreCalledBackFromAJavaThread) {
  auto proxy = std::make_shared<CountingProxy>();
  // Handing the proxy to Java records it as an argument of the interface's type.
  Activity()->Call("SetListener", proxy);
  EXPECT_EQ(AndroidJavaSide::callsOf("SetListener")[0].Shape(), "GameActivity.SetListener(Listener)");

  EXPECT_EQ(AndroidJavaSide::CallProxyFromJavaThread(proxy, "OnEvent", {std::string("x")}), "");
  EXPECT_EQ(proxy->count, 1);
  EXPECT_NE(proxy->thread, std::this_thread::get_id());
  // A method the proxy does not handle comes back as an error text, not as an exception on this
  // thread; the handled call above gave an empty text.
  EXPECT_NE(AndroidJavaSide::CallProxyFromJavaThread(proxy, "Other", {}).find("no method"), std::string::npos);
  auto calls = AndroidJavaSide::callsOf("OnEvent");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, AndroidJavaSide::Call::Kind::ProxyMethod);
}

TEST(AndroidPermission, GrantedByDefaultAndScriptableByRequestAnswer) {
  using engine::AndroidPermission;
  AndroidPermission::Reset();
  EXPECT_TRUE(AndroidPermission::HasUserAuthorizedPermission(AndroidPermission::kCamera));
  struct Case {
    AndroidPermission::Answer answer;
    bool before;
    bool after;
  };
  // Grant and Deny set the permission whatever it was before, while Dismiss keeps it, so that
  // answer is tried from both states.
  const Case cases[] = {
      {AndroidPermission::Answer::Grant, false, true},
      {AndroidPermission::Answer::Deny, true, false},
      {AndroidPermission::Answer::Dismiss, false, false},
      {AndroidPermission::Answer::Dismiss, true, true},
  };
  for (const auto& c : cases) {
    AndroidPermission::SetGranted(AndroidPermission::kMicrophone, c.before);
    AndroidPermission::SetRequestAnswer(c.answer);
    AndroidPermission::RequestUserPermission(AndroidPermission::kMicrophone);
    EXPECT_EQ(AndroidPermission::HasUserAuthorizedPermission(AndroidPermission::kMicrophone), c.after);
  }
  // A request is logged even when the permission is already held, as in the second and fourth
  // rows.
  EXPECT_EQ(AndroidPermission::requests().size(), 4u);
  AndroidPermission::Reset();
  EXPECT_TRUE(AndroidPermission::requests().empty());
}

TEST(Microphone, ListsTheDevicesItWasGiven) {
  engine::Microphone::SetDevices({});
  EXPECT_TRUE(engine::Microphone::devices().empty());
  engine::Microphone::SetDevices({"Built-in", "Headset"});
  EXPECT_EQ(engine::Microphone::devices().size(), 2u);
  // The device list is static, so it is emptied again for whatever test runs next in this process.
  engine::Microphone::SetDevices({});
}

}  // namespace
