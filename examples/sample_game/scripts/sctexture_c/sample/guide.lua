-- The tutorial mask of the template "UI/Prefab/SampleGuide": shown over the screen's corner with a hole
-- cut over its "Next" button, the pointer passes there and nowhere else, and a click on the button
-- reaches the queue as 130 (ET_UIGuideMask) with the button and the click type.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("guide", "UI/Prefab/SampleGuide", wait_until)
  if not copy then return end
  local mask = copy.transform:Find("Mask").gameObject:GetComponent("UIGuideMask")
  local next_go = copy.transform:Find("Next").gameObject
  mask.isShowGraphic = true
  mask:AddMaskGo(next_go, nil, UIGuideMask.kClickEvent)
  local in_hole = GameEventInput.IsPositionOnGo(next_go, Vector3(200, 150, 0))
  local blocked = GameEventInput.IsPositionOnGo(mask.gameObject, Vector3(700, 400, 0))
  local mgr = GameEventMgr.GetInstance()
  GameEventMgr.PointerClick(next_go)
  local reports = {}
  for _, ev in ipairs(mgr:GetAllEvents()) do
    if ev.event_type == GameEventMgr.ET_UIGuideMask and ev.event_tag == mask.gameObject:GetInstanceID() then
      reports[#reports + 1] = string.format("[%s, %d]", ev[1].name, ev[2])
    end
  end
  Object.Destroy(copy)
  if not (in_hole and blocked) or #reports ~= 1 then
    return log.failed("guide", string.format("through the hole %s, blocked beside it %s, %d reports",
        tostring(in_hole), tostring(blocked), #reports))
  end
  log.line("guide", string.format(
      "mask shown in alpha %.2f with a hole over Next: the pointer reaches Next there and the mask beside it; "
      .. "a click queued 130 (ET_UIGuideMask) %s", mask.maskColor.a, reports[1]))
end

return M
