-- Version texts parsed with the native lpeg module: "1.2.3" -> {1, 2, 3}.
local lpeg = require("lpeg")

local digits = lpeg.R("09") ^ 1 / tonumber
local version = lpeg.Ct(digits * ("." * digits) ^ 0) * -1

local M = {}

function M.parse(text)
  return version:match(text)
end

return M
