// text/'s script classes in a template built by bundletool, driven from Lua as a game drives them:
// TextPic's hand-written calls and the outline of a graphic.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/core/screen.h"
#include "engine/core/transform.h"
#include "engine/gui/font.h"
#include "engine/lua/lua_binding.h"
#include "host/game_event_mgr.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "lua_api/text_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/lua_api/gui_template.h"
#include "text/text_pic.h"

namespace {

namespace fs = std::filesystem;
using gui_template::Box;
using lua_test::Eval;

}  // namespace

// One template is built once and serves three independent checks: the picture text on Line, the
// outline on Badge and the typewriter on Typer. The Lua globals chat, pic, typer and done carry
// state from one chunk to the next, so the chunks depend on their order.
TEST(TextApiTemplate, TextPicAndTheOutlineRunFromLuaInABuiltTemplate) {
  // The process id keeps test processes running at the same time out of each other's directory.
  // The remove_all that follows clears what a stopped run with the same id may have left.
  const fs::path root = fs::temp_directory_path() / ("text_api_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "src" / "ui");
  const std::string json = std::string(R"({"name": "Chat", "rectTransform": {},)") +
      R"( "components": [{"type": "Canvas"}], "children": [)" +
      Box("Line", 0, 0, 200, 100, R"({"type": "TextPic", "fields": {"fontSize": 16}})") + ", " +
      Box("Badge", 0, 200, 10, 10,
          R"({"type": "Image"}, {"type": "UIOutLine", "fields": {"quality": 2, "offset": [-4, -4], "color": [1, 0, 0, 1]}})") +
      ", " + Box("Typer", 0, 300, 200, 20, R"({"type": "Text", "fields": {"text": "abcd", "fontSize": 16}}, {"type": "UIVerbatim", "fields": {"speed": 8}})") +
      "]}";
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::Screen::SetResolution(1920, 1080);
  const gui_template::BuiltTemplate built = gui_template::BuildTemplate(root, "ui.chat.abd", "Chat", json);
  // The lines below dereference the copy, so a failed build must end the test here, with the
  // builder's error as the message.
  ASSERT_TRUE(built.copy) << built.error;
  // A fixed font makes the widths checked below predictable: at size 16 each glyph is 8 wide.
  built.copy->transform()->Find("Line")->GetComponent<TextPic>()->SetFont(engine::Font::CreateFixed("Fixed"));
  built.copy->transform()->Find("Typer")->GetComponent<engine::Text>()->SetFont(engine::Font::CreateFixed("Fixed"));
  engine::lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  RegisterTextApi(state);
  engine::lua::PushValue(state, built.copy);
  lua_setglobal(state, "chat");
  // SetText returns the ids of the quads in the text, here just star, and GetHrefText gives the
  // text back with its tags. The position list is still empty because no frame has run since the
  // text was set.
  EXPECT_EQ(Eval(state, R"lua(
    pic = chat.transform:Find("Line").gameObject:GetComponent("TextPic")
    local ids = pic:SetText("a<quad id=star size=16/>b <a href=go><color=#ff0000>go</color></a>")
    return #ids .. " " .. ids[1] .. " | " .. pic:GetHrefText() .. " | " .. #pic:GetPosList()
  )lua"), "1 star | a<quad id=star size=16/>b <a href=go><color=#ff0000>go</color></a> | 0");
  // A frame of zero length is enough for the quad's position to be worked out, without moving time
  // on.
  loop.Step(0.0f);
  // The list is flat, x then y: 8 is the width of the "a" before the quad, and 84 is the box
  // height 100 less the quad's 16. The preferred width is 8 + 16 + 8 + 8 + 16 = 56 for a, the
  // quad, b, the space and go; tags add nothing. The number 12 is refused, though Lua often
  // converts numbers to strings, and so is a GameObject passed as self.
  EXPECT_EQ(Eval(state, R"lua(
    local p = pic:GetPosList()
    local ok, err = pcall(pic.SetText, pic, 12)
    local ok2, err2 = pcall(pic.GetPosList, chat)
    return string.format("%g %g %g | %s %s | %s", p[1], p[2], pic.preferredWidth, tostring(ok),
                         tostring(string.find(err, "must be a string", 1, true) ~= nil), tostring(ok2))
  )lua"), "8 84 56 | false true | false");
  // 57 vertices are 19 triangles of 3: the original and 18 outline copies. The last vertex is
  // still at (1, 1, 0), so the original comes after the copies. The first vertex is blue, which
  // shows that SetColor replaced the template's red, while the offset of -4 from the template is
  // kept.
  EXPECT_EQ(Eval(state, R"lua(
    local outline = chat.transform:Find("Badge").gameObject:GetComponent("UIOutLine")
    local vh = VertexHelper()
    vh:AddVert(Vector3(0, 0, 0), Color(1, 1, 1, 1), Vector2(0, 0))
    vh:AddVert(Vector3(1, 0, 0), Color(1, 1, 1, 1), Vector2(1, 0))
    vh:AddVert(Vector3(1, 1, 0), Color(1, 1, 1, 1), Vector2(1, 1))
    vh:AddTriangle(0, 1, 2)
    outline:SetColor(Color(0, 0, 1, 1))
    outline:ModifyMesh(vh)
    local c, last = vh:GetColor(0), vh:GetPosition(vh.currentVertCount - 1)
    return string.format("%d %d | %g %g %g | %s | %g %g", vh.currentVertCount, vh.currentIndexCount, c.r, c.g, c.b,
                         tostring(last), outline.offset.x, outline.color.b)
  )lua"), "57 57 | 0 0 1 | (1, 1, 0) | -4 1");
  // The typewriter: 8 units a second over glyphs 8 wide; all four shown after 4 s, then the callback.
  EXPECT_EQ(Eval(state, R"lua(
    typer = chat.transform:Find("Typer").gameObject:GetComponent("UIVerbatim")
    done = 0
    typer:SetAction(function() done = done + 1 end)
    typer:Play()
    return string.format("%g %s %s", typer.speed, tostring(typer.isUnscaled), tostring(typer.isPlaying))
  )lua"), "8 true true");
  // Four glyphs of 8 make 32 units, which take 4 s at speed 8. The fifth step goes past the end,
  // so a callback that fired again would make done 2.
  for (int i = 0; i < 5; ++i) loop.Step(1.0f);
  EXPECT_EQ(Eval(state, "return string.format('%d %s', done, tostring(typer.isPlaying))"), "1 false");
  engine::Object::Destroy(built.copy);
  fs::remove_all(root);
}
