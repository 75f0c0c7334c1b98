-- The arena's input relay (GameEventInput on "ArenaInput" in SampleArena) and the scripts' pointer calls.
local log = require("sample.log")

local M = {}

-- After the tap: the relay says what lies under the screen centre, and a synthetic click on the arena's
-- button reaches the queue as 101 while the game has it registered.
function M.relay()
  local relay_go = GameObject.Find("ArenaInput")
  local relay = relay_go and relay_go:GetComponent("GameEventInput")
  local ui = GameObject.Find("ArenaUI")
  local press = ui and ui.transform:Find("PressMe")
  if not relay or not press then
    return log.failed("input", "the arena has no ArenaInput relay or no ArenaUI/PressMe button")
  end
  local go = press.gameObject
  local centre = Vector3(Screen.width / 2, Screen.height / 2, 0)
  local on_go = GameEventInput.IsPositionOnGo(go, centre)
  local hits = #GameEventInput.RayCastUI(centre)
  local mgr = GameEventMgr.GetInstance()
  mgr:RegisterUIEvent(go, GameEventMgr.ET_UIOnClicked)
  GameEventMgr.PointerClick(go)
  mgr:UnRegisterUIEvent(go, GameEventMgr.ET_UIOnClicked)
  local clicks = 0
  for _, ev in ipairs(mgr:GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_UIOnClicked and ev.event_tag == go:GetInstanceID() then clicks = clicks + 1 end
  end
  if not on_go or clicks ~= 1 then
    return log.failed("input", string.format("IsPositionOnGo %s, %d clicks queued", tostring(on_go), clicks))
  end
  log.line("input", string.format(
    "%s is the front-most of %d hits at the screen centre (GameEventInput.IsPositionOnGo); "
    .. "GameEventMgr.PointerClick queued 101 (ET_UIOnClicked) for it once", go.name, hits))
end

return M
