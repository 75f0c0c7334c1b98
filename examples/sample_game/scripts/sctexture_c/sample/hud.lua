-- Floating texts over the arena's spawn point, from the template "UI/Prefab/SampleHud": a damage number
-- batched by the HudMgr (its hud type, font and curves are designer data), a UIHudText label over the same
-- spot and a rising TipMsgItem. Each reports its end through its CustomEventTrigger, which reaches the
-- queue as event 201 once the objects are registered.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.show(wait_until)
  local spot = GameObject.Find("ArenaRoot/SpawnPoint")
  if not spot then return log.failed("hud", "the arena has no SpawnPoint") end
  local copy = sample_template.copy("hud", "UI/Prefab/SampleHud", wait_until)
  if not copy then return end
  local t = copy.transform
  local mgr = t:Find("Mgr").gameObject:GetComponent("HudMgr")
  local label = t:Find("Label").gameObject:GetComponent("UIHudText")
  local tip = t:Find("Tip").gameObject:GetComponent("TipMsgItem")
  local queue = GameEventMgr.GetInstance()
  queue:GetAllEvents()
  local names = {}
  for _, part in ipairs({ mgr, label, tip }) do
    queue:RegisterCustomEvent(part.gameObject)
    names[part.gameObject:GetInstanceID()] = part.gameObject.name
  end
  -- The manager draws only glyphs already in the font's atlas.
  mgr:GetHudSetting("damage").font:RequestCharactersInTexture("0123456789")
  local text = mgr:AddHud("hit_1", "damage", "128", spot.transform.position + Vector3(0, 1, 0), 0)
  if not text then
    Object.Destroy(copy)
    return log.failed("hud", "the damage number was not made")
  end
  mgr:UpdateRender()
  local mesh = mgr.active_mesh_list[1]
  local quads, vertices = #text.hud_vertex_list, mesh.mesh.vertexCount
  label:ShowHud(spot.transform, 1.5, Vector2(0, 0))
  tip:Show(200)
  local ended = {}
  local all = wait_until("hud", 300, function()
    for _, ev in ipairs(queue:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_CustomEvent and names[ev.event_tag] then
        ended[#ended + 1] = string.format("%s \"%s\"", names[ev.event_tag], ev[1])
      end
    end
    return #ended >= 3
  end)
  if all then
    table.sort(ended)
    log.line("hud", string.format("damage number %s of %d glyph quads in mesh %s (%d vertices); ends through 201: %s",
        text.id, quads, mesh.mesh_go.name, vertices, table.concat(ended, ", ")))
  end
  Object.Destroy(copy)
end

return M
