-- The track animation of the template "UI/Prefab/SampleTracks": a card that pops up when shown (a Scale
-- track on a flat-tangent curve, then a Fade track), reporting each track's end through event 123 with its index,
-- then played back from its end to its start.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

-- Waits for `n` events 123 of `go` and returns their track indexes in order.
local function drain(wait_until, mgr, go, n)
  local got = {}
  local ok = wait_until("tracks", 120, function()
    for _, ev in ipairs(mgr:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_UITweenComplete and ev.event_tag == go:GetInstanceID() then
        got[#got + 1] = ev[1]
      end
    end
    return #got >= n
  end)
  return ok and got or nil
end

function M.popup(wait_until)
  local copy = sample_template.copy("tracks", "UI/Prefab/SampleTracks", wait_until)
  if not copy then return end
  local card = copy.transform:Find("Card").gameObject
  local anim = card:GetComponent("UITweenAnimation")
  local mgr = GameEventMgr.GetInstance()
  mgr:GetAllEvents()
  mgr:RegisterUIEvent(card, GameEventMgr.ET_UITweenComplete)
  local total, popup = anim:GetCompleteTime(), anim:IsPopupAnim()
  -- It began playing when the copy was enabled; replayed from the start now that the events are heard.
  anim:Restart()
  local shown = drain(wait_until, mgr, card, 2)
  if not shown then return Object.Destroy(copy) end
  local group = card:GetComponent("CanvasGroup")
  local scale, alpha = card.transform.localScale.x, group.alpha
  anim:Restart(true)
  local back = drain(wait_until, mgr, card, 2)
  mgr:UnRegisterUIEvent(card, GameEventMgr.ET_UITweenComplete)
  if not back then return Object.Destroy(copy) end
  log.line("tracks", string.format(
    "SampleTracks Card: GetCompleteTime %g, IsPopupAnim %g; played: 123 (ET_UITweenComplete) for tracks %s, scale %g, alpha %g; "
    .. "played back: tracks %s, scale %g, alpha %g", total, popup, table.concat(shown, " "), scale, alpha,
    table.concat(back, " "), card.transform.localScale.x, group.alpha))
  Object.Destroy(copy)
end

return M
