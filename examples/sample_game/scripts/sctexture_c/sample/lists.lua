-- The list views of the template "UI/Prefab/SampleLists" (its designer values: cell templates, contents,
-- gaps, the swipe's move time, the tree's row templates per level), driven through their script callbacks
-- so the road's event queue is left alone.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.views(wait_until)
  local copy = sample_template.copy("lists", "UI/Prefab/SampleLists", wait_until)
  if not copy then return end

  local list = copy.transform:Find("Scroll").gameObject:GetComponent("UIScrollListView")
  local bound = {}
  list.OnViewChange = function(_, index) bound[#bound + 1] = tostring(index) end
  local total = 12
  list:InitScrollListView(total, 4)

  local swipe = copy.transform:Find("Swipe").gameObject:GetComponent("UISwipeView")
  local settled
  swipe.OnSelectNode = function(index) settled = index end
  swipe:InitSwipeView(6, 0, 0)
  settled = nil
  swipe:SwipeToIndex(4)
  if not wait_until("lists", 120, function() return settled ~= nil end) then return end

  local tree = copy.transform:Find("Tree").gameObject:GetComponent("UITreeView")
  local names = { [1] = "Weapons", [11] = "Sword", [12] = "Bow", [2] = "Armour" }
  local weapons, armour = UITreeNodeData(1, 0), UITreeNodeData(2, 0)
  weapons:AddChild(UITreeNodeData(11, 1))
  weapons:AddChild(UITreeNodeData(12, 1))
  local rows, selected = 0, nil
  tree.OnViewChange = function() rows = rows + 1 end
  tree.OnSelectNode = function(node) selected = node end
  tree:Init({ weapons, armour })
  rows = 0
  tree:SelectNodeById(11)
  log.line("lists", string.format(
      "scroll list bound cells %s of %d; swipe view settled on cell %d of %d; tree view selected %s (%d) with %s open: %d rows",
      table.concat(bound, " "), total, settled, swipe.cell_count_, names[selected.id], selected.id,
      weapons.is_expand and "Weapons" or "nothing", rows))
  Object.Destroy(copy)
end

return M
