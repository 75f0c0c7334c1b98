-- The radar polygon of the template "UI/Prefab/SampleGraphics" (its designer value: the first ray's
-- rotation), given its values from a script with the growing animation.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.radar(wait_until)
  local copy = sample_template.copy("graphics", "UI/Prefab/SampleGraphics", wait_until)
  if not copy then return end
  local radar = copy.transform:Find("Radar").gameObject:GetComponent("UIPolygon")
  local values = { 1, 0.5, 1, 0.5 }
  radar:SetValue(values)
  -- The values grow over 0.2 s of frame time.
  local started = Time.time
  if not wait_until("graphics", 120, function() return Time.time - started >= 0.25 end) then return end
  log.line("graphics", string.format("radar polygon set to %d values (%s), grown from its centre over %.2f s",
      #values, table.concat(values, " "), 0.2))
  Object.Destroy(copy)
end

return M
