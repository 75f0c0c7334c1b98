-- The paint canvas and the screen capture of the template "UI/Prefab/SamplePaint" (its designer values: the
-- brush, its scale, painting on). The pointer is the player's, so the road measures the canvas as a game does
-- before and after a stroke (clear, coverage of the whole and of a shape, a snapshot copy), then captures
-- the screen at the end of a frame and saves it in the data directory.
local log = require("sample.log")
local sample_template = require("sample.template")

local M = {}

function M.run(wait_until)
  local copy = sample_template.copy("paint", "UI/Prefab/SamplePaint", wait_until)
  if not copy then return end
  local painter = copy.transform:Find("Paint").gameObject:GetComponent("UIImageScrawl")
  local canvas = painter.gameObject:GetComponent("RawImage").texture
  local brush = painter.brushTex
  if not (canvas and brush) then
    Object.Destroy(copy)
    return log.failed("paint", "the canvas or its brush is missing")
  end
  painter:ClearScrawlCanvas()
  local whole = painter:GetTextureCoverage(nil)
  local under_brush = painter:GetTextureCoverage(brush)
  local shown = copy.transform:Find("Copy").gameObject
  painter:SetScrawlTexToGo(shown, true)
  local snapshot = shown:GetComponent("RawImage").texture
  log.line("paint", string.format(
      "canvas %d x %d with brush %s (%d x %d, scale %g), painting %s; coverage %g after a clear, %g under the"
      .. " brush's shape, a stroke landed: %s; snapshot %d x %d", canvas.width, canvas.height, brush.name,
      brush.width, brush.height, painter.brushScale, tostring(painter.isUpdate), whole, under_brush,
      tostring(painter.isScrawlSuccess), snapshot.width, snapshot.height))

  local capture = copy.transform:Find("Capture").gameObject:GetComponent("UICaptureScreen")
  local before = capture:SaveScreenShoot()
  capture:StartScreenShoot()
  if not wait_until("paint", 10, function() return capture:IsShoot() end) then return Object.Destroy(copy) end
  local shot = capture:GetTexture()
  local path = capture:SaveScreenShoot()
  local saved = NativeAppUtils.IsFileExists(path)
  NativeAppUtils.DeleteFile(path)
  log.line("paint", string.format("SaveScreenShoot gave %q before a capture; the %d x %d screen went to %s: %s",
      before, shot.width, shot.height, string.match(path, "[^/]+$") or path, saved and "written" or "missing"))
  Object.Destroy(copy)
end

return M
