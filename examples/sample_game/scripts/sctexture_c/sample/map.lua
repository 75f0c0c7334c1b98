-- The arena's world map and grid: the map draws its terrain and blocking flags from its 9-slice block,
-- a tilemap is filled with a block of one tile, and the grid rounds a position to a cell and hides the
-- designer object of a 4 x 4 block.
local log = require("sample.log")

local M = {}

function M.map()
  local root = GameObject.Find("ArenaMap")
  if not root then return log.failed("map", "the arena has no ArenaMap") end
  local map = root:GetComponent("WorldMap")
  local terrain = root.transform:Find("Terrain").gameObject:GetComponent("Tilemap")
  local flags = root.transform:Find("Flags").gameObject:GetComponent("Tilemap")
  local grid = root.transform:Find("Grid").gameObject:GetComponent("GameGridMgr")
  local blocks = root.transform:Find("Grid/Blocks").gameObject:GetComponent("GameGridBlockMgr")
  map:UpdateTerrainRect(0, 0, 7, 7)
  map:UpdateFlagRect(0, 0, 7, 7)
  local drawn, blocking, writes = terrain.tileCount, flags.tileCount, terrain.writeCount
  local grass = terrain:GetTile(0, -1, 0)
  terrain:SetTilesRect(grass, 10, 10, 3, 2)
  local cell = grid:CenterWorldPosToRect(Vector3(6, 8, -1000), Vector3(1, 1, 1))
  local size, bx, by = blocks:GetBlockPos(blocks:GetBlockId(5, 6))
  blocks:HideBlock(7, 7)
  local tower = root.transform:Find("Grid/Blocks/Tower").gameObject
  log.line("map", string.format("UpdateTerrainRect drew %d of 32 cells in %d write, %d of them blocking; "
    .. "SetTilesRect put %s on %d more; cell %s; block of (5, 6) starts at (%d, %d), %d wide, its tower shown %s",
    drawn, writes, blocking, grass and grass:ToString() or "nil", terrain.tileCount - drawn, tostring(cell), bx, by, size,
    tostring(tower.activeSelf)))
end

return M
