-- The default scenario: the game does nothing on its own.
local M = {}
function M.init(record) end
function M.update(record) end
return M
