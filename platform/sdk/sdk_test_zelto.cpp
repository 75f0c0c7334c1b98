/*
 * Offers two trial operations, one that just logs and one that answers later. Test2 starts a
 * coroutine on the host object and returns at once; the coroutine waits and then sends the
 * parameter back under the same call_guid.
 */
#include "platform/sdk/sdk_test_zelto.h"

#include <stdexcept>

#include "engine/core/debug.h"
#include "engine/core/routine.h"
#include "platform/sdk.h"
#include "platform/sdk/sdk_log_redactor.h"

namespace ZEKSDK {

namespace {

// The arguments are taken by value because the coroutine outlives Test2; a reference to its param
// could dangle after the first wait. The weak pointer lets the adapter be destroyed meanwhile.
engine::Routine RespondLater(std::weak_ptr<SDKBase> adapter, int32_t call_guid, Json param) {
  co_yield engine::WaitForSeconds{SDKTestZelto::kTest2DelaySeconds};
  if (auto self = adapter.lock()) self->CallSDKResponse(call_guid, param);
}

}  // namespace

SDKTestZelto::SDKTestZelto() {
  AddOperation("Test1", [this](const Json& p) { return Test1(p); });
  AddOperation("Test2", [this](const Json& p, int32_t guid) { return Test2(p, guid); });
}

std::optional<Json> SDKTestZelto::Test1(const Json& param) {
  engine::Debug::Log("SDKTestZelto Test1: " + SDKLogRedactor::RedactedDump(param));
  return std::nullopt;
}

std::optional<Json> SDKTestZelto::Test2(const Json& param, int32_t call_guid) {
  engine::Debug::Log("SDKTestZelto Test2: " + SDKLogRedactor::RedactedDump(param));
  engine::Behaviour* host = SDK::RoutineHost();
  if (!host) throw std::runtime_error("SDKTestZelto Test2: no object to run the answer on");
  // weak_from_this yields a lockable pointer only while a shared_ptr owns the adapter.
  if (!host->StartCoroutine(RespondLater(weak_from_this(), call_guid, param)).IsValid()) {
    throw std::runtime_error("SDKTestZelto Test2: the answer routine did not start");
  }
  return std::nullopt;
}

}  // namespace ZEKSDK
