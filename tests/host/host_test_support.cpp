/*
 * Gives host tests two things to assert on: log lines gathered through a handler that lives as
 * long as its LogCapture, and event payloads turned into text. The event form of Describe builds
 * on the value form, so a tag and a parameter of equal type and value print alike.
 */
#include "tests/host/host_test_support.h"

#include <sstream>

LogCapture::LogCapture() {
  id_ = engine::Application::logMessageReceived().Add(
      [this](const std::string& text, const std::string&, engine::LogType type) { lines.push_back({text, type}); });
}

// The body runs before the members are destroyed, so the handler is removed while `lines` still
// exists.
LogCapture::~LogCapture() { engine::Application::logMessageReceived().Remove(id_); }

size_t LogCapture::Count(const std::string& needle) const {
  size_t n = 0;
  // Adds one per matching line, however often the needle occurs in it; an empty needle matches
  // every line.
  for (const auto& l : lines) n += l.text.find(needle) != std::string::npos;
  return n;
}

std::string Describe(const GameEventValue& v) {
  std::ostringstream o;
  std::visit(
      [&o](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        // The prefix keeps equal numbers of different types apart: 5 prints as "i:5" or "l:5".
        // Floating-point values use the stream's default six significant digits, so 0.1234567
        // prints as 0.123457. The final branch prints only the held type's name, not its contents.
        if constexpr (std::is_same_v<T, std::monostate>) o << "none";
        else if constexpr (std::is_same_v<T, bool>) o << "b:" << (x ? "true" : "false");
        else if constexpr (std::is_same_v<T, int32_t>) o << "i:" << x;
        else if constexpr (std::is_same_v<T, int64_t>) o << "l:" << x;
        else if constexpr (std::is_same_v<T, float>) o << "f:" << x;
        else if constexpr (std::is_same_v<T, double>) o << "d:" << x;
        else if constexpr (std::is_same_v<T, std::string>) o << "s:" << x;
        else if constexpr (std::is_same_v<T, engine::Vector2>) o << "v2:(" << x.x << "," << x.y << ")";
        else if constexpr (std::is_same_v<T, engine::Vector3>) o << "v3:(" << x.x << "," << x.y << "," << x.z << ")";
        else if constexpr (std::is_same_v<T, engine::Vector4>) o << "v4:(" << x.x << "," << x.y << "," << x.z << "," << x.w << ")";
        else if constexpr (std::is_same_v<T, engine::Quaternion>) o << "q:(" << x.x << "," << x.y << "," << x.z << "," << x.w << ")";
        else if constexpr (std::is_same_v<T, engine::Color>) o << "c:(" << x.r << "," << x.g << "," << x.b << "," << x.a << ")";
        else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          o << "ss:[";
          for (size_t i = 0; i < x.size(); ++i) o << (i ? "," : "") << x[i];
          o << "]";
        } else if constexpr (std::is_same_v<T, engine::Ref<engine::Object>>) o << "obj:#" << x.instanceID();
        else o << "user:" << x.value.type().name();
      },
      v);
  return o.str();
}

std::string Describe(const GameEvent& e) {
  // Type 3 with an empty tag and the int32_t parameters 5 and 6 gives "3 none [i:5, i:6]"; without
  // parameters the brackets stay, empty.
  std::string s = std::to_string(e.event_type_) + " " + Describe(e.event_tag_) + " [";
  for (size_t i = 0; i < e.params_.size(); ++i) s += (i ? ", " : "") + Describe(e.params_[i]);
  return s + "]";
}
