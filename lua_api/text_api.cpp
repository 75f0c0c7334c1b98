// What the scripts can call of text/.
//   TextPic (a Text): pic:SetText(markup) -> {ids}, pic:GetPosList() -> {x1, y1, ...},
//     pic:GetHrefText() -> the output markup; preferredWidth / preferredHeight as on Text.
//   UIOutLine: o:SetColor(Color), o:ModifyMesh(VertexHelper), o.color, o.offset.
//   UIVerbatim: v:Play() v:Pause() v:Continue() v:Stop() v:SetAction(f) v:ModifyMesh(vh), v.speed, v.isUnscaled,
//     v.isPlaying (read only).
#include "lua_api/text_api.h"

#include <string>

#include "engine/core/utf16.h"
#include "engine/gui/vertex_helper.h"
#include "engine/lua/lua_binding.h"
#include "text/emoji_tag.h"
#include "text/rich_text.h"
#include "text/text_pic.h"
#include "text/ui_out_line.h"
#include "text/ui_text_layout_effects.h"

namespace lua = engine::lua;

namespace {


// Leaves one new table on the stack. Strings are pushed with their length, so zero bytes survive,
// and an empty list gives an empty table rather than nil.
void PushStrings(lua_State* L, const std::vector<std::string>& list) {
  lua_createtable(L, static_cast<int>(list.size()), 0);
  for (size_t i = 0; i < list.size(); ++i) {
    lua_pushlstring(L, list[i].data(), list[i].size());
    // Lua sequences start at 1, so entry 0 of the list is stored at 1. The table lies just below
    // the string, at -2.
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

// pic:SetText(markup)
int SetText(lua_State* L, TextPic& pic) {
  // The count includes the object itself at index 1, so a call with no markup or with extra
  // arguments is refused here.
  if (lua_gettop(L) != 2) throw lua::NoMatch{};
  // Tests the exact type, because Lua would otherwise accept a number as a string: pic:SetText(12)
  // is an error.
  if (lua_type(L, 2) != LUA_TSTRING) throw lua::ScriptError("TextPic.SetText: the markup must be a string");
  size_t len = 0;
  const char* s = lua_tolstring(L, 2, &len);
  // The view points into Lua's own string, which stays valid while it sits at index 2. The markup
  // arrives as UTF-8 and is converted, since the component takes UTF-16.
  const std::vector<std::string> ids = pic.SetTextPicValue(engine::Utf8ToUtf16(std::string_view(s, len)));
  lua::PushSuccess(L);
  PushStrings(L, ids);
  return 2;
}

// pic:GetPosList()
int GetPosList(lua_State* L, TextPic& pic) {
  if (lua_gettop(L) != 1) throw lua::NoMatch{};
  // Two numbers for each picture in one flat list: picture k, counted from 1, has its x at 2k-1
  // and its y at 2k, so the second picture is at 3 and 4.
  const std::vector<float> pos = pic.ImgPosList();
  lua::PushSuccess(L);
  lua_createtable(L, static_cast<int>(pos.size()), 0);
  for (size_t i = 0; i < pos.size(); ++i) {
    lua_pushnumber(L, pos[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
  return 2;
}

// pic:GetHrefText()
int GetHrefText(lua_State* L, TextPic& pic) {
  if (lua_gettop(L) != 1) throw lua::NoMatch{};
  // Fetched before the success marker is pushed, so a failure here leaves no marker on the stack.
  const std::string text = pic.textUtf8();
  lua::PushSuccess(L);
  lua_pushlstring(L, text.data(), text.size());
  return 2;
}

}  // namespace

// Expects Text, Graphic and Behaviour to be registered already. TextPic's three calls are bound
// with Manual because they check their own argument count and push the success marker and result
// themselves.
void RegisterTextApi(lua_State* L) {
  // RichText's text goes through Text's `text` property, whose setter parses.
  lua::Class<TextRich::RichText, engine::Text>(L, "RichText");
  // No members are added here, so scripts work with what it inherits from Graphic.
  lua::Class<EmojiMeshRenderer, engine::Graphic>(L, "EmojiMeshRenderer");
  lua::Class<TextPic, engine::Text>(L, "TextPic")
      .Manual("SetText", &SetText)
      .Args("markup", "sets the text from picture and link markup; the picture ids in text order")
      .Manual("GetPosList", &GetPosList)
      .Args("", "x1, y1, x2, y2 ... of the pictures' bottom-left corners in the text's space, once it was built")
      .Manual("GetHrefText", &GetHrefText)
      .Args("", "the output markup the text shows");
  lua::Enum<SampleQuality>(L, "SampleQuality")
      .Value("Low_X8", SampleQuality::Low_X8)
      .Value("Normal_X12", SampleQuality::Normal_X12)
      .Value("High_X18", SampleQuality::High_X18)
      .Value("VeryHigh_X26", SampleQuality::VeryHigh_X26)
      .Closed();
  // ModifyMesh takes the helper by reference, so the effect changes the mesh the caller passed in.
  lua::Class<UIOutLine, engine::Behaviour>(L, "UIOutLine")
      .Method("SetColor", &UIOutLine::SetColor)
      .Args("color")
      .Method("ModifyMesh", [](UIOutLine& o, engine::VertexHelper& vh) { o.ModifyMesh(vh); })
      .Args("vh")
      .Field("color", &UIOutLine::color)
      .Field("offset", &UIOutLine::offset);
  lua::Class<UIVerbatim, engine::Behaviour>(L, "UIVerbatim")
      .Method("Play", &UIVerbatim::Play)
      .Args("", "reveals the text from its start at speed")
      .Method("Pause", &UIVerbatim::Pause)
      .Method("Continue", &UIVerbatim::Continue)
      .Method("Stop", &UIVerbatim::Stop)
      .Method("SetAction", &UIVerbatim::SetAction)
      .Args("action", "called once when the whole text shows")
      .Method("ModifyMesh", [](UIVerbatim& v, engine::VertexHelper& vh) { v.ModifyMesh(vh); })
      .Args("vh", "keeps in vh the glyphs typed so far")
      .Field("speed", &UIVerbatim::speed)
      .Means("how fast the text is revealed, pixels a second")
      .Field("isUnscaled", &UIVerbatim::isUnscaled)
      .Property("isPlaying", [](const UIVerbatim& v) { return v.isPlaying; });
}
