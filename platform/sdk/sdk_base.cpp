/*
 * Runs an adapter's operations by name and sends their later answers to the scripts. CallSDK
 * parses the parameter text, looks the name up in operations_ and runs the stored function; the
 * getters throw on bad input, and the catch blocks in CallSDK turn that into a log line and "{}".
 * Later answers go from CallSDKResponse through the virtual CallLua, and errors through
 * CatchError, to the SDK bridge. InitSDK comes first, because sdk_name labels each CallLua message
 * and is empty until then.
 */
#include "platform/sdk/sdk_base.h"

#include <cxxabi.h>

#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "engine/core/debug.h"
#include "platform/sdk.h"
#include "platform/sdk/sdk_json.h"
#include "platform/sdk/sdk_log_redactor.h"

namespace ZEKSDK {

namespace {

// Compact output with invalid UTF-8 bytes replaced by U+FFFD; with the library's default strict
// handler one bad byte in an answer would throw.
std::string Dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Returns a pointer into param, valid only while param lives unchanged, or nullptr when the key is
// absent. A key present with JSON null is not absent: the getters reject it as the wrong kind
// rather than use their default.
const Json* Member(const Json& param, const std::string& key) {
  if (!param.is_object()) throw std::runtime_error("the parameter is not a JSON object (reading \"" + key + "\")");
  auto it = param.find(key);
  return it == param.end() ? nullptr : &*it;
}

[[noreturn]] void WrongKind(const std::string& key, const Json& value, const char* wanted) {
  throw std::runtime_error("parameter \"" + key + "\" is " + value.type_name() + ", not " + wanted);
}

}  // namespace

void SDKBase::InitSDK(const std::string& name, const Json& json_data) {
  engine::Debug::Log("InitSDK " + SDKLogRedactor::Cut(name) + " " + SDKLogRedactor::RedactedDump(json_data));
  sdk_name = name;
  sdk_info = json_data;
}

std::string SDKBase::CallSDK(const std::string& func_name, const std::string& param_json, int32_t call_guid) {
  engine::Debug::Log("SDKBase CallSDK: " + SDKLogRedactor::Cut(sdk_name) + " " + SDKLogRedactor::Cut(func_name) + " " +
                     SDKLogRedactor::RedactText(param_json) + " " + std::to_string(call_guid));
  try {
    const Json param = SDKJson::ParseOrThrow(param_json, "the parameter");
    auto it = operations_.find(func_name);
    // Thrown inside the try, so an unknown name ends like a failed operation: logged, then "{}".
    if (it == operations_.end()) throw std::runtime_error(sdk_name + " has no operation named " + func_name);
    // AddOperation fills just one of the two forms, so testing two is enough to pick the call.
    std::optional<Json> answer = it->second.two ? it->second.two(param, call_guid) : it->second.one(param);
    return answer ? Dump(*answer) : "{}";
  } catch (const std::exception& e) {
    // Parse errors never quote the input; an operation's own message may quote a value it read.
    engine::Debug::LogError("SDKBase CallSDK Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::Cut(func_name) + " " + SDKLogRedactor::RedactFreeText(e.what()));
  } catch (...) {
    engine::Debug::LogError("SDKBase CallSDK Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::Cut(func_name) + " unknown exception");
  }
  return "{}";
}

void SDKBase::CallSDKResponse(int32_t call_guid, const Json& response) {
  try {
    Json answer = Json::object();
    answer["guid"] = call_guid;
    answer["response"] = response;
    CallLua("SDKResponse", answer);
  } catch (const std::exception& e) {
    engine::Debug::LogError("SDKBase CallSDKResponse Error: " + std::to_string(call_guid) + " " +
                            SDKLogRedactor::RedactFreeText(e.what()));
  }
}

void SDKBase::CallLua(const std::string& func_name, const Json& json_data) {
  try {
    Json message = Json::object();
    message["sdk_name"] = sdk_name;
    message["func_name"] = func_name;
    message["param"] = json_data;
    const std::string text = Dump(message);
    engine::Debug::Log("SDKBase CallLua: " + SDKLogRedactor::Cut(sdk_name) + " " + SDKLogRedactor::Cut(func_name) +
                       " " + SDKLogRedactor::RedactText(text));
    SDK::Instance()->CallLua(text);
  } catch (const std::exception& e) {
    engine::Debug::LogError("SDKBase CallLua Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::Cut(func_name) + " " + SDKLogRedactor::RedactFreeText(e.what()));
  }
}

void SDKBase::CatchError(const std::string& type, const std::exception& err) {
  try {
    Json message = Json::object();
    message["type"] = type;
    message["err"] = ErrorText(err);
    const std::string text = Dump(message);
    engine::Debug::Log("SDKBase CatchError: " + SDKLogRedactor::Cut(sdk_name) + " " + SDKLogRedactor::RedactText(text));
    SDK::Instance()->CatchError(text);
  } catch (const std::exception& e) {
    engine::Debug::LogError("SDKBase CatchError Error: " + SDKLogRedactor::Cut(sdk_name) + " " +
                            SDKLogRedactor::RedactFreeText(e.what()));
  }
}

void SDKBase::CatchError(const std::string& type, std::exception_ptr err) {
  try {
    // Rethrowing gives access to the error behind the pointer. It is caught by reference, so the
    // other overload still sees its real type; a null pointer or a thrown value outside
    // std::exception is reported through a runtime_error instead.
    if (err) std::rethrow_exception(err);
    CatchError(type, std::runtime_error("no error"));
  } catch (const std::exception& e) {
    CatchError(type, e);
  } catch (...) {
    CatchError(type, std::runtime_error("unknown exception"));
  }
}

std::vector<std::pair<std::string, std::string>> SDKBase::JsonDataToStringDict(const Json& data) {
  std::vector<std::pair<std::string, std::string>> out;
  if (!data.is_object()) throw std::runtime_error(std::string("JsonDataToStringDict: ") + data.type_name() + " is not an object");
  // The first member that is not a string throws and the partial list is lost: {"a":"1","b":2}
  // fails naming "b".
  for (auto it = data.begin(); it != data.end(); ++it) out.emplace_back(it.key(), GetString(data, it.key()));
  return out;
}

std::string SDKBase::GetString(const Json& param, const std::string& key, const std::string& def) {
  const Json* v = Member(param, key);
  if (!v) return def;
  if (!v->is_string()) WrongKind(key, *v, "a string");
  return v->get<std::string>();
}

int64_t SDKBase::GetLong(const Json& param, const std::string& key, int64_t def) {
  const Json* v = Member(param, key);
  if (!v) return def;
  // The parser stores non-negative integers as unsigned, and is_number_integer accepts those too,
  // so this range check must come first. Without it 9223372036854775808 would wrap to a negative
  // number.
  if (v->is_number_unsigned()) {
    if (v->get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      throw std::runtime_error("parameter \"" + key + "\" is out of range");
    }
    return static_cast<int64_t>(v->get<uint64_t>());
  }
  if (!v->is_number_integer()) WrongKind(key, *v, "an integer");
  return v->get<int64_t>();
}

int32_t SDKBase::GetInt(const Json& param, const std::string& key, int32_t def) {
  if (!Member(param, key)) return def;
  // Reads at 64 bits and then narrows, so 3000000000 passes GetLong but is refused here, being
  // above 2147483647, instead of being cut to a wrong value.
  const int64_t v = GetLong(param, key);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) {
    throw std::runtime_error("parameter \"" + key + "\" is out of range");
  }
  return static_cast<int32_t>(v);
}

double SDKBase::GetNumber(const Json& param, const std::string& key, double def) {
  const Json* v = Member(param, key);
  if (!v) return def;
  if (!v->is_number()) WrongKind(key, *v, "a number");
  return v->get<double>();
}

bool SDKBase::GetBool(const Json& param, const std::string& key, bool def) {
  const Json* v = Member(param, key);
  if (!v) return def;
  if (!v->is_boolean()) WrongKind(key, *v, "a boolean");
  return v->get<bool>();
}

std::string SDKBase::ErrorText(const std::exception& err) {
  // typeid on a reference to a polymorphic class gives the thrown object's own type, so a
  // runtime_error("no error") reads "std::runtime_error: no error". The demangled name is a malloc
  // buffer that must be freed here; if demangling fails, the raw name is used.
  const char* mangled = typeid(err).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string type = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return type + ": " + err.what();
}

std::vector<std::string> SDKBase::OperationNames() const {
  std::vector<std::string> names;
  for (const auto& [name, entry] : operations_) names.push_back(name);
  return names;
}

// Replaces the whole entry, which clears the other form; a leftover two would otherwise win over
// the new function in CallSDK.
void SDKBase::AddOperation(const std::string& name, Operation op) { operations_[name] = Entry{std::move(op), nullptr}; }

void SDKBase::AddOperation(const std::string& name, OperationWithGuid op) {
  operations_[name] = Entry{nullptr, std::move(op)};
}

}  // namespace ZEKSDK
