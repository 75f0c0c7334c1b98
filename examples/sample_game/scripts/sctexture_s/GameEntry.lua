-- The sample game's main script: the entry functions the host calls. Everything the game does runs in
-- sample.road, one step after the other; this file only counts the calls and hands them on.
local log = require("sample.log")
local road = require("sample.road")

local calls = { update = 0, fixed = 0, late = 0 }

function GameInit()
  log.line("GameInit", "restart type " .. tostring(GameEntry.restart_type))
  road.start(calls)
end

function GameUpdate(dt, unscaled_dt)
  calls.update = calls.update + 1
  road.update(dt, unscaled_dt)
end

function GameFixedUpdate(fixed_dt)
  calls.fixed = calls.fixed + 1
end

function GameLateUpdate(dt)
  calls.late = calls.late + 1
end

function GameAppEvent(name, value)
  log.line("GameAppEvent", name .. " " .. tostring(value))
  road.app_event(name, value)
end

function GameDestroy()
  log.line("GameDestroy", string.format("after %d updates, %d fixed steps, %d late updates",
    calls.update, calls.fixed, calls.late))
  road.stop()
end
