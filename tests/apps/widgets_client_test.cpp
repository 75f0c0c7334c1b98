// What the widgets and effects the docs offer draw in a real client: a game made as the pages say (the
// pages' templates and their font bundle, the test game's scripts), run by the gameclient binary, its
// --screenshot pictures read back pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <stb/stb_image.h>

#include "tests/assets/shipped_game.h"
#include "tests/command_run.h"
#include "tests/doc_example.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A screenshot as RGB rows, the bottom row first (screen y up, as touches count).
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  bool Load(const fs::path& file) {
    const std::string png = ReadFile(file);
    int n = 0;
    unsigned char* px = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()),
                                              &width, &height, &n, 3);
    if (!px) return false;
    rgb.resize(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
      std::copy_n(px + size_t(height - 1 - y) * size_t(width) * 3, size_t(width) * 3, rgb.data() + size_t(y) * size_t(width) * 3);
    stbi_image_free(px);
    return true;
  }
  const unsigned char* at(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
  // Pixels of exactly (r, g, b) anywhere.
  int Count(int r, int g, int b) const {
    int n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) n += rgb[i] == r && rgb[i + 1] == g && rgb[i + 2] == b;
    return n;
  }
  // Pixels in the box [x0, x1) x [y0, y1) that differ from (r, g, b).
  int Differing(int x0, int y0, int x1, int y1, int r, int g, int b) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned char* p = at(x, y);
        n += p[0] != r || p[1] != g || p[2] != b;
      }
    return n;
  }
};

class WidgetsInTheClient : public ::testing::Test {
 protected:
  WidgetsInTheClient() { root = test_support::FreshTestDir("widgets_client_test_"); }
  ~WidgetsInTheClient() override { fs::remove_all(root); }

  // The test game with the fonts page's bundle, the template "UI/Prefab/Hud" (when given) and the scenario.
  void BuildGame(const std::string& hud, const std::string& scenario, bool fonts = true) {
    shipped_game::ShippedGameOptions o;
    if (fonts) {
      const std::string entry = test_support::DocExample("fonts.md", "## Shipping a font", "json");
      ASSERT_FALSE(entry.empty());
      o.extra_files.push_back({"fonts/DejaVuSans.ttf", ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")});
      o.extra_bundles.push_back(entry);
    }
    if (!hud.empty()) shipped_game::AddUiTemplate(o, "Hud", hud);
    std::string log;
    ASSERT_TRUE(shipped_game::BuildShippedGame(fs::path(FRAMEWORK_SOURCE_DIR) / "tests/host/data/testgame",
                                               root / "game", o, &log))
        << log;
    shipped_game::WriteText(root / "data" / "LuaScript" / "game" / "scenario.lua", scenario);
  }
  test_support::CommandRun Run(const std::string& args) {
    return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " --game-dir " + (root / "game").string() +
                                    " --data-dir " + (root / "data").string() + " --startup-timeout 5 " + args);
  }
  std::string Shot(int frame) const { return (root / ("f" + std::to_string(frame) + ".png")).string(); }
  std::string ShotArg(int frame) const { return " --screenshot " + std::to_string(frame) + ":" + Shot(frame); }

  fs::path root;
};

// The main camera at the origin (black behind everything): a point 10 ahead is the screen's centre.
const char* kCamera = R"lua(
  local cam = GameObject("MainCamera")
  cam.tag = "MainCamera"
  local c = cam:AddComponent("Camera")
  c.clearFlags = 2
  c.backgroundColor = Color(0, 0, 0, 1)
)lua";

// The scenario of a page whose template is "UI/Prefab/Hud": the template copied as `hud` at start, the
// page's Lua and then `then` run at frame 20, `each` on every frame.
std::string HudScenario(const std::string& page_lua, const std::string& then, const std::string& each = "") {
  return std::string("local M = {}\nlocal hud\nfunction M.init(record)\n") + kCamera + R"lua(
  GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
    hud = Object.Instantiate(template)
  end)
end
function M.update(record)
  if Time.frameCount == 20 and hud then
)lua" + page_lua + "\n" + then + "\n  end\n" + each + "\nend\nreturn M";
}

// The floating-text page's template and its Lua as they stand, in a game: ShowHit(target, 8888) at frame 20
// on a target 10 ahead of the camera. The type lives 0.5 s (15 frames at 30 a second); at mid-life (frame
// 27) its glyphs cover pixels in the 600 x 300 box around the screen's centre, where nothing is drawn
// before (frame 19) or after its end (frame 40).
TEST_F(WidgetsInTheClient, AFloatingTextCoversItsScreenPointAtMidLife) {
  const std::string heading = "## Floating texts: `HudMgr` and `UIHudText`";
  const std::string page_lua = test_support::DocLuaExample("widgets.md", heading);
  ASSERT_FALSE(page_lua.empty());
  ASSERT_NO_FATAL_FAILURE(BuildGame(test_support::DocExample("widgets.md", heading, "json"),
                                    std::string("local M = {}\nlocal hud, target\nfunction M.init(record)\n") + kCamera +
                                        R"lua(
  target = GameObject("Target").transform
  target.position = Vector3(0, 0, 10)
  GameResourceMgr.LoadAssetAsync("UI/Prefab/Hud", "GameObject", function(template)
    hud = Object.Instantiate(template)
)lua" + page_lua + R"lua(
  end)
end
function M.update(record)
  if Time.frameCount == 20 then
    record.add("hit", tostring(hud ~= nil))
    if hud then ShowHit(target, 8888) end
  end
end
return M)lua"));
  const auto r = Run("--frames 45 --strict" + ShotArg(19) + ShotArg(27) + ShotArg(40));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("testgame: hit true"), std::string::npos) << r.output;
  int covered[3] = {};
  const int frames[3] = {19, 27, 40};
  for (int i = 0; i < 3; ++i) {
    Picture p;
    ASSERT_TRUE(p.Load(Shot(frames[i]))) << frames[i];
    ASSERT_EQ(p.width, 1920);
    covered[i] = p.Differing(660, 390, 1260, 690, 0, 0, 0);
    // Nothing anywhere else: the corners of the screen stay black.
    EXPECT_EQ(p.Differing(0, 0, 100, 100, 0, 0, 0), 0) << frames[i];
  }
  EXPECT_EQ(covered[0], 0);
  // Four glyphs of DejaVu Sans at 1.5 times the font's size, half faded: a few hundred pixels at least.
  EXPECT_GT(covered[1], 200) << r.output;
  EXPECT_EQ(covered[2], 0);
}

// A post-processing setting in a game that ships no shader at all: the chain passes the camera's
// picture through (its background, 51 102 153, stays on every pixel checked), and one warning says
// why, once, however many frames draw it.
TEST_F(WidgetsInTheClient, PostProcessingWithoutItsShaderKeepsTheSceneAndSaysSoOnce) {
  ASSERT_NO_FATAL_FAILURE(BuildGame("", R"lua(
local M = {}
function M.init(record)
  local cam = GameObject("MainCamera")
  cam.tag = "MainCamera"
  local c = cam:AddComponent("Camera")
  c.clearFlags = 2
  c.backgroundColor = Color(0.2, 0.4, 0.6, 1)
  local mgr = cam:AddComponent("GameEnvironment.GameEnvironmentMgr")
  record.add("setting", tostring(mgr:AddEnvironmentSetting({tag = "look", weight = 1, PostProcessSetting = {
    blur_radius = 0.01, color_value = 0.5, color_saturation = 0.5,
    bloom_setting_list = {{bright = 1, threshold = 0.5, radius = 0.01}}}}, 0, -1, 0)))
end
function M.update(record) end
return M)lua", false));
  const auto r = Run("--frames 60" + ShotArg(10) + ShotArg(50));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("testgame: setting true"), std::string::npos) << r.output;
  for (const int frame : {10, 50}) {
    Picture p;
    ASSERT_TRUE(p.Load(Shot(frame)));
    EXPECT_EQ(p.Differing(0, 0, 1920, 1080, 51, 102, 153), 0) << frame;
  }
  size_t lines = 0;
  for (size_t at = r.output.find("Graphics.Blit"); at != std::string::npos; at = r.output.find("Graphics.Blit", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << r.output;
  EXPECT_NE(r.output.find("Warning: Graphics.Blit: a material without a shader"), std::string::npos) << r.output;
}

// The cooldown page's button and Lua as they stand, in a game: right after SetCooldown (4 of 10 s left)
// the dark fill covers about 40 % of the 96 x 96 button at the screen's centre and the seconds ("4") are
// drawn over it in the fonts page's font; before the call the button shows no overlay and no text.
TEST_F(WidgetsInTheClient, TheCooldownButtonShowsItsFillAndSeconds) {
  const std::string heading = "## The cooldown button: `UISpellCooldown`";
  const std::string page_lua = test_support::DocLuaExample("widgets.md", heading);
  ASSERT_FALSE(page_lua.empty());
  ASSERT_NO_FATAL_FAILURE(BuildGame(test_support::DocExample("widgets.md", heading, "json"),
                                    HudScenario(page_lua, R"lua(record.add("cooldown", CooldownShown()))lua")));
  const auto r = Run("--frames 25 --strict" + ShotArg(19) + ShotArg(21));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("testgame: cooldown 0.4 4"), std::string::npos) << r.output;
  // The button's colour (0.9, 0.7, 0.2) as the rasteriser stores it, over the black of the camera.
  const int button[3] = {230, 178, 51};
  Picture before, after;
  ASSERT_TRUE(before.Load(Shot(19)));
  ASSERT_TRUE(after.Load(Shot(21)));
  const int area = 96 * 96;
  const unsigned char* mid = before.at(960, 540);
  EXPECT_EQ(before.Differing(912, 492, 1008, 588, button[0], button[1], button[2]), 0)
      << int(mid[0]) << " " << int(mid[1]) << " " << int(mid[2]);
  const int covered = after.Differing(912, 492, 1008, 588, button[0], button[1], button[2]);
  // The fill's 40 % and the glyph's pixels outside it.
  EXPECT_GT(covered, area * 36 / 100) << covered;
  EXPECT_LT(covered, area * 55 / 100) << covered;
  // Outside the button nothing changed.
  EXPECT_EQ(after.Differing(700, 400, 900, 480, 0, 0, 0), 0);
}

// The typewriter page's inline-picture template and Lua as they stand, in a game: Play() at frame 20,
// the coin placed on the text's event 112. The coin (16 x 16, its colour 255 204 0 found nowhere else)
// is active from the first built frame, yet not drawn while "Take " (five glyphs of the fonts page's
// font at 16, about 40 pixels: about 1 s at 40 pixels a second) is typed; it is drawn whole once the
// typing has passed it, and still when the text is whole.
TEST_F(WidgetsInTheClient, TheTypewriterShowsAnInlinePictureOnlyOnceItReachesIt) {
  const std::string heading = "### Typing a text with inline pictures: `TextPic`";
  const std::string page_lua = test_support::DocLuaExample("widgets.md", heading);
  ASSERT_FALSE(page_lua.empty());
  ASSERT_NO_FATAL_FAILURE(BuildGame(test_support::DocExample("widgets.md", heading, "json"),
                                    HudScenario(page_lua, "", R"lua(
  for _, e in ipairs(GameEventMgr.GetInstance():GetAllEvents()) do
    if e.event_type == GameEventMgr.ET_UITextPicPopulateMesh then PlaceCoin() end
  end
  if Time.frameCount == 24 then
    record.add("coin", tostring(hud.transform:Find("Line/Coin").gameObject.activeSelf))
  end)lua")));
  const auto r = Run("--frames 120 --strict" + ShotArg(24) + ShotArg(35) + ShotArg(65) + ShotArg(115));
  ASSERT_EQ(r.status, 0) << r.output;
  ASSERT_NE(r.output.find("testgame: coin true"), std::string::npos) << r.output;
  int coin[4] = {};
  const int frames[4] = {24, 35, 65, 115};
  for (int i = 0; i < 4; ++i) {
    Picture p;
    ASSERT_TRUE(p.Load(Shot(frames[i]))) << frames[i];
    coin[i] = p.Count(255, 204, 0);
  }
  EXPECT_EQ(coin[0], 0) << "placed and active, not reached";
  EXPECT_EQ(coin[1], 0) << "a third of a second in";
  EXPECT_EQ(coin[2], 16 * 16) << "past it";
  EXPECT_EQ(coin[3], 16 * 16) << "the whole text";
}

}  // namespace
