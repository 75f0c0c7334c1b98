-- The cutscene "Sample/Cutscenes/Intro" (a TL.Timeline asset: a unit group with create and move nodes, and
-- a camera path): played by a TimelinePlayer, its events 801 drained each frame as a game drains them, the
-- camera path's poses put on the main camera. The arena's main camera carries the follow camera in its
-- resting mode (CT_Normal), which leaves the camera to the cutscene.
local log = require("sample.log")
local config = require("sample.config")

local M = {}

local function describe(ev)
  local name = ev[1]
  if name == "UnitCreate" then return string.format("UnitCreate %d %d", ev[2], ev[3]) end
  if name == "UnitMove" then return string.format("UnitMove %d to %s in %g s", ev[2], tostring(ev[3]), ev[5]) end
  if name == "UnitDestroy" then return string.format("UnitDestroy %d", ev[2]) end
  return name
end

function M.play(wait_until)
  local done, timeline = false, nil
  GameResourceMgr.LoadAssetAsync(config.cutscene, "TL.Timeline", function(t) done, timeline = true, t end)
  if not wait_until("cutscene", 300, function() return done end) then return end
  if not timeline then return log.failed("cutscene", config.cutscene .. " did not load") end
  local camera = GameSceneMgr.mainCamera
  local follow = camera and camera.gameObject:GetComponent("CameraController")
  local mgr = GameEventMgr.GetInstance()
  mgr:GetAllEvents()
  local home_pos, home_rot = camera.transform.position, camera.transform.rotation
  local player = timeline:Play()
  local steps, poses, last_pose, finished = {}, 0, nil, false
  wait_until("cutscene", 300, function()
    for _, ev in ipairs(mgr:GetAllEvents()) do
      if ev.event_type == GameEventMgr.ET_Timeline then
        if ev[1] == "UpdateCamera" then
          poses = poses + 1
          last_pose = ev[2]
          camera.transform.position = ev[2]
          camera.transform.rotation = ev[3]
          camera.fieldOfView = ev[4]
        else
          steps[#steps + 1] = describe(ev)
        end
        if ev[1] == "PlayFinish" then finished = true end
      end
    end
    return finished
  end)
  local at = camera.transform.position
  log.line("cutscene", string.format("%s (%s, %d groups, %g s) played: %d (ET_Timeline) %s",
    config.cutscene, timeline.title_, #timeline.groups_, timeline.length_, GameEventMgr.ET_Timeline,
    table.concat(steps, ", ")))
  log.line("cutscene", string.format("%d camera poses, the last %s put on %s; its follow camera %s",
    poses, tostring(last_pose), camera.gameObject.name, follow and "rests (CT_Normal)" or "is missing"))
  camera.transform.position, camera.transform.rotation = home_pos, home_rot
  Object.Destroy(player.gameObject)
  GameResourceMgr.ReleaseAsset(timeline, -1)
  return at
end

return M
