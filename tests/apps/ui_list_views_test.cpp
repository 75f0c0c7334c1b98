// The list views reached the way a game reaches them: a template built by bundletool names the view types
// with their designer values, the client boots the test game, and its script loads the template, drives the
// views through their script classes and reads their events from the queue.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"

namespace {

namespace fs = std::filesystem;

// The search is plain and case-sensitive. Expected result lines below are passed with their
// closing newline, so "loop select 6 1\n" does not match a line that ends in 12.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An element anchored and pivoted at its parent's top-left.
std::string Box(const std::string& name, int w, int h, const std::string& components = "",
                const std::string& children = "") {
  // The name and both fragments are pasted in unescaped, so they must already be valid JSON.
  // `components` and `children` hold the comma-separated elements without the square brackets, and
  // an empty one leaves its key out altogether.
  return R"({"name": ")" + name +
         R"(", "rectTransform": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [)" +
         std::to_string(w) + ", " + std::to_string(h) + "]}" +
         (components.empty() ? "" : R"(, "components": [)" + components + "]") +
         (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

// Joins four independent views into one prefab. The object names and component types used here are
// looked up again by the scenario's Find and GetComponent calls, so a rename has to be made in
// both places.
std::string TemplateJson() {
  // `line` goes from 0 at its first key to 1 at its second and drives both position curves. `one`
  // has the value 1 at both keys and is used for scale and alpha.
  const std::string line = R"({"$curve": {"keys": [[0, 0, 1, 1], [1, 1, 1, 1]]}})";
  const std::string one = R"({"$curve": {"keys": [[0, 1], [1, 1]]}})";
  // A reference with a "component" key names that component of the target object, as content_ does
  // with its RectTransform. Without the key, as in temp_, the path alone is given.
  std::string scroll = Box("ScrollList", 300, 300,
                           R"({"type": "UIScrollListView", "fields": {"temp_": {"$ref": "ScrollList/Cell"},)"
                           R"( "content_": {"$ref": "ScrollList/Content", "component": "RectTransform"},)"
                           R"( "padding_bottom_": 10, "is_vertical_": true}})",
                           Box("Content", 300, 0) + ", " + Box("Cell", 300, 90));
  // Item1 to Item6 become the children of the loop's Content. The separator goes before each item
  // but the first, which keeps the JSON array valid.
  std::string items;
  for (int i = 1; i <= 6; ++i) items += (i > 1 ? ", " : "") + Box("Item" + std::to_string(i), 50, 50);
  // Six items against a show_count_ of 4 means some of them must wrap round, which the expected
  // loop values below depend on.
  std::string loop = Box("Loop", 600, 200,
                         R"({"type": "UILoopListView", "fields": {"content_": {"$ref": "Loop/Content",)"
                         R"( "component": "RectTransform"}, "show_count_": 4, "start_value_": 0.5, "anim_time_": 0.5,)"
                         R"( "pos_x_curve_": )" + line + R"(, "pos_y_curve_": )" + line +
                             R"(, "scale_curve_": )" + one + R"(, "alpha_curve_": )" + one + "}}",
                         Box("Content", 600, 200, "", items));
  // Content starts with no width of its own. The 300 wide view and the 100 wide cell decide how
  // many cells the script sees bound at the start.
  std::string swipe = Box("Swipe", 300, 100,
                          R"({"type": "UISwipeView", "fields": {"temp_": {"$ref": "Swipe/Cell"},)"
                          R"( "content_": {"$ref": "Swipe/Content", "component": "RectTransform"}, "move_time_": 0.2}})",
                          Box("Content", 0, 100) + ", " + Box("Cell", 100, 100));
  // ScrollRect and UITreeView sit on the same object. The order of level_tree_node_ matters: Row0
  // serves nodes of level 0 and Row1 those of level 1, so a node of a deeper level has no
  // template.
  std::string tree = Box("Tree", 300, 300,
                         R"({"type": "ScrollRect", "fields": {"content": {"$ref": "Tree/Content"}, "movementType": 0,)"
                         R"( "horizontal": false}}, {"type": "UITreeView", "fields": {"cell_padding_": 5,)"
                         R"( "level_tree_node_": [{"$ref": "Tree/Row0"}, {"$ref": "Tree/Row1"}]}})",
                         Box("Content", 300, 0) + ", " + Box("Row0", 300, 40, R"({"type": "Button"})") + ", " +
                             Box("Row1", 300, 30, R"({"type": "Button"})"));
  // The views are direct children of the root, and the reference paths above start at the view's
  // name, not at "ListViews".
  return R"({"name": "ListViews", "children": [)" + scroll + ", " + loop + ", " + swipe + ", " + tree + "]}";
}

// init does its work inside the load callback, and update returns early until that callback has
// set `copy`. Each view's events are registered before the calls that raise them, because the
// script reads the queue straight afterwards. The loop and swipe moves finish over later frames,
// so update watches for their select events. It counts 40 frames from the first one with a copy,
// about 1.3 s at 30 a second, and then quits. If the template never loads, that count never starts
// and only the --frames limit is left.
std::string ScenarioLua() {
  return R"(
    local M = {}
    local copy, loop, swipe
    local frames = 0
    local function codes(mgr, code)
      local out = {}
      for _, e in ipairs(mgr:GetAllEvents()) do
        if e.event_type == code then out[#out + 1] = e end
      end
      return out
    end
    function M.init(record)
      GameResourceMgr.LoadAssetAsync("UI/Prefab/ListViews", "GameObject", function(template)
        if not template then record.add("template", "none") return end
        copy = Object.Instantiate(template)
        local mgr = GameEventMgr.GetInstance()

        local list_go = copy.transform:Find("ScrollList").gameObject
        mgr:RegisterUIEvent(list_go, GameEventMgr.ET_UIScrollListViewChange)
        local list = list_go:GetComponent("UIScrollListView")
        list:InitScrollListView(20, 5)
        list:ResetScrollListView(100)
        local bound = {}
        local parent_ok = true
        for _, e in ipairs(codes(mgr, GameEventMgr.ET_UIScrollListViewChange)) do
          bound[#bound + 1] = tostring(e[2])
          parent_ok = parent_ok and e[1].transform.parent.gameObject.name == "Content"
        end
        record.add("scroll bound", table.concat(bound, " "), parent_ok)

        local loop_go = copy.transform:Find("Loop").gameObject
        mgr:RegisterUIEvent(loop_go, GameEventMgr.ET_UILoopListItemSelect)
        loop = loop_go:GetComponent("UILoopListView")
        loop:Refresh(false)
        local values = {}
        for _, item in ipairs(loop:GetItems()) do values[#values + 1] = string.format("%.2f", item.target_val_) end
        record.add("loop values", table.concat(values, " "))
        loop:SelectIndex(6)
        record.add("loop select", loop:GetCurIndex(), #codes(mgr, GameEventMgr.ET_UILoopListItemSelect))

        local swipe_go = copy.transform:Find("Swipe").gameObject
        mgr:RegisterUIEvent(swipe_go, GameEventMgr.ET_UISwipeViewChange)
        mgr:RegisterUIEvent(swipe_go, GameEventMgr.ET_UISwipeViewSelect)
        swipe = swipe_go:GetComponent("UISwipeView")
        swipe:InitSwipeView(10, 0, 1)
        local cells = {}
        for _, e in ipairs(codes(mgr, GameEventMgr.ET_UISwipeViewChange)) do cells[#cells + 1] = tostring(e[2]) end
        record.add("swipe bound", table.concat(cells, " "))
        -- Script-facing drag handlers take a record or nil.
        swipe:OnBeginDrag(nil)
        swipe:OnDrag(nil)
        swipe:OnEndDrag()
        swipe:SwipeToIndex(13)

        local tree_go = copy.transform:Find("Tree").gameObject
        mgr:RegisterUIEvent(tree_go, GameEventMgr.ET_UITreeViewChange)
        mgr:RegisterUIEvent(tree_go, GameEventMgr.ET_UITreeViewSelect)
        local tree = tree_go:GetComponent("UITreeView")
        local a, a1, b = UITreeNodeData(1, 0), UITreeNodeData(11, 1), UITreeNodeData(2, 0)
        a:AddChild(a1)
        tree:Init({a, b})
        local rows, first = {}, nil
        for _, e in ipairs(codes(mgr, GameEventMgr.ET_UITreeViewChange)) do
          first = first or e
          rows[#rows + 1] = e[2].id .. "@" .. e[2].pos .. ":" .. e[1].name
        end
        record.add("tree bound", table.concat(rows, " "))
        -- The event's node is the script's own record: equal, and a write through one is seen by the other.
        first[2].height = 99
        record.add("tree own", first[2] == a, first[2] ~= b, a.height)
        tree:SelectNodeById(11)
        local selected = codes(mgr, GameEventMgr.ET_UITreeViewSelect)
        record.add("tree select", #selected, selected[1][1] == a1, a.is_expand, a1.is_expand, tree:GetCurNodeData() == a1)
        local ok, err = pcall(tree.Init, tree, {UITreeNodeData(9, 5)})
        record.add("tree bad level", ok, string.find(tostring(err), "node 9 has level 5", 1, true) ~= nil)
      end)
    end
    function M.update(record)
      if not copy then return end
      frames = frames + 1
      local mgr = GameEventMgr.GetInstance()
      for _, e in ipairs(mgr:GetAllEvents()) do
        if e.event_type == GameEventMgr.ET_UILoopListItemSelect then
          local first = loop:GetItems()[1]
          record.add("loop moved", loop:GetCurIndex(), string.format("%.2f", first.target_val_))
        elseif e.event_type == GameEventMgr.ET_UISwipeViewSelect then
          record.add("swipe select", e[1], swipe.cur_index_)
        end
      end
      if frames == 40 then GameEntry.QuitApplication() end
    end
    return M)";
}

TEST(UIListViews, AGameDrivesTheViewsOfABuiltTemplate) {
  const fs::path root = fs::temp_directory_path() / ("ui_list_views_" + std::to_string(::getpid()));
  // Clears what an earlier run with the same process id may have left, since a failed ASSERT
  // returns before the removal at the end.
  fs::remove_all(root);
  std::string log;
  ASSERT_TRUE(shipped_game::BuildTestGameWithTemplate(root, "ListViews", TemplateJson(), ScenarioLua(), &log)) << log;
  // Searched even after a successful build, so that a view type the build does not know is
  // reported here and not as missing script output later.
  EXPECT_FALSE(Has(log, "unknown component type")) << log;
  // The 300 frames are an upper limit; the scenario normally quits well before it.
  const auto r = test_support::RunCommand(std::string(GAMECLIENT_PATH) + " --game-dir " + (root / "game").string() +
                                          " --data-dir " + (root / "data").string() +
                                          " --startup-timeout 5 --frames 300 --fps 30");
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_FALSE(Has(r.output, "ComponentFields.Apply")) << r.output;
  // Total 20, show 5: the reset to 100 binds 14..18 after the first five.
  EXPECT_TRUE(Has(r.output, "testgame: scroll bound 0 1 2 3 4 14 15 16 17 18 true\n")) << r.output;
  // Items lie 1/4 apart from the start value 0.5, and six of them span 1.5. Item5 would be at 0.5
  // + 4 * 0.25 = 1.50 and wraps to 0.00; Item6 would be at 1.75 and wraps to 0.25.
  EXPECT_TRUE(Has(r.output, "testgame: loop values 0.50 0.75 1.00 1.25 0.00 0.25\n")) << r.output;
  // From 1, item 6 is one step back: current 6 at once, one event; the move's end raises the second.
  EXPECT_TRUE(Has(r.output, "testgame: loop select 6 1\n")) << r.output;
  // Bringing Item6 from 0.25 to 0.50 shifts the items by 0.25, so Item1 ends at 0.75. Other "loop
  // moved" lines may be printed too; one with the settled value is enough.
  EXPECT_TRUE(Has(r.output, "testgame: loop moved 6 0.75\n")) << r.output;
  // A 300 window over cells of 100: 0..3 bound; the move past the end settles on the last cell.
  EXPECT_TRUE(Has(r.output, "testgame: swipe bound 0 1 2 3\n")) << r.output;
  // Ten cells have the indices 0 to 9, so the request for 13 ends at 9, both in the event and in
  // cur_index_.
  EXPECT_TRUE(Has(r.output, "testgame: swipe select 9 9\n")) << r.output;
  // Rows of 40 with a gap of 5: the second root at 45; the clones are the level's template.
  EXPECT_TRUE(Has(r.output, "testgame: tree bound 1@0.0:Row0(Clone) 2@45.0:Row0(Clone)\n")) << r.output;
  // The first bound row belongs to `a`, so the 99 written through the event's node is read back
  // from `a` itself.
  EXPECT_TRUE(Has(r.output, "testgame: tree own true true 99.0\n")) << r.output;
  // Node 11 was not among the bound rows, as its parent was closed. Selecting it raises one event,
  // expands the parent `a`, leaves `a1` itself unexpanded and makes it the current node.
  EXPECT_TRUE(Has(r.output, "testgame: tree select 1 true true false true\n")) << r.output;
  // The false is pcall reporting that Init raised an error for level 5, and the true says that its
  // message names the node and the level.
  EXPECT_TRUE(Has(r.output, "testgame: tree bad level false true\n")) << r.output;
  fs::remove_all(root);
}

}  // namespace
