/*
 * Plays the Java side of the bridge in memory. A method call through an object or class handle is
 * first recorded, then looks for a scripted handler under the lock of one shared state and runs it
 * after the lock is released. With no handler, strict mode throws and the default mode returns
 * nullopt, which the templates in the header turn into DefaultAnswer. Other answers go through
 * FromJava, which checks their type. Runnables go to a single worker thread, started by the first
 * post. Neither the state's mutex nor the worker's is recursive, and this code does not take one
 * while holding the other.
 */
#include "engine/android/android_java.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <typeinfo>

#include "engine/core/debug.h"

namespace engine {

namespace {

// Incremented before use, so the first object gets 1 and 0 stays free for static members and
// proxies in the call log.
std::atomic<int> g_next_object_id{0};

// Scripted members of one class. Setting either a field or a method creates the entry, and the
// entry alone makes the class known, which in strict mode decides between ClassNotFoundException
// and a missing-member error.
struct ClassState {
  std::map<std::string, JavaValue> fields;
  std::map<std::string, AndroidJavaObject::Method> methods;
};

struct SideState {
  // Runs while the static in Side() is still being initialized, so the constructor of
  // AndroidJavaObject must not call Side(); it only stores the name and draws an id.
  SideState() : activity(std::make_shared<AndroidJavaObject>(AndroidJavaSide::kActivityClass)) {}
  // Guards the fields below and also methods_ of each AndroidJavaObject. Handlers, tasks and
  // Record must be reached without holding it.
  std::mutex mutex;
  bool strict = false;
  AndroidJavaObjectPtr activity;
  std::map<std::string, ClassState> classes;
  std::vector<AndroidJavaSide::Call> calls;
  std::vector<std::string> ui_errors;
};

SideState& Side() {
  static SideState state;
  return state;
}

// The thread that plays the Android UI thread: one queue, tasks in posting order.
class UiThread {
 public:
  // Tasks already queued still run, because Run leaves its loop only when the queue is empty.
  // stop_ is set under the mutex so that the worker cannot miss it between testing the condition
  // and going to sleep.
  ~UiThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Post(AndroidJavaRunnable task) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The first post starts the thread. Run begins by locking mutex_, so the new thread cannot
    // take a task before id_ is set.
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { Run(); });
      id_ = thread_.get_id();
    }
    queue_.push_back(std::move(task));
    ++pending_;
    wake_.notify_all();
  }

  void WaitIdle() {
    if (IsCurrent()) return;  // a task waiting for itself would never end
    std::unique_lock<std::mutex> lock(mutex_);
    // pending_ counts the queued tasks and the running one. When task A posts B, the count goes
    // from 1 to 2 while A runs, to 1 after A and to 0 only after B, so the wait covers follow-up
    // tasks too.
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

  bool IsCurrent() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Before the first Post there is no thread to compare with, and the answer is false.
    return thread_.joinable() && std::this_thread::get_id() == id_;
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;  // stopping
      AndroidJavaRunnable task = std::move(queue_.front());
      queue_.pop_front();
      // The task runs unlocked so that it can itself post, ask IsCurrent or make bridge calls,
      // which all take mutex_. The count drops only after it has finished.
      lock.unlock();
      RunTask(task);
      lock.lock();
      if (--pending_ == 0) idle_.notify_all();
    }
  }

  // An exception that escapes a thread's function ends the process through std::terminate, so all
  // are caught here. JavaException derives from std::runtime_error, so its handler must come first
  // to keep the class name in front of the message.
  static void RunTask(const AndroidJavaRunnable& task) {
    std::string failure;
    try {
      // An empty Runnable counts as a task that does nothing; calling it would throw
      // std::bad_function_call.
      if (task) task();
    } catch (const JavaException& e) {
      failure = e.javaClass() + ": " + e.what();
      Debug::LogException(e);
    } catch (const std::exception& e) {
      failure = e.what();
      Debug::LogException(e);
    } catch (...) {
      failure = "unknown exception";
      Debug::LogException(std::current_exception());
    }
    if (!failure.empty()) {
      std::lock_guard<std::mutex> lock(Side().mutex);
      Side().ui_errors.push_back(std::move(failure));
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<AndroidJavaRunnable> queue_;
  size_t pending_ = 0;
  bool stop_ = false;
  std::thread thread_;
  std::thread::id id_;
};

UiThread& Ui() {
  static UiThread ui;
  return ui;
}

// "java.lang.Object" gives "Object"; a name without a dot comes back whole.
std::string SimpleName(const std::string& java_class) {
  const size_t dot = java_class.rfind('.');
  return dot == std::string::npos ? java_class : java_class.substr(dot + 1);
}

// Must run on the thread that makes the call, as the thread id and the UI-thread flag are read
// from the current thread. IsCurrent locks the worker's mutex, so build the entry before locking
// the state.
AndroidJavaSide::Call MakeCall(AndroidJavaSide::Call::Kind kind, std::string java_class, int object_id,
                               std::string member, const std::vector<JavaValue>& args) {
  AndroidJavaSide::Call call;
  call.kind = kind;
  call.java_class = std::move(java_class);
  call.object_id = object_id;
  call.member = std::move(member);
  call.args = args;
  call.thread = std::this_thread::get_id();
  call.on_ui_thread = Ui().IsCurrent();
  return call;
}

[[noreturn]] void CastError(const JavaValue& value, const std::string& what, const char* wanted) {
  throw JavaException("java.lang.ClassCastException",
                      what + " answered " + JavaTypeName(value) + ", not " + wanted);
}

}  // namespace

// Null can arrive in three forms, the monostate and an empty object or proxy pointer, and each
// reads as "null".
std::string JavaTypeName(const JavaValue& value) {
  struct Namer {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool) const { return "boolean"; }
    std::string operator()(int32_t) const { return "int"; }
    std::string operator()(int64_t) const { return "long"; }
    std::string operator()(double) const { return "double"; }
    std::string operator()(const std::string&) const { return "String"; }
    std::string operator()(const AndroidJavaObjectPtr& o) const { return o ? SimpleName(o->javaClass()) : "null"; }
    std::string operator()(const AndroidJavaProxyPtr& p) const { return p ? SimpleName(p->javaInterface()) : "null"; }
    std::string operator()(const AndroidJavaRunnable&) const { return "Runnable"; }
  };
  return std::visit(Namer{}, value);
}

// A string and an int32_t give "(String,int)"; an empty list gives "()".
std::string JavaSignature(const std::vector<JavaValue>& args) {
  std::string out = "(";
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) out += ",";
    out += JavaTypeName(args[i]);
  }
  return out + ")";
}

JavaException::JavaException(std::string java_class, const std::string& message)
    : std::runtime_error(message), java_class_(std::move(java_class)) {}

namespace detail {

JavaValue ToJava(std::string v) { return v; }
// Without this overload a string literal would turn into a boolean, since pointer to bool is a
// standard conversion and is preferred to building a std::string.
JavaValue ToJava(const char* v) { return v ? JavaValue(std::string(v)) : JavaValue(); }
JavaValue ToJava(bool v) { return v; }
JavaValue ToJava(int32_t v) { return v; }
JavaValue ToJava(int64_t v) { return v; }
JavaValue ToJava(double v) { return v; }
// A null pointer is stored as the monostate, so a null argument looks the same whichever pointer
// type it came from.
JavaValue ToJava(AndroidJavaObjectPtr v) { return v ? JavaValue(std::move(v)) : JavaValue(); }
JavaValue ToJava(AndroidJavaProxyPtr v) { return v ? JavaValue(std::move(v)) : JavaValue(); }
JavaValue ToJava(AndroidJavaRunnable v) { return v; }
JavaValue ToJava(std::nullptr_t) { return {}; }

template <>
std::string FromJava<std::string>(JavaValue value, const std::string& what) {
  if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
  if (std::holds_alternative<std::monostate>(value)) return {};
  CastError(value, what, "String");
}
template <>
bool FromJava<bool>(JavaValue value, const std::string& what) {
  // Null is not accepted for the primitive types: it fails as "answered null, not boolean".
  if (auto* b = std::get_if<bool>(&value)) return *b;
  CastError(value, what, "boolean");
}
template <>
int32_t FromJava<int32_t>(JavaValue value, const std::string& what) {
  // A long is refused even if its value would fit, since Java does not narrow implicitly.
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  CastError(value, what, "int");
}
template <>
int64_t FromJava<int64_t>(JavaValue value, const std::string& what) {
  if (auto* l = std::get_if<int64_t>(&value)) return *l;
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  CastError(value, what, "long");
}
template <>
double FromJava<double>(JavaValue value, const std::string& what) {
  if (auto* d = std::get_if<double>(&value)) return *d;
  if (auto* i = std::get_if<int32_t>(&value)) return *i;
  // This widening can round: a double holds 53 significant bits, so 9007199254740993 reads as
  // 9007199254740992.
  if (auto* l = std::get_if<int64_t>(&value)) return static_cast<double>(*l);
  CastError(value, what, "double");
}
template <>
AndroidJavaObjectPtr FromJava<AndroidJavaObjectPtr>(JavaValue value, const std::string& what) {
  if (auto* o = std::get_if<AndroidJavaObjectPtr>(&value)) return std::move(*o);
  if (std::holds_alternative<std::monostate>(value)) return nullptr;
  CastError(value, what, "Object");
}
template <>
JavaValue FromJava<JavaValue>(JavaValue value, const std::string&) {
  return value;
}

// A build without the Java side answers "{}" where a text is expected (the bridge's callers parse it
// as an empty JSON object) and the empty value otherwise.
template <>
std::string DefaultAnswer<std::string>() {
  return "{}";
}
template <>
bool DefaultAnswer<bool>() {
  return false;
}
template <>
int32_t DefaultAnswer<int32_t>() {
  return 0;
}
template <>
int64_t DefaultAnswer<int64_t>() {
  return 0;
}
template <>
double DefaultAnswer<double>() {
  return 0;
}
template <>
AndroidJavaObjectPtr DefaultAnswer<AndroidJavaObjectPtr>() {
  // A new object each time, with its own id and no scripted methods, so calls chained on it are
  // unscripted as well.
  return AndroidJavaObject::New("java.lang.Object");
}
template <>
JavaValue DefaultAnswer<JavaValue>() {
  // A caller that asks for a JavaValue cannot tell an unanswered call from one that answered null.
  return {};
}

}  // namespace detail

// --- AndroidJavaObject ---

AndroidJavaObjectPtr AndroidJavaObject::New(std::string java_class) {
  return std::make_shared<AndroidJavaObject>(std::move(java_class));
}

AndroidJavaObject::AndroidJavaObject(std::string java_class)
    : java_class_(std::move(java_class)), object_id_(++g_next_object_id) {}

void AndroidJavaObject::DefineMethod(const std::string& method, Method handler) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  // An empty handler leaves the method unscripted, because Invoke tests its copy before calling
  // it.
  methods_[method] = std::move(handler);
}

std::optional<JavaValue> AndroidJavaObject::Invoke(const std::string& method, const std::vector<JavaValue>& args) {
  // Recorded before the lookup, so a call that goes on to throw is in the log too.
  AndroidJavaSide::Record(MakeCall(AndroidJavaSide::Call::Kind::Method, java_class_, object_id_, method, args));
  Method handler;
  bool strict = false;
  {
    std::lock_guard<std::mutex> lock(Side().mutex);
    // The handler is copied out and called after the lock ends. Under the lock, a handler that
    // uses the bridge would lock the same mutex twice; without the copy, redefining the method
    // during the call would destroy the running function.
    if (auto it = methods_.find(method); it != methods_.end()) handler = it->second;
    strict = Side().strict;
  }
  if (handler) return handler(args);
  if (method == "runOnUiThread" && args.size() == 1) {
    if (auto* task = std::get_if<AndroidJavaRunnable>(&args[0])) {
      AndroidJavaSide::RunOnUiThread(*task);
      // An optional that holds null means the call was answered; nullopt would send the caller to
      // DefaultAnswer.
      return JavaValue{};
    }
  }
  if (strict) {
    throw JavaException("java.lang.NoSuchMethodError",
                        "no method " + java_class_ + "." + method + JavaSignature(args));
  }
  return std::nullopt;
}

// --- AndroidJavaClass ---

AndroidJavaClass::AndroidJavaClass(std::string java_class) : java_class_(std::move(java_class)) {}

std::optional<JavaValue> AndroidJavaClass::InvokeStatic(const std::string& method,
                                                        const std::vector<JavaValue>& args) const {
  AndroidJavaSide::Record(MakeCall(AndroidJavaSide::Call::Kind::StaticMethod, java_class_, 0, method, args));
  AndroidJavaObject::Method handler;
  bool strict = false, known_class = false;
  {
    std::lock_guard<std::mutex> lock(Side().mutex);
    auto cls = Side().classes.find(java_class_);
    // The player class exists even with nothing scripted on it. In strict mode with only a.B.f
    // defined, a.B.g fails with NoSuchMethodError and a.C.g with ClassNotFoundException.
    known_class = cls != Side().classes.end() || java_class_ == AndroidJavaSide::kPlayerClass;
    if (cls != Side().classes.end()) {
      if (auto it = cls->second.methods.find(method); it != cls->second.methods.end()) handler = it->second;
    }
    strict = Side().strict;
  }
  if (handler) return handler(args);
  if (strict && !known_class) throw JavaException("java.lang.ClassNotFoundException", java_class_);
  if (strict) {
    throw JavaException("java.lang.NoSuchMethodError",
                        "no static method " + java_class_ + "." + method + JavaSignature(args));
  }
  return std::nullopt;
}

std::optional<JavaValue> AndroidJavaClass::ReadStatic(const std::string& field) const {
  AndroidJavaSide::Record(MakeCall(AndroidJavaSide::Call::Kind::StaticField, java_class_, 0, field, {}));
  std::lock_guard<std::mutex> lock(Side().mutex);
  // Checked ahead of the table, so this field follows the current activity and a value stored
  // under its name by SetStaticField is not read. An activity set to null comes back as a null
  // answer, not as nullopt.
  if (java_class_ == AndroidJavaSide::kPlayerClass && field == "currentActivity") {
    return Side().activity ? JavaValue(Side().activity) : JavaValue();
  }
  auto cls = Side().classes.find(java_class_);
  if (cls != Side().classes.end()) {
    if (auto it = cls->second.fields.find(field); it != cls->second.fields.end()) return it->second;
  }
  // No handler runs here, so the whole lookup can stay under the lock; the guard releases it when
  // one of these exceptions leaves the function.
  if (Side().strict) {
    if (cls == Side().classes.end() && java_class_ != AndroidJavaSide::kPlayerClass) {
      throw JavaException("java.lang.ClassNotFoundException", java_class_);
    }
    throw JavaException("java.lang.NoSuchFieldError", "no static field " + java_class_ + "." + field);
  }
  return std::nullopt;
}

// --- AndroidJavaProxy ---

JavaValue AndroidJavaProxy::Invoke(const std::string& method, const std::vector<JavaValue>& args) {
  throw JavaException("java.lang.NoSuchMethodError",
                      "no method " + java_interface_ + "." + method + JavaSignature(args));
}

// --- AndroidJavaSide ---

std::string AndroidJavaSide::Call::Shape() const {
  // A field has no argument list, as in "GamePlayer.currentActivity", while a method without
  // arguments still ends in "()".
  return SimpleName(java_class) + "." + member + (kind == Kind::StaticField ? "" : JavaSignature(args));
}

std::string AndroidJavaSide::Call::StringArg(size_t i) const {
  if (i >= args.size()) return {};
  const auto* s = std::get_if<std::string>(&args[i]);
  return s ? *s : std::string();
}

void AndroidJavaSide::Reset() {
  // Tasks still running could otherwise add calls and errors to the logs after they are cleared.
  // Called from a UI task, this returns at once.
  Ui().WaitIdle();
  // The new activity has a new id, as ids keep counting over a reset. Code that kept the old
  // pointer still reaches the old object and its handlers.
  auto activity = AndroidJavaObject::New(kActivityClass);
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().strict = false;
  Side().activity = std::move(activity);
  Side().classes.clear();
  Side().calls.clear();
  Side().ui_errors.clear();
}

void AndroidJavaSide::SetStrict(bool strict) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().strict = strict;
}

bool AndroidJavaSide::strict() {
  std::lock_guard<std::mutex> lock(Side().mutex);
  return Side().strict;
}

AndroidJavaObjectPtr AndroidJavaSide::currentActivity() {
  std::lock_guard<std::mutex> lock(Side().mutex);
  return Side().activity;
}

void AndroidJavaSide::SetCurrentActivity(AndroidJavaObjectPtr activity) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().activity = std::move(activity);
}

void AndroidJavaSide::SetStaticField(const std::string& java_class, const std::string& field, JavaValue value) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().classes[java_class].fields[field] = std::move(value);
}

void AndroidJavaSide::DefineStaticMethod(const std::string& java_class, const std::string& method,
                                         AndroidJavaObject::Method handler) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().classes[java_class].methods[method] = std::move(handler);
}

std::vector<AndroidJavaSide::Call> AndroidJavaSide::calls() {
  std::lock_guard<std::mutex> lock(Side().mutex);
  return Side().calls;
}

std::vector<AndroidJavaSide::Call> AndroidJavaSide::callsOf(const std::string& member) {
  std::vector<Call> out;
  std::lock_guard<std::mutex> lock(Side().mutex);
  for (const auto& c : Side().calls) {
    // Compares the member name alone, so the result can mix classes and kinds of call.
    if (c.member == member) out.push_back(c);
  }
  return out;
}

void AndroidJavaSide::ClearCalls() {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().calls.clear();
}

void AndroidJavaSide::RunOnUiThread(AndroidJavaRunnable task) { Ui().Post(std::move(task)); }

void AndroidJavaSide::WaitForUiThread() { Ui().WaitIdle(); }

bool AndroidJavaSide::IsUiThread() { return Ui().IsCurrent(); }

std::vector<std::string> AndroidJavaSide::uiErrors() {
  std::lock_guard<std::mutex> lock(Side().mutex);
  return Side().ui_errors;
}

// Returns only the message text, without the Java class that a failed UI task puts in front. The
// proxy's own answer is dropped.
std::string AndroidJavaSide::CallProxyFromJavaThread(const AndroidJavaProxyPtr& proxy, const std::string& method,
                                                     std::vector<JavaValue> args) {
  std::string failure;
  // The lambda may capture by reference because join comes before the return; join also makes the
  // thread's write to failure visible here.
  std::thread java([&] {
    if (!proxy) {
      // Returns before Record, so a null proxy leaves no entry in the log.
      failure = "null proxy";
      return;
    }
    // Built inside the new thread so that the entry carries that thread's id.
    Record(MakeCall(Call::Kind::ProxyMethod, proxy->javaInterface(), 0, method, args));
    try {
      proxy->Invoke(method, args);
    } catch (const std::exception& e) {
      failure = e.what();
    } catch (...) {
      failure = "unknown exception";
    }
  });
  java.join();
  return failure;
}

// Takes the lock itself, so callers must not hold it. Entries stand in the order in which the
// threads got the lock.
void AndroidJavaSide::Record(Call call) {
  std::lock_guard<std::mutex> lock(Side().mutex);
  Side().calls.push_back(std::move(call));
}

}  // namespace engine
