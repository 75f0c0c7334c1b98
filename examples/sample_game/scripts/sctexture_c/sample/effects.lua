-- The standalone effects of the template "UI/Prefab/SampleEffects" (its designer values): a line bent by
-- its curve from the effect to its child "End", and a child held back by its delayed start.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("effects", "UI/Prefab/SampleEffects", wait_until)
  if not copy then return end
  local late = copy.transform:Find("Late").gameObject
  coroutine.yield()
  coroutine.yield()
  local hidden = not late.activeSelf
  local lr = copy:GetComponent("LineRenderer")
  local line = copy:GetComponent("EffectLine")
  local mid = lr:GetPosition(1)
  log.line("effects", string.format("EffectLine to %s draws %d points, the inner one at (%g, %g, %g); %d inner points",
      line.line_from_.gameObject.name, lr.positionCount, mid.x, mid.y, mid.z, line.curve_count_))
  if not wait_until("effects", 300, function() return late.activeSelf end) then return Object.Destroy(copy) end
  log.line("effects", string.format("EffectDelayPlay hid Late at first (%s) and showed it after its delay", tostring(hidden)))
  Object.Destroy(copy)
end

return M
