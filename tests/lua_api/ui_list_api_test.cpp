// The paged list, the scroll grid and the chat pane from a template built by bundletool, driven by a
// script the way a game drives them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/rect_transform.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/lua/lua_binding.h"
#include "lua_api/lua_api.h"
#include "lua_api/ui_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"

namespace {

namespace fs = std::filesystem;
using lua_test::Eval;

// A rectangle anchored and pivoted at its parent's top-left corner, as the lists lay out entries.
std::string TopLeft(const char* name, int w, int h, const std::string& components, const std::string& children = "") {
  // Equal anchors make sizeDelta the plain width and height, and the top-left origin makes
  // positions further down negative in y. Empty components still give a valid empty array, while
  // empty children leave the key out. The name is pasted in unescaped, so it must not hold quotes
  // or backslashes.
  return std::string(R"({"name": ")") + name +
         R"(", "rectTransform": {"anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [)" +
         std::to_string(w) + ", " + std::to_string(h) + R"(], "anchoredPosition": [0, 0]}, "components": [)" +
         components + "]" + (children.empty() ? "" : R"(, "children": [)" + children + "]") + "}";
}

// The variables list, grid, shown, chat and pulls are globals because later Eval calls in the test
// read them. OnVisibleChanged is set before the first frame runs, so the first layout pass already
// reports into shown; it records an index only when a cell becomes visible. Both bad indices are
// tried with three entries in the list: inserting allows 0..3, as 3 appends, but removing allows
// only 0..2.
const char* kScript = R"lua(
  local t = hud.transform
  list = t:Find("List").gameObject:GetComponent("UIDynamicList")
  list:Init()
  list:AddPageListItem({7, 8, 9})
  local ok, err = pcall(function() list:InsertItem(4, 1, true) end)
  local ok2, err2 = pcall(function() list:RemoveItem(-1, true) end)
  grid = t:Find("Grid/Cells").gameObject:GetComponent("ScrollGridLayoutGroup")
  shown = {}
  grid.OnVisibleChanged = function(i, v) if v then shown[#shown + 1] = i end end
  chat = t:Find("Chat").gameObject:GetComponent("UIChatSwipeView")
  chat:Init()
  pulls = {}
  chat.UpdateChat = function(e) pulls[#pulls + 1] = e end
  -- The message after the chunk's position, without the traceback.
  local function message(e) return e:match("^[^:]*:%d+: ([^\n]*)") end
  return table.concat({tostring(ok), message(err), tostring(ok2), message(err2), list.item_count, list.cur_page_index,
                       tostring(t:Find("List/Content/2") ~= nil), grid.totalCount}, "|")
)lua";

// The steps depend on each other: the script fills the list and installs the callbacks, the frame
// after it lets the grid report its cells, and the chat pane is moved from C++ before the script
// ends the drag.
TEST(UiListApi, ATemplateNamingTheListTheGridAndThePaneIsDrivenByAScript) {
  const fs::path root = fs::temp_directory_path() / ("ui_list_template_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  using gui_template::Box;
  // An entry's step is the Item's height of 50 plus padding_space 5, and padding_top 10 comes
  // before the first. The grid's ten cells in two columns make five rows of 50, which is the 250
  // given as the height of Cells. Each $ref is a path from the template's root, so renaming an
  // object means changing the references to it too.
  const std::string hud = std::string(R"({"name": "Hud", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}, {"type": "GraphicRaycaster"}], "children": [)" +
      R"({"name": "EventSystem", "components": [{"type": "EventSystem"}]}, )" +
      Box("List", 0, 0, 100, 300,
          R"({"type": "Image"}, {"type": "ScrollRect", "fields": {"content": {"$ref": "List/Content"}, "horizontal": false}},)"
          R"( {"type": "UIDynamicList", "fields": {"padding_top": 10, "padding_space": 5, "refresh_anim_rect": {"$ref": "List/Loading"}}})",
          TopLeft("Content", 100, 0, "", TopLeft("Item", 100, 50, "", TopLeft("Select", 10, 10, ""))) + ", " +
              TopLeft("Loading", 100, 30, "")) + ", " +
      Box("Grid", 200, 0, 100, 100,
          R"({"type": "Image"}, {"type": "ScrollRect", "fields": {"content": {"$ref": "Grid/Cells"}, "horizontal": false}})",
          TopLeft("Cells", 100, 250,
                  R"({"type": "ScrollGridLayoutGroup", "fields": {"cellSize": [50, 50], "constraint": 1, "constraintCount": 2, "totalCount": 10}})")) + ", " +
      Box("Chat", 400, 0, 100, 200, R"({"type": "UIChatSwipeView"})",
          TopLeft("View", 100, 200, "", TopLeft("ChatGroup", 100, 400, ""))) +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.lists.abd", "Hud", hud);
  // The text of a failed build is printed here, and the test stops because everything below uses
  // the copy.
  ASSERT_TRUE(built.copy) << built.error;
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterUiApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "hud");
  // After the two messages come three items, page index 1, the object named "2" found under
  // Content, and the grid's designer value of 10 cells.
  EXPECT_EQ(Eval(state, kScript),
            "false|UIDynamicList.InsertItem: index 4 is outside 0..3|false|UIDynamicList.RemoveItem: index -1 is "
            "outside 0..2|3|1|true|10");
  // Entries at 10 + 55 i; the third one's object sits there.
  engine::Transform* third = built.copy->transform()->Find("List/Content/2");
  ASSERT_NE(third, nullptr);
  // For index 2 that is 10 + 55 * 2 = 120, negative because the entry hangs from the top edge.
  EXPECT_EQ(third->gameObject()->GetComponent<engine::RectTransform>()->anchoredPosition(), engine::Vector2(0, -120));
  // The grid's first layout pass: a 100 x 100 window over 50 x 50 cells in two columns shows rows 0..2.
  loop.Step(1.0f / 30);
  EXPECT_EQ(Eval(state, "return table.concat(shown, ',')"), "0,1,2,3,4,5");
  // With two columns, index 3 is column 3 % 2 = 1 and row 3 / 2 = 1. The components are Lua
  // floats, hence "1.0" and not "1".
  EXPECT_EQ(Eval(state, "local c = grid:Index2Cell(3) return c.x .. ',' .. c.y"), "1.0,1.0");
  // The chat pane pulled down by 20, released: a script-facing end-drag with nil reports 2.
  built.copy->transform()->Find("Chat/View/ChatGroup")->gameObject()->GetComponent<engine::RectTransform>()->SetAnchoredPosition(
      engine::Vector2(0, -20));
  // The joined text is exactly "2", so the callback ran once; a second report would add a comma
  // and another number.
  EXPECT_EQ(Eval(state, "chat:OnEndDrag(nil) return table.concat(pulls, ',')"), "2");
  // The copy goes before the bundle it was made from, and the directory last. No script may run
  // after this, as the Lua globals still name objects of the destroyed copy.
  engine::Object::Destroy(built.copy);
  built.bundle->Unload(true);
  fs::remove_all(root);
}

}  // namespace
