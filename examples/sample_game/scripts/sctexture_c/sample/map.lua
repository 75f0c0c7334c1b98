-- The arena's world map and grid: the map draws its terrain and blocking flags from its 9-slice block,
-- a tilemap is filled with a block of one tile, and the grid rounds a position to a cell and hides the
-- designer object of a 4 x 4 block; a block the script adds is found once a copy of the block manager
-- builds its map. Then a tree template's GameLOD shows its authored levels.
local log = require("sample.log")
local sample_template = require("sample.template")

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

  -- A block of the script's own: the manager's map was built when it woke, so it is found only by a map
  -- built again, here the one a copy of Blocks builds from its copied list when it wakes.
  local holder = blocks.gameObject
  local tent = GameObject("Tent")
  tent.transform:SetParent(holder.transform, false)
  local block = GameGridBlockMgr.GameGridBlock()
  block.x, block.y, block.go = 13, 2, tent
  blocks.block_list:Add(block)
  blocks:HideBlock(12, 3)
  local missed = tent.activeSelf
  local copy = Object.Instantiate(holder, holder.transform.parent)
  local copied = copy:GetComponent("GameGridBlockMgr")
  copied:HideBlock(12, 3)
  local tent_copy = copy.transform:Find("Tent").gameObject
  log.line("map", string.format("the script added a block at (13, 2) to block_list (now %d); HideBlock(12, 3) before "
    .. "the map is built again leaves Tent shown: %s; the copy of Blocks built its map and hid its Tent: %s",
    blocks.block_list.Count, tostring(missed), tostring(not tent_copy.activeSelf)))
  Object.Destroy(copy)
end

-- The tree template "Sample/Prefabs/SampleTree": its GameLOD's levels and box, as the designers wrote them.
function M.lod(wait_until)
  local copy = sample_template.copy("lod", "Sample/Prefabs/SampleTree", wait_until)
  if not copy then return end
  local lod = copy:GetComponent("GameLOD")
  if not lod then return log.failed("lod", "SampleTree has no GameLOD") end
  local levels, parts = lod.levels_, {}
  for i = 0, levels.Count - 1 do
    local l = levels:Get(i)
    parts[#parts + 1] = string.format("%g %s (%s)", l.height_ratio, l.prefab_path, l.prefab and l.prefab.name or "none")
  end
  local b = lod.bounds_
  log.line("lod", string.format("SampleTree's GameLOD has %d authored levels: %s; bounds at %s of size %s", levels.Count,
    table.concat(parts, ", "), tostring(b.center), tostring(b.size)))
  Object.Destroy(copy)
end

return M
