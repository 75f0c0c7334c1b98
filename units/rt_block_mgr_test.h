// RTBlockMgrTest: a diagnostic component that exercises a block atlas. On Start it registers a GameUnit
// atlas of 128 and logs, as warnings, the rectangle of each request of a fixed series (GetBlock "1",
// then NewBlock "1" to "7" as in the atlas's own examples, which fill it without an error). Each frame the keys 1 and 2 call
// GetBlock for "1" and "2", keypad 1 and 2 NewBlock for them with 32 and 64 pixels, each logged.
#pragma once

#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "units/rt_block_mgr.h"

class RTBlockMgrTest : public engine::Behaviour {
 public:
  void Start() override;
  void Update() override;

  const std::shared_ptr<RTBlockMgr>& mgr() const { return mgr_; }

 private:
  void Show(const std::string& what, const engine::Rect& r);
  std::shared_ptr<RTBlockMgr> mgr_;
};
