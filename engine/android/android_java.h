// The engine's bridge to the Android Java runtime, as a stand-in: Java classes, objects, static fields,
// method calls, interface proxies and the Android UI thread, with no Java virtual machine behind them.
//
// Callers use it as they would use the real bridge:
//
//   AndroidJavaClass player(AndroidJavaSide::kPlayerClass);
//   auto activity = player.GetStatic<AndroidJavaObjectPtr>("currentActivity");
//   std::string answer = activity->Call<std::string>("CallSDKAndroid", name, func, param, int32_t(7));
//   activity->Call("runOnUiThread", AndroidJavaRunnable([=] { activity->Call("Foo", text); }));
//
// What stands in for Java (AndroidJavaSide, below) is honest about being a fake:
//   - By default it answers as a build without the Java side: the player class exists and its
//     "currentActivity" is a default activity; any method, static method or field nobody scripted
//     answers the type's empty value: "{}" for a string, false, 0, a null object (void calls do
//     nothing). Unknown classes and static fields behave the same (an object-typed field reads as a
//     fresh inert object, so that a call chain through it does nothing instead of failing).
//   - Tests script answers (DefineMethod, DefineStaticMethod, SetStaticField) and read back every
//     call the Java side received, with its arguments, their Java shape and the thread it ran on
//     (calls()). With SetStrict(true) anything unscripted fails as Java would: a JavaException
//     ("java.lang.NoSuchMethodError", "java.lang.NoSuchFieldError", "java.lang.ClassNotFoundException").
//   - "runOnUiThread(Runnable)" is built into every object: the task runs on one separate thread that
//     plays the Android UI thread, in posting order. A task's failure is caught there, logged with
//     Debug::LogException and kept in uiErrors(); it never reaches the poster. WaitForUiThread() lets
//     a test wait until every posted task has run.
//   - A Java value that is a proxy (AndroidJavaProxy) can be called back by "the Java side" on any
//     thread; CallProxyFromJavaThread does that from a fresh thread, as Java would.
//
// Threads: every call is safe from any thread (the Java side's tables are locked while read; handlers
// run outside the lock, so a handler may call back into the bridge). Failures of the Java side reach a
// direct caller as JavaException (a std::runtime_error).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class AndroidJavaObject;
class AndroidJavaProxy;
using AndroidJavaObjectPtr = std::shared_ptr<AndroidJavaObject>;
using AndroidJavaProxyPtr = std::shared_ptr<AndroidJavaProxy>;

// A task handed to Java as "java.lang.Runnable".
using AndroidJavaRunnable = std::function<void()>;

// One Java value: null (also the result of a void method), boolean, int, long, double, String, an
// object, a proxy that implements a Java interface on our side, or a Runnable.
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, AndroidJavaObjectPtr,
                               AndroidJavaProxyPtr, AndroidJavaRunnable>;

// Java's name of the value's type: "null", "boolean", "int", "long", "double", "String", the object's
// class, the proxy's interface, "Runnable".
std::string JavaTypeName(const JavaValue& value);
// "(String,String,String,int)": the shape of an argument list.
std::string JavaSignature(const std::vector<JavaValue>& args);

// A failure on the Java side. `javaClass` is the Java exception's class ("java.lang.NoSuchMethodError").
class JavaException : public std::runtime_error {
 public:
  JavaException(std::string java_class, const std::string& message);
  const std::string& javaClass() const { return java_class_; }

 private:
  std::string java_class_;
};

namespace detail {
JavaValue ToJava(std::string v);
JavaValue ToJava(const char* v);
JavaValue ToJava(bool v);
JavaValue ToJava(int32_t v);
JavaValue ToJava(int64_t v);
JavaValue ToJava(double v);
JavaValue ToJava(AndroidJavaObjectPtr v);
JavaValue ToJava(AndroidJavaProxyPtr v);
JavaValue ToJava(AndroidJavaRunnable v);
JavaValue ToJava(std::nullptr_t);
template <class P>
  requires std::is_base_of_v<AndroidJavaProxy, P>
JavaValue ToJava(std::shared_ptr<P> v) {
  return AndroidJavaProxyPtr(std::move(v));
}

// Converts an answer to the type the caller asked for; a Java answer of another type is a
// JavaException ("java.lang.ClassCastException"). Null reads as "" for a String.
template <class R>
R FromJava(JavaValue value, const std::string& what);
// The answer of something nobody scripted, in a build without the Java side.
template <class R>
R DefaultAnswer();

// The answer types a call may ask for (defined in android_java.cpp).
template <> std::string FromJava<std::string>(JavaValue value, const std::string& what);
template <> bool FromJava<bool>(JavaValue value, const std::string& what);
template <> int32_t FromJava<int32_t>(JavaValue value, const std::string& what);
template <> int64_t FromJava<int64_t>(JavaValue value, const std::string& what);
template <> double FromJava<double>(JavaValue value, const std::string& what);
template <> AndroidJavaObjectPtr FromJava<AndroidJavaObjectPtr>(JavaValue value, const std::string& what);
template <> JavaValue FromJava<JavaValue>(JavaValue value, const std::string& what);
template <> std::string DefaultAnswer<std::string>();
template <> bool DefaultAnswer<bool>();
template <> int32_t DefaultAnswer<int32_t>();
template <> int64_t DefaultAnswer<int64_t>();
template <> double DefaultAnswer<double>();
template <> AndroidJavaObjectPtr DefaultAnswer<AndroidJavaObjectPtr>();
template <> JavaValue DefaultAnswer<JavaValue>();
}  // namespace detail

// A reference to a Java object. In the stand-in the reference is the object: it carries its class
// name and the instance methods that tests scripted on it.
class AndroidJavaObject : public std::enable_shared_from_this<AndroidJavaObject> {
 public:
  using Method = std::function<JavaValue(const std::vector<JavaValue>& args)>;

  // A new Java object of `java_class` (no constructor runs: the stand-in has no Java code).
  static AndroidJavaObjectPtr New(std::string java_class);
  explicit AndroidJavaObject(std::string java_class);

  const std::string& javaClass() const { return java_class_; }
  // Unique per object in the process (> 0), shown in the call log.
  int objectId() const { return object_id_; }

  // Calls an instance method on the calling thread. Throws JavaException when the method fails or is
  // missing (strict mode), or when its answer has another type than R.
  template <class R = void, class... Args>
  R Call(const std::string& method, Args&&... args) {
    std::vector<JavaValue> list{detail::ToJava(std::forward<Args>(args))...};
    std::optional<JavaValue> answer = Invoke(method, list);
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      if (!answer) return detail::DefaultAnswer<R>();
      return detail::FromJava<R>(std::move(*answer), javaClass() + "." + method);
    }
  }

  // --- the Java side (tests script it) ---
  // Replaces the method of that name (any argument list).
  void DefineMethod(const std::string& method, Method handler);

  // The call with an argument list already made; nullopt when nothing answered (unscripted, not
  // strict). "runOnUiThread" with a Runnable posts it unless a test scripted its own.
  std::optional<JavaValue> Invoke(const std::string& method, const std::vector<JavaValue>& args);

 private:
  std::string java_class_;
  int object_id_;
  std::map<std::string, Method> methods_;  // guarded by the Java side's lock
};

// A Java class: static fields and static methods.
class AndroidJavaClass {
 public:
  explicit AndroidJavaClass(std::string java_class);
  const std::string& javaClass() const { return java_class_; }

  // Calls a static method on the calling thread (see AndroidJavaObject::Call).
  template <class R = void, class... Args>
  R CallStatic(const std::string& method, Args&&... args) const {
    std::vector<JavaValue> list{detail::ToJava(std::forward<Args>(args))...};
    std::optional<JavaValue> answer = InvokeStatic(method, list);
    if constexpr (std::is_void_v<R>) {
      return;
    } else {
      if (!answer) return detail::DefaultAnswer<R>();
      return detail::FromJava<R>(std::move(*answer), java_class_ + "." + method);
    }
  }

  // Reads a static field. Unscripted (not strict): the type's empty value, for an object a fresh inert
  // object of "java.lang.Object".
  template <class R>
  R GetStatic(const std::string& field) const {
    std::optional<JavaValue> value = ReadStatic(field);
    if (!value) return detail::DefaultAnswer<R>();
    return detail::FromJava<R>(std::move(*value), java_class_ + "." + field);
  }

  std::optional<JavaValue> InvokeStatic(const std::string& method, const std::vector<JavaValue>& args) const;
  std::optional<JavaValue> ReadStatic(const std::string& field) const;

 private:
  std::string java_class_;
};

// A C++ object that implements a Java interface, so that Java code can call it. Java may call it on any
// thread; implementations must be thread-safe.
class AndroidJavaProxy {
 public:
  explicit AndroidJavaProxy(std::string java_interface) : java_interface_(std::move(java_interface)) {}
  virtual ~AndroidJavaProxy() = default;
  const std::string& javaInterface() const { return java_interface_; }

  // One method of the interface, by name. The default fails with "java.lang.NoSuchMethodError".
  virtual JavaValue Invoke(const std::string& method, const std::vector<JavaValue>& args);

 private:
  std::string java_interface_;
};

// The Java side of the stand-in: what tests script and inspect. All static.
class AndroidJavaSide {
 public:
  // The engine's Java player class; its static field "currentActivity" is the current activity.
  static constexpr const char* kPlayerClass = "com.zekgame.engine.GamePlayer";
  static constexpr const char* kActivityClass = "com.zekgame.engine.GameActivity";

  // One call the Java side received.
  struct Call {
    enum class Kind { Method, StaticMethod, StaticField, ProxyMethod };
    Kind kind = Kind::Method;
    std::string java_class;  // the class (for a proxy: its interface)
    int object_id = 0;       // 0 for static members and proxies
    std::string member;      // method or field name
    std::vector<JavaValue> args;
    bool on_ui_thread = false;
    std::thread::id thread;
    // "GameActivity.CallSDKAndroid(String,String,String,int)": the call's shape (simple class name).
    std::string Shape() const;
    // The argument at `i` as a string ("" when absent or not a string).
    std::string StringArg(size_t i) const;
  };

  // Back to the build without the Java side: default activity, nothing scripted, not strict, empty
  // logs. Waits for the UI thread's tasks first.
  static void Reset();

  static void SetStrict(bool strict);
  static bool strict();

  // The current activity (what "currentActivity" of the player class holds). Replaceable, also by null.
  static AndroidJavaObjectPtr currentActivity();
  static void SetCurrentActivity(AndroidJavaObjectPtr activity);

  static void SetStaticField(const std::string& java_class, const std::string& field, JavaValue value);
  static void DefineStaticMethod(const std::string& java_class, const std::string& method,
                                 AndroidJavaObject::Method handler);

  // Every call received so far, oldest first (a copy).
  static std::vector<Call> calls();
  // Calls of one member name.
  static std::vector<Call> callsOf(const std::string& member);
  static void ClearCalls();

  // The UI thread: runs `task` there after the tasks posted before it.
  static void RunOnUiThread(AndroidJavaRunnable task);
  // Blocks until every task posted so far (and the tasks they posted) has run.
  static void WaitForUiThread();
  static bool IsUiThread();
  // Failures of UI-thread tasks, oldest first: "<java class>: <message>" or the C++ exception's text.
  static std::vector<std::string> uiErrors();

  // Java calling a proxy: runs proxy->Invoke on a new thread (recorded as a ProxyMethod call) and waits
  // for it. The proxy's failure is returned as its text (empty when it succeeded).
  static std::string CallProxyFromJavaThread(const AndroidJavaProxyPtr& proxy, const std::string& method,
                                             std::vector<JavaValue> args);

  // Used by the handles; not for callers.
  static void Record(Call call);
};

}  // namespace engine
