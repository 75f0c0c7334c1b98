// What the scripts can call of the floating texts: the batching manager with its hud types, entries and
// meshes, the single label over a target and the rising tip. Ends reach the queue as 201 once
// GameEventMgr.RegisterCustomEvent connected the object of the manager's event_trigger (or of the label or
// tip). The links that keep the pools together (an entry's next, setting, mesh and quads, a mesh's quads)
// are read-only: a script writing them would tie one quad or entry into two lists.
#include "lua_api/ui_hud_api.h"

#include <memory>
#include <string>
#include <tuple>

#include "engine/lua/lua_binding.h"
#include "ui/hud_mgr.h"
#include "ui/tip_msg_item.h"
#include "ui/ui_hud_text.h"

// A .Property given only a getter can be read but not written, while a .Field is open both ways.
// That choice is what protects the pools here, so a new member that links entries, meshes or quads
// belongs in the first group, and plain values such as times or offsets can be fields.
void RegisterUiHudApi(lua_State* L) {
  namespace lua = engine::lua;
  using engine::Vector3;
  using S = HudSetting;
  // Made with std::make_shared, as the manager's hud_setting_list holds shared pointers: a setting
  // built by a script stays alive as long as either the script or the manager keeps it. A script
  // fills the fields first and then assigns a list containing it to the manager.
  lua::Class<S>(L, "HudSetting")
      .Constructor([] { return std::make_shared<S>(); })
      .Field("name", &S::name)
      .Field("hud_type", &S::hud_type)
      .Field("font", &S::font)
      .Field("total_time", &S::total_time)
      .Field("offset", &S::offset)
      .Field("scale", &S::scale)
      .Field("offset_x_curve", &S::offset_x_curve)
      .Field("offset_y_curve", &S::offset_y_curve)
      .Field("scale_curve", &S::scale_curve)
      .Field("alpha_curve", &S::alpha_curve);
  // Quads live as long as the process (a shared pool), so scripts may borrow them.
  using V = HudVertex;
  // There is no constructor and no setter, so a script can inspect a quad but neither make nor
  // alter one. The getters return by value: changing a vector read from offset_ru leaves the quad
  // as it was.
  lua::Class<V>(L, "HudVertex")
      .Property("offset_ru", [](const V& v) { return v.offset_ru; })
      .Property("offset_rd", [](const V& v) { return v.offset_rd; })
      .Property("offset_lu", [](const V& v) { return v.offset_lu; })
      .Property("offset_ld", [](const V& v) { return v.offset_ld; })
      .Property("uv_ru", [](const V& v) { return v.uv_ru; })
      .Property("uv_rd", [](const V& v) { return v.uv_rd; })
      .Property("uv_lu", [](const V& v) { return v.uv_lu; })
      .Property("uv_ld", [](const V& v) { return v.uv_ld; })
      .Property("height", [](const V& v) { return v.height; });
  using M = HudMesh;
  // Scripts get no constructor for a mesh; they reach one through the manager's GetHudMesh or an
  // entry's hud_mesh. The manager and the mesh object are kept as handles, and .Get() unwraps them
  // so that the script receives the object itself. is_dirty and is_update can be watched but not
  // set from a script.
  lua::Class<M>(L, "HudMesh")
      .Property("hud_mgr", [](const M& m) { return m.hud_mgr.Get(); })
      .Property("setting", [](const M& m) { return m.setting; })
      .Property("hud_setting", [](const M& m) { return m.hud_setting; })
      .Property("mesh", [](const M& m) { return m.mesh; })
      .Property("material", [](const M& m) { return m.material; })
      .Property("mesh_go", [](const M& m) { return m.mesh_go.Get(); })
      .Property("vertexs", [](const M& m) { return m.vertexs; })
      .Property("is_dirty", [](const M& m) { return m.is_dirty; })
      .Property("is_update", [](const M& m) { return m.is_update; })
      .Method("UpdateSetting", &M::UpdateSetting)
      .Method("UpdateMesh", &M::UpdateMesh);
  using E = HudEntry;
  // An entry made by a script starts without a way to assign its setting or mesh one by one: both
  // are read-only, so they come in together as arguments of Init. The same holds for the glyph
  // quads, which change through SetText and the release and reset methods instead of by
  // assignment.
  lua::Class<E>(L, "HudEntry")
      .Constructor([] { return std::make_shared<E>(); })
      .Method("Init", &E::Init)
      .Args("id, text, setting, hud_mesh, world_pos, dir",
            "resets the entry and starts it as a text of the setting's type at world_pos (local to the mesh's "
            "object), spawned now")
      .Method("SetText", &E::SetText)
      .Args("text", "replaces the glyph quads with those of text (the glyphs the font has); nothing once finished")
      .Method("UpdateHudEntry", &E::UpdateHudEntry)
      .Method("ReleaseVertex", &E::ReleaseVertex)
      .Method("Reset", &E::Reset)
      .Property("next", [](const E& e) { return e.next; })
      .Field("id", &E::id)
      .Field("total_time", &E::total_time)
      .Field("total_width", &E::total_width)
      .Field("total_height", &E::total_height)
      .Field("hud_type", &E::hud_type)
      .Property("setting", [](const E& e) { return e.setting; })
      .Property("hud_mesh", [](const E& e) { return e.hud_mesh; })
      .Field("time", &E::time)
      .Field("dir", &E::dir)
      .Field("world_pos", &E::world_pos)
      .Property("hud_vertex_list", [](const E& e) { return e.hud_vertex_list; })
      .Field("is_finish", &E::is_finish);
  using H = HudMgr;
  // Reading hud_setting_list yields a copy of the list whose elements are still the shared
  // settings. Changing a field of one reaches the manager's own setting, but adding to the list
  // does not; the whole list has to be assigned back, which goes through SetHudSettingList.
  // Writing sorting_order stores only the number, while SetSortingOrder is the call meant for the
  // meshes. The result of AddHud must be tested before use, since it may be nil.
  lua::Class<H, engine::Behaviour>(L, "HudMgr")
      .Constant("kShaderName", std::string(H::kShaderName))
      .Method("AddHud", &H::AddHud)
      .Args("id, hud_type, text, pos, dir",
            "shows text as a floating text of the type at world point pos (dir goes to the shader); nil for "
            "an unknown type or a point behind the main camera; its end comes as event 201 with id")
      .Method("ClearHudEntry", &H::ClearHudEntry)
      .Args("", "ends every text now (each reports its end)")
      .Method("ClearAll", &H::ClearAll)
      .Args("", "ends every text and drops the meshes")
      .Method("ReleaseMesh", &H::ReleaseMesh)
      .Method("SetSortingOrder", &H::SetSortingOrder)
      .Args("order", "the sorting order of every type's mesh")
      .Method("UpdateSetting", &H::UpdateSetting)
      .Method("GetHudSetting", &H::GetHudSetting)
      .Args("hud_type", "the type's setting, nil when unknown")
      .Method("GetHudMesh", &H::GetHudMesh)
      .Args("hud_setting", "the type's mesh, made on first use")
      .Method("UpdateRender", &H::UpdateRender)
      .Method("RenderTo", &H::RenderTo)
      .Args("cmdBuffer", "adds one draw of each active type's mesh to the command buffer")
      // mgr:CheckInScreen(pos) -> in front of the main camera, screen position
      .Method("CheckInScreen",
              [](const H& h, Vector3 pos) {
                // The C++ method reports the point through a pointer, which a script cannot pass,
                // so a local receives it.
                Vector3 screen;
                // The flag is kept apart from the point because it decides whether the point means
                // anything.
                const bool in = h.CheckInScreen(pos, &screen);
                // The parts of the tuple become separate results in this order, as in: local
                // in_front, p = mgr:CheckInScreen(pos). The point is returned even when the flag
                // is false, so a script has to check the flag before placing anything at p.
                return std::make_tuple(in, screen);
              })
      .Args("pos", "whether world point pos is in front of the main camera, and its screen point")
      .Method("GetUIPos", &H::GetUIPos)
      .Args("screen_pos, mesh_go", "screen point screen_pos as a local point of mesh_go's rectangle")
      .Method("OnBeforeSerialize", &H::OnBeforeSerialize)
      .Method("OnAfterDeserialize", &H::OnAfterDeserialize)
      .Field("event_trigger", &H::event_trigger)
      .Property(
          "hud_setting_list", [](const H& h) { return h.hud_setting_list; },
          [](H& h, std::vector<std::shared_ptr<HudSetting>> list) { h.SetHudSettingList(std::move(list)); })
      .Field("sorting_order", &H::sorting_order)
      .Field("all_mesh_list", &H::all_mesh_list)
      .Field("active_mesh_list", &H::active_mesh_list);
  using T = UIHudText;
  // The label has no constructor here, so a script takes it from an object that already carries
  // the component. The members keep their trailing underscores in the scripts, as in
  // label.total_time_, and renaming one in C++ does not rename it for them because the string is
  // separate. The fields are assigned directly, without a setter that could check or react.
  lua::Class<T, engine::Behaviour>(L, "UIHudText")
      .Constant("kCommonFieldOfView", T::kCommonFieldOfView)
      .Method("ShowHud", &T::ShowHud)
      .Args("target, target_offset, ui_offset",
            "floats the object where the main camera sees target_offset world units above target, moved by "
            "ui_offset in its parent's units (through the root \"UICamera\"'s camera when there is one)")
      .Method("GetTime", &T::GetTime)
      .Args("", "the animation's length, seconds")
      .Method("SetUIOffset", &T::SetUIOffset)
      .Args("offset", "sets ui_offset, in the parent's units")
      .Field("total_time_", &T::total_time_)
      .Means("the animation's length, seconds")
      .Field("offset_", &T::offset_)
      .Field("offset_x_", &T::offset_x_)
      .Field("offset_y_", &T::offset_y_)
      .Field("scale_", &T::scale_)
      .Field("alpha_", &T::alpha_);
  using P = TipMsgItem;
  // SetTargetOffset adds to the height despite its name: calls with 30 and then 20 raise the
  // target by 50 in all, not to 20. A script that wants a given total must therefore keep track of
  // what it has already passed.
  lua::Class<P, engine::Behaviour>(L, "TipMsgItem")
      .Method("Show", &P::Show)
      .Args("speed", "starts the tip; speed: how fast it moves up when pushed, units a second")
      .Method("SetTargetOffset", &P::SetTargetOffset)
      .Args("offset", "adds offset to the height the tip must rise to")
      .Field("total_time", &P::total_time)
      .Field("speed", &P::speed)
      .Field("scale", &P::scale)
      .Field("alpha", &P::alpha);
}
