-- Every entry call as { name, values..., n = count }, in the global `calls` (a fresh list per state).
-- Calls other than the per-frame ones are also printed, for the client's log.
local M = {}
calls = {}

local per_frame = { GameUpdate = true, GameFixedUpdate = true, GameLateUpdate = true }

function M.add(name, ...)
  calls[#calls + 1] = table.pack(name, ...)
  if not per_frame[name] then
    local parts = { "testgame:", name }
    for i = 1, select("#", ...) do parts[#parts + 1] = tostring((select(i, ...))) end
    print(table.concat(parts, " "))
  end
end

function M.count(name)
  local n = 0
  for _, c in ipairs(calls) do
    if c[1] == name then n = n + 1 end
  end
  return n
end

return M
