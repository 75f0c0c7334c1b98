-- The test game's main script: records every entry call and lets the scenario act.
local record = require("game.record")
local scenario = require("game.scenario")

function GameInit()
  record.add("GameInit", GameEntry and GameEntry.restart_type)
  scenario.init(record)
end

function GameUpdate(dt, unscaled_dt)
  record.add("GameUpdate", dt, unscaled_dt)
  scenario.update(record)
end

function GameFixedUpdate(fixed_dt)
  record.add("GameFixedUpdate", fixed_dt)
end

function GameLateUpdate(dt)
  record.add("GameLateUpdate", dt)
end

function GameAppEvent(name, value)
  record.add("GameAppEvent", name, value)
  if name == "OnLogError" and string.find(tostring(value), "fail in the handler", 1, true) then
    error("the OnLogError handler failed too")
  end
end

function GameDestroy()
  record.add("GameDestroy")
end
