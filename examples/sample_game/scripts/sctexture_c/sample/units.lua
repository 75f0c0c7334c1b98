-- The units of the designer's data on the main road: the Dancer plays on its own playable animator (two
-- layers from its AssetPlayableAnimator, the upper body masked), blends its stride by a parameter, takes
-- a blow that reports its clip event to the queue, and fades to half transparent through its unit
-- controller. Logs "sample: playable: ...".
local log = require("sample.log")

local M = {}

function M.playable(wait_until)
  local done, template = false, nil
  GameResourceMgr.LoadAssetAsync("Sample/Units/Dancer", "GameObject", function(obj) done, template = true, obj end)
  if not wait_until("playable", 300, function() return done end) then return end
  if template == nil then return log.failed("playable", "Sample/Units/Dancer did not load") end
  local dancer = Object.Instantiate(template)
  local pa = dancer:GetComponent("PlayableAnimator")
  local unit = dancer:GetComponent("GameUnitController")
  local c = pa.controller
  if c == nil then
    Object.Destroy(dancer)
    return log.failed("playable", "the Dancer's PlayableAnimator has no controller")
  end
  local base = c:GetLayer(0)
  local names = {}
  for name in pairs(pa:GetAnimDict()) do names[#names + 1] = name end
  table.sort(names)
  log.line("playable", string.format("%s: %d layers holding the clip states %s and the tree stride; walk plays at weight %g",
    template.name, #c.state_layers, table.concat(names, ", "), base:FindState("walk").weight))

  -- The stride on the upper body, half way between its slow and its fast walk.
  pa:PlayBlendTree("stride", 1, 0, 0, 1)
  pa:SetFloatParamValue("speed", 0.25)
  local stride = c:GetLayer(1):FindState("stride").blend_tree_info
  wait_until("playable", 10, function() return stride.parameter == 0.25 end)
  -- The blow: the scene object's PlayAnim cross-fades layer 0 of the playable animator.
  local queue = GameEventMgr.GetInstance()
  queue:GetAllEvents()
  dancer:PlayAnim("hit", 0.1)
  local hit = base:FindState("hit")
  local event
  local ended = wait_until("playable", 120, function()
    for _, ev in ipairs(queue:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_AnimEvent and ev.event_tag == unit.unit_guid and ev[1] == 2 then event = ev end
    end
    return event ~= nil and not hit.enabled
  end)
  if not ended then
    Object.Destroy(dancer)
    return
  end
  log.line("playable", string.format("stride at speed %g weighs its walks %g and %g; hit played once and stopped; "
    .. "clip event %d (ET_AnimEvent) for unit %d with %d at speed %g", stride.parameter,
    stride.mixer:GetInputWeight(0), stride.mixer:GetInputWeight(1), event.event_type, event.event_tag, event[1], event[2]))

  local body = dancer.transform:Find("Body"):GetComponent("MeshRenderer")
  unit:SetColor(Color(1, 1, 1, 0.5))
  local half = body.material.renderQueue
  unit:SetColor(Color(1, 1, 1, 1))
  log.line("playable", string.format("SetColor with alpha 0.5 puts the body in queue %d, opaque again in %d",
    half, body.material.renderQueue))
  Object.Destroy(dancer)
end

return M
