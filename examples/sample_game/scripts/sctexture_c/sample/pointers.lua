-- The pointer relays and the joystick of the template "UI/Prefab/SamplePointers" (a pass-through overlay
-- over a button, a trigger with a 0.5 s long press, the joystick's pad, dead zone and knob), driven with
-- GameEventMgr's pointer calls; what they report reaches the queue as the game registered it.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("pointers", "UI/Prefab/SamplePointers", wait_until)
  if not copy then return end
  local t = copy.transform
  local mgr = GameEventMgr.GetInstance()
  mgr:GetAllEvents()
  local seen = {}
  local function drain()
    for _, ev in ipairs(mgr:GetAllEvents()) do seen[#seen + 1] = ev end
  end
  local function count(code, go)
    local n = 0
    for _, ev in ipairs(seen) do
      if ev.event_type == code and (go == nil or ev.event_tag == go:GetInstanceID()) then n = n + 1 end
    end
    return n
  end

  -- A click on the overlay passes through to the button beneath it.
  local button, overlay = t:Find("Button").gameObject, t:Find("Overlay").gameObject
  mgr:RegisterUIEvent(button, GameEventMgr.ET_UIOnClicked)
  GameEventMgr.PointerClick(overlay, Vector2(50, 50))
  mgr:UnRegisterUIEvent(button, GameEventMgr.ET_UIOnClicked)

  -- The trigger held until its long press, then released: no click follows the long press.
  local trigger_go = t:Find("Trigger").gameObject
  local trigger = trigger_go:GetComponent("UIEventTrigger")
  local codes = { GameEventMgr.ET_UILongPress, GameEventMgr.ET_UIRelease, GameEventMgr.ET_UIPointerClick }
  for _, code in ipairs(codes) do mgr:RegisterUIEvent(trigger_go, code) end
  trigger:OnPointerEnter(nil)
  trigger:OnPointerDown(nil)
  if not wait_until("pointers", 300, function()
    drain()
    return count(GameEventMgr.ET_UILongPress, trigger_go) > 0
  end) then return end
  trigger:OnPointerUp(nil)
  trigger:OnPointerClick(nil)
  for _, code in ipairs(codes) do mgr:UnRegisterUIEvent(trigger_go, code) end

  -- The joystick: pressed at its pad's rest (the region starts at screen x 300), dragged 40 right, a frame
  -- held, released; the input relay queues each report as 701.
  local region = t:Find("Region").gameObject
  GameEventMgr.PointerDown(region, Vector2(450, 150))
  GameEventMgr.Drag(region, Vector2(490, 150))
  coroutine.yield()
  GameEventMgr.PointerUp(region)
  drain()
  local inputs, start = {}, nil
  for _, ev in ipairs(seen) do
    if ev.event_type == GameEventMgr.ET_Input and ev[1] >= 20 and ev[1] <= 22 then
      local kind = ev[1]
      if #inputs == 0 or inputs[#inputs] ~= kind then inputs[#inputs + 1] = kind end
      if kind == 20 then start = ev[2] end
    end
  end
  log.line("pointers", string.format(
    "a click on Overlay passed to Button beneath it (%d x 101); Trigger held: %d long press (113), %d release (104), "
    .. "%d click (114); Joystick reported 701 kinds %s, starting at %s",
    count(GameEventMgr.ET_UIOnClicked, button), count(GameEventMgr.ET_UILongPress, trigger_go),
    count(GameEventMgr.ET_UIRelease, trigger_go), count(GameEventMgr.ET_UIPointerClick, trigger_go),
    table.concat(inputs, " "), tostring(start)))
  Object.Destroy(copy)
end

return M
