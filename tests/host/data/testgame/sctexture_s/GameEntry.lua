-- The test game's main script: records every entry call and lets the scenario act.
local record = require("game.record")
local scenario = require("game.scenario")

-- The restart type the entry keeps; nil when the game runs without an entry.
local function restart_type()
  local ok, value = pcall(function() return GameEntry.restart_type end)
  if ok then return value end
end

function GameInit()
  record.add("GameInit", restart_type())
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
  if on_destroy then on_destroy() end
end
