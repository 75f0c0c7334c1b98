-- World streaming in the arena: a walker (a member with a region loader) steps into an exported area,
-- whose chunk loads the scene SampleStreamChunk additively and recentres its root under the area.
local log = require("sample.log")

local M = {}

function M.stream(wait_until)
  local walker = GameObject.Find("ArenaAreas/StreamWalker")
  local area = GameObject.Find("ArenaAreas/StreamArea")
  if not (walker and area) then return log.failed("areas", "the arena has no StreamWalker or StreamArea") end
  walker.transform.position = Vector3(1003, 0, 4)
  if not wait_until("areas", 300, function() return GameObject.Find("ArenaAreas/StreamArea/StreamChunkRoot") ~= nil end) then
    return
  end
  local root = GameObject.Find("ArenaAreas/StreamArea/StreamChunkRoot")
  local rock = root.transform:Find("Rock")
  log.line("areas", string.format("StreamWalker entered StreamArea; SampleStreamChunk came in and its root, recentred "
    .. "under the area, puts Rock at %s", tostring(rock.position)))
end

return M
