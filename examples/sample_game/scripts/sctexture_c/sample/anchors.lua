-- A name plate of a world-space interface kept at a fixed offset over its unit: the road moves the unit and
-- the plate follows it after the frame's updates.
local log = require("sample.log")

local M = {}

function M.follow(wait_until)
  local unit = GameObject.New("SampleAnchoredUnit")
  unit.transform.position = Vector3(2, 0, 8)
  local plate = GameObject.New("SampleNamePlate")
  local follower = plate:AddComponent("UIFollowTargetWorld")
  follower:SetTarget(unit.transform, Vector3(0, 1.5, 0))
  local placed = plate.transform.position
  unit.transform.position = Vector3(3, 0, 8)
  local frames = 0
  if not wait_until("anchors", 10, function() frames = frames + 1 return frames > 2 end) then return end
  local moved = plate.transform.position
  log.line("anchors", string.format("name plate at (%g, %g, %g), after its unit moved at (%g, %g, %g)",
      placed.x, placed.y, placed.z, moved.x, moved.y, moved.z))
  Object.Destroy(plate)
  Object.Destroy(unit)
end

return M
