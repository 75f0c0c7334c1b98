#pragma once
// ZEKSDK::SDKBase: the base of every in-process SDK adapter (the SDKs of the SDK description that are
// served inside the process instead of by the Android side).
//
// An adapter has a name (as written in the description), its configuration object, and a table of
// named operations. The scripts reach an operation through SDK.CallZeltoSDK -> SDKMgr::CallSDK ->
// SDKBase::CallSDK, which parses the parameter text, finds the operation by its exact name, calls it
// and returns its JSON answer as compact text ("{}" when it answers nothing or anything fails). Only
// the operations an adapter put in its table with AddOperation can be reached by name; the base's own
// calls (InitSDK, CallLua, CallSDKResponse, ...) and an adapter's helpers cannot.
//
//   class SDKTestZelto : public SDKBase {
//    public:
//     SDKTestZelto() {
//       AddOperation("Test1", [this](const Json& p) { return Test1(p); });
//       AddOperation("Test2", [this](const Json& p, int32_t guid) { return Test2(p, guid); });
//     }
//   };
//
// Later answers go to the scripts as event 750 through the bridge (SDK::Instance()->CallLua /
// CatchError): CallLua(name, value) sends {"sdk_name", "func_name", "param"}; CallSDKResponse(guid, v)
// sends the call answer "SDKResponse" {"guid", "response"}; CatchError(type, error) sends the kind
// "CatchError" {"type", "err"}. These never throw: their own failures are logged and swallowed.
//
// Log lines carry parameters, answers and configurations with their sensitive values masked
// (SDKLogRedactor); the scripts get the full texts. Main thread only.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ZEKSDK {

using Json = nlohmann::ordered_json;

class SDKBase : public std::enable_shared_from_this<SDKBase> {
 public:
  // An operation answers a JSON value or nothing (std::nullopt: the call returns "{}").
  using Operation = std::function<std::optional<Json>(const Json& param)>;
  using OperationWithGuid = std::function<std::optional<Json>(const Json& param, int32_t call_guid)>;

  SDKBase() = default;
  virtual ~SDKBase() = default;
  SDKBase(const SDKBase&) = delete;
  SDKBase& operator=(const SDKBase&) = delete;

  // The adapter's name as in the description, and its configuration object (logged and kept).
  std::string sdk_name;
  Json sdk_info;

  // Logs "InitSDK {0} {1}" (name, configuration) and stores both. May throw in overrides.
  virtual void InitSDK(const std::string& sdk_name, const Json& json_data);
  // The dispatcher (see the file comment). Never throws.
  virtual std::string CallSDK(const std::string& func_name, const std::string& param_json, int32_t call_guid);
  virtual void CallSDKResponse(int32_t call_guid, const Json& response);
  virtual void CallLua(const std::string& func_name, const Json& json_data);
  void CatchError(const std::string& type, const std::exception& err);
  void CatchError(const std::string& type, std::exception_ptr err);

  // Every member of a JSON object read with the text getter (default ""), in the object's order.
  // A member that is not a string is an error (std::runtime_error).
  static std::vector<std::pair<std::string, std::string>> JsonDataToStringDict(const Json& data);

  // --- parameter getters: the value of `key`, or `def` when absent ---
  // A present value of the wrong kind, or a parameter that is not an object, is an error of the call
  // (std::runtime_error naming the key). Integers: JSON integers only, in range; numbers: any JSON number.
  static std::string GetString(const Json& param, const std::string& key, const std::string& def = "");
  static int32_t GetInt(const Json& param, const std::string& key, int32_t def = 0);
  static int64_t GetLong(const Json& param, const std::string& key, int64_t def = 0);
  static double GetNumber(const Json& param, const std::string& key, double def = 0);
  static bool GetBool(const Json& param, const std::string& key, bool def = false);

  // The error's text as the scripts receive it: its type, then its message.
  static std::string ErrorText(const std::exception& err);

  bool HasOperation(const std::string& func_name) const { return operations_.count(func_name) != 0; }
  // Operation names, sorted.
  std::vector<std::string> OperationNames() const;

 protected:
  // Adds an operation reachable by name; a second one of the same name replaces the first.
  void AddOperation(const std::string& name, Operation op);
  void AddOperation(const std::string& name, OperationWithGuid op);

 private:
  struct Entry {
    Operation one;
    OperationWithGuid two;
  };
  std::map<std::string, Entry> operations_;
};

}  // namespace ZEKSDK
