-- A copy of a template of the game's bundles, for the road's steps: nil once a failed load is logged
-- (or the wait ran out). Gives the template too, for steps that make more copies.
local log = require("sample.log")

local M = {}

function M.copy(what, path, wait_until)
  local done, template = false, nil
  GameResourceMgr.LoadAssetAsync(path, "GameObject", function(t) done, template = true, t end)
  if not wait_until(what, 300, function() return done end) then return nil end
  if not template then
    log.failed(what, path .. " did not load")
    return nil
  end
  return Object.Instantiate(template), template
end

return M
