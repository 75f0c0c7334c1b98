-- The sample game's log lines: "sample: <what>: <detail>", through the engine's log (stderr and the
-- log file). A step of the main road that cannot run yet says so with "skipped".
local M = {}

function M.line(what, detail)
  Debug.Log("sample: " .. what .. ": " .. tostring(detail))
end

function M.skipped(what, why)
  Debug.Log("sample: " .. what .. ": skipped (" .. why .. ")")
end

function M.failed(what, why)
  Debug.LogError("sample: " .. what .. ": failed: " .. tostring(why))
end

-- The member `name` of a global class table, or nil when the class or the member is not there (the
-- binding layer may raise on unknown members, so the lookup is guarded).
function M.api(class, name)
  local ok, member = pcall(function()
    local cls = _G[class]
    if cls == nil then return nil end
    return cls[name]
  end)
  if ok then return member end
  return nil
end

return M
