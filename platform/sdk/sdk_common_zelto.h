#pragma once
// ZEKSDK::SDKCommonZelto ("CommonZelto"): an adapter with no operations of its own; every call to it
// fails as an operation it does not have (logged, answered "{}").
#include "platform/sdk/sdk_base.h"

namespace ZEKSDK {

class SDKCommonZelto : public SDKBase {};

}  // namespace ZEKSDK
