/*
 * Fills a small atlas with a fixed series of blocks, then repeats single requests on key presses
 * and logs each rectangle.
 */
#include "units/rt_block_mgr_test.h"

#include <cstdio>

#include "engine/core/debug.h"
#include "engine/core/input.h"

using engine::Input;
using engine::KeyCode;

void RTBlockMgrTest::Show(const std::string& what, const engine::Rect& r) {
  char text[160];
  std::snprintf(text, sizeof text, "RTBlockMgrTest %s: (x:%.2f, y:%.2f, width:%.2f, height:%.2f)",
                what.c_str(), r.x, r.y, r.width, r.height);
  engine::Debug::LogWarning(text);
}

void RTBlockMgrTest::Start() {
  mgr_ = RTBlockMgr::AddMgr(RTBlockMgr::MgrType::GameUnit, 128);
  Show("GetBlock 1", mgr_->GetBlock("1"));
  // Blocks "1", "3", "4" and "5" fill one quarter of the atlas, and the three 64-pixel blocks the
  // others, so "7" takes the last free cell.
  const struct {
    const char* name;
    int size;
  } series[] = {{"1", 32}, {"2", 64}, {"3", 32}, {"4", 32}, {"5", 32}, {"6", 64}, {"7", 64}};
  for (const auto& s : series)
    Show(std::string("NewBlock ") + s.name + " " + std::to_string(s.size), mgr_->NewBlock(s.name, s.size));
}

void RTBlockMgrTest::Update() {
  if (!mgr_) return;
  if (Input::GetKeyDown(KeyCode::Alpha1)) Show("GetBlock 1", mgr_->GetBlock("1"));
  if (Input::GetKeyDown(KeyCode::Alpha2)) Show("GetBlock 2", mgr_->GetBlock("2"));
  // Start leaves every block with a holder, so this finds room only after a release made
  // elsewhere.
  if (Input::GetKeyDown(KeyCode::Keypad1)) Show("NewBlock 1 32", mgr_->NewBlock("1", 32));
  if (Input::GetKeyDown(KeyCode::Keypad2)) Show("NewBlock 2 64", mgr_->NewBlock("2", 64));
}
