// The tree nodes' links and the scroll grid's cells as a script writes them from hostile data: a link that
// would loop and a cell outside the int range are script errors, and the records stay usable.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/gui/layout.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "ui/scroll_grid_layout_group.h"

namespace {

using lua_test::Eval;

// The message of a failing call without its chunk position and traceback, or "accepted".
const char* kHelpers = R"lua(
  function refused(f)
    local ok, e = pcall(f)
    if ok then return "accepted" end
    return (tostring(e):match("^[^\n]*"):gsub("^[^:]*:%d+: ", ""))
  end
)lua";

struct Case {
  const char* code;
  const char* expected;
};

class UiListViewsApi : public ::testing::Test {
 protected:
  void SetUp() override {
    registration::RegisterAllTypes();
    lua_api::RegisterEngine(state_);
    RegisterUiApi(state_);
    ASSERT_EQ(Eval(state_, std::string(kHelpers) + " return 'ok'"), "ok");
  }
  engine::FrameLoop loop_;
  engine::lua::LuaState state_;
};

TEST_F(UiListViewsApi, ALinkThatWouldLoopIsAScriptErrorAndChangesNothing) {
  // Each case builds its nodes (a, b, c with ids 1, 2, 3), tries one write, and reports the refusal, what
  // the links are afterwards (a has no parent, its child count) and, from walks that looped before, the
  // roots of a and c.
  const std::string setup = "local a, b, c = UITreeNodeData(1, 0), UITreeNodeData(2, 1), UITreeNodeData(3, 2) ";
  // The walks run only where the write was meant to pass or was refused: a loop let through would hang.
  auto after = [](const Case& c) {
    const bool passes = std::string(c.expected).starts_with("accepted");
    return std::string(" local walk = r ~= 'accepted' or ") + (passes ? "true" : "false") +
           " return r .. ' | ' .. tostring(a.parent == nil) .. ' ' .. #a.child .. ' ' .. (walk and (function() "
           "a:SetExpand(false) b:SetExpand(true) c:SetIndex(4) return a:GetRootNode().id .. ' ' .. c:GetRootNode().id "
           "end)() or 'not walked')";
  };
  const std::vector<Case> cases = {
      {"local r = refused(function() a.parent = a end)",
       "UITreeNodeData.parent: node 1 cannot be linked below itself; the tree would loop | true 0 1 3"},
      {"local r = refused(function() a.child = {a} end)",
       "UITreeNodeData.child: node 1 cannot be linked below itself; the tree would loop | true 0 1 3"},
      // The parent chain says b is below a.
      {"a:AddChild(b) local r = refused(function() a.parent = b end)",
       "UITreeNodeData.parent: node 1 is an ancestor of node 2; the tree would loop | true 1 1 3"},
      // Only the child list says b is below a.
      {"a.child = {b} local r = refused(function() a.parent = b end)",
       "UITreeNodeData.parent: node 2 is already below node 1; the tree would loop | true 1 1 3"},
      {"a:AddChild(b) b:AddChild(c) local r = refused(function() c.child = {UITreeNodeData(9, 0), a} end)",
       "UITreeNodeData.child: node 1 is an ancestor of node 3; the tree would loop | true 1 1 1"},
      {"a.child = {b} b.child = {c} local r = refused(function() c.child = {a} end)",
       "UITreeNodeData.child: node 3 is already below node 1; the tree would loop | true 1 1 3"},
      // b moved under c but still in a's list: adding a below b would close a -> b -> a.
      {"a:AddChild(b) c:AddChild(b) local r = refused(function() b:AddChild(a) end)",
       "UITreeNodeData.AddChild: node 2 is already below node 1; the tree would loop | true 1 1 3"},
      {"a:AddChild(b) local r = refused(function() b:AddChild(a) end)",
       "UITreeNodeData.AddChild: node 1 is an ancestor of node 2; the tree would loop | true 1 1 3"},
      // Writes that keep the rules still go through.
      {"local r = refused(function() a.child = {b, c} b.parent = a c.parent = b c.parent = nil end)",
       "accepted | true 2 1 3"},
      {"a:AddChild(b) local r = refused(function() a.child = {b, c} a.child = {} b.child = {a.parent} end)",
       "accepted | true 0 1 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(Eval(state_, setup + c.code + after(c)), c.expected) << c.code;
}

TEST_F(UiListViewsApi, AGridCellOutsideTheIntRangeIsAScriptError) {
  // Three columns of 7 cells from the upper left: cell (x, y) is index 3 y + x.
  engine::GameObject* go = engine::GameObject::Create("Grid");
  auto* rt = go->AddComponent<engine::RectTransform>();
  rt->SetSizeDelta(engine::Vector2(300, 300));
  auto* grid = go->AddComponent<ScrollGridLayoutGroup>();
  grid->SetCellSize(engine::Vector2(100, 100));
  grid->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount);
  grid->SetConstraintCount(3);
  grid->SetTotalCount(7);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(rt);
  engine::lua::PushValue(state_, grid);
  lua_setglobal(state_, "grid");
  const std::vector<Case> cases = {
      {"Vector2(1, 2)", "7"},
      {"Vector2(0.6, 1.4)", "4"},
      {"Vector2(-2147483648, 0)", "-2147483648"},
      {"Vector2(1e10, -1e10)",
       "ScrollGridLayoutGroup.Cell2Index: the cell (10000000000, -10000000000) is outside the int range"},
      {"Vector2(0, -3e9)", "ScrollGridLayoutGroup.Cell2Index: the cell (0, -3000000000) is outside the int range"},
      // The largest int is not a float: it reads as 2^31.
      {"Vector2(2147483647, 0)", "ScrollGridLayoutGroup.Cell2Index: the cell (2147483600, 0) is outside the int range"},
      {"Vector2(0/0, 0)", "ScrollGridLayoutGroup.Cell2Index: the cell (nan, 0) is outside the int range"},
      {"Vector2(math.huge, 0)", "ScrollGridLayoutGroup.Cell2Index: the cell (inf, 0) is outside the int range"},
      // Whole cells whose index, 3 y + x, is past the int range.
      {"Vector2(0, 715827883)", "ScrollGridLayoutGroup.Cell2Index: cell (0, 715827904) has no index in the int range"},
      {"Vector2(-1, -715827883)",
       "ScrollGridLayoutGroup.Cell2Index: cell (-1, -715827904) has no index in the int range"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Eval(state_, std::string("return refused(function() r = grid:Cell2Index(") + c.code +
                               ") end) == 'accepted' and r or refused(function() grid:Cell2Index(" + c.code + ") end)"),
              c.expected)
        << c.code;
  engine::Object::Destroy(go);
}

}  // namespace
