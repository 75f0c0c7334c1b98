// Runs the client on the built sample game (<build>/sample_game) with its configuration server, as
// scripts/run.sh does, and checks the log for every step of the game's main road.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "assets/asset_bundle_set.h"
#include "tests/command_run.h"
#include "tests/test_dir.h"

namespace {

namespace fs = std::filesystem;

using Result = test_support::CommandRun;

Result RunClient(const std::string& args) {
  return test_support::RunCommand(std::string(GAMECLIENT_PATH) + " " + args);
}

// Fails unless each step is found in the output after the one before it.
void ExpectSteps(const std::string& out, const std::vector<std::string>& road) {
  size_t at = 0;
  for (const auto& step : road) {
    const size_t found = out.find(step, at);
    ASSERT_NE(found, std::string::npos) << "missing (or out of order): " << step << "\n" << out;
    at = found + step.size();
  }
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

bool Accepts(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(s);
  return ok;
}

// nginx on 127.0.0.1 serving `root`, with its own config in `dir`; stopped by the destructor.
class Nginx {
 public:
  Nginx(const fs::path& dir, const fs::path& root) {
    for (int attempt = 0; attempt < 5 && !pid_; ++attempt) Start(dir, root, FreePort());
  }
  ~Nginx() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  int port() const { return pid_ ? port_ : 0; }

 private:
  void Start(const fs::path& dir, const fs::path& root, int port) {
    const std::string d = dir.string();
    fs::create_directories(dir / "logs");
    std::ofstream(dir / "nginx.conf")
        << "worker_processes 1;\ndaemon off;\npid " << d << "/nginx.pid;\nerror_log " << d << "/logs/error.log;\n"
        << "events { worker_connections 64; }\nhttp {\n  access_log off;\n"
        << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
        << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
        << "  scgi_temp_path " << d << "/scgi;\n"
        << "  server { listen 127.0.0.1:" << port << "; root " << root.string() << "; }\n}\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl("/usr/sbin/nginx", "nginx", "-p", d.c_str(), "-c", (d + "/nginx.conf").c_str(), "-e",
              (d + "/logs/error.log").c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;  // could not start (port taken): try another
      if (Accepts(port)) {
        pid_ = pid;
        port_ = port;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid_ = 0;
  int port_ = 0;
};

class SampleGame : public ::testing::Test {
 protected:
  SampleGame() {
    root = test_support::FreshTestDir("sample_game_test_");
    // A copy of the built game, so that its sdk_info.json can point at this test's server.
    fs::copy(fs::path(FRAMEWORK_BINARY_DIR) / "sample_game", root / "game", fs::copy_options::recursive);
    fs::copy(fs::path(FRAMEWORK_BINARY_DIR) / "sample_game_server", root / "www", fs::copy_options::recursive);
  }
  ~SampleGame() override { fs::remove_all(root); }
  void PointAt(int port) {
    std::string info = ReadText(fs::path(FRAMEWORK_SOURCE_DIR) / "examples/sample_game/sdk_info.json");
    info = std::regex_replace(info, std::regex("@SERVER_PORT@"), std::to_string(port));
    std::ofstream(root / "game" / "sdk_info.json", std::ios::trunc) << info;
  }
  // Names the patch server in the configuration (data version 2 lies under www/patch, built beside the
  // game); the base URL the game downloads from.
  std::string OfferPatch(int port) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/patch/";
    std::string config = ReadText(root / "www" / "server_config.json");
    config = config.substr(0, config.rfind('}')) + ", \"patch_url\": \"" + base + "\"}\n";
    std::ofstream(root / "www" / "server_config.json", std::ios::trunc) << config;
    return base;
  }
  // A run that takes data version 2, then the server configuration without the patch again and the data
  // folder's state file emptied: the patched set can no longer start.
  void PatchThenEmptyTheState(int port) {
    const std::string plain_config = ReadText(root / "www" / "server_config.json");
    OfferPatch(port);
    const Result good = RunClient(Args("--frames 400000 --startup-timeout 600"));
    ASSERT_EQ(good.status, 0) << good.output;
    ASSERT_NE(good.output.find("Log: sample: data: running data version 2"), std::string::npos)
        << good.output;
    std::ofstream(root / "www" / "server_config.json", std::ios::trunc) << plain_config;
    std::ofstream(root / "data" / "Android" / "_AssetBundleState.txt", std::ios::trunc);
  }
  // Runs the client until its output shows `line`, then `then_seconds` later sends it SIGTERM (a guard
  // kills it after 240 s): its output, and its status (143 after the SIGTERM).
  Result RunClientUntil(const std::string& args, const std::string& line, int then_seconds) const {
    const std::string out = (root / "until.out").string();
    const Result r = test_support::RunCommand(
        std::string(GAMECLIENT_PATH) + " " + args + " > " + out + " 2>&1 & p=$!; " +
        "( sleep 240; kill -KILL $p ) >/dev/null 2>&1 & g=$!; "
        "for i in $(seq 4800); do grep -q '" + line + "' " + out + " && break; sleep 0.05; done; sleep " +
        std::to_string(then_seconds) + "; kill -TERM $p; wait $p; echo \"exit=$?\"; kill $g 2>/dev/null");
    Result got;
    got.output = ReadText(out);
    const size_t at = r.output.rfind("exit=");
    got.status = at == std::string::npos ? -1 : std::atoi(r.output.c_str() + at + 5);
    return got;
  }
  std::string Args(const std::string& extra) const {
    // The arena's button is pressed by the client's scripted tap, as scripts/run.sh does.
    return "--game-dir " + (root / "game").string() + " --data-dir " + (root / "data").string() +
           " --tap ArenaUI/PressMe " + extra;
  }
  // The real-client cases of the trial, one case of each table per test (see the definitions below).
  void RunDamagedDataFolder(size_t only);
  void RunRefusedSwitch(size_t only);
  void RunUnrunnableVersion(size_t only);
  fs::path root;
};

TEST_F(SampleGame, WalksTheMainRoadAndQuitsWithStatus0UnderStrict) {
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0) << ReadText(root / "nginx/logs/error.log");
  PointAt(server.port());
  const Result r = RunClient(Args("--strict --frames 20000 --startup-timeout 600"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::string& out = r.output;

  // Each step of the road, in order.
  const std::vector<std::string> road = {
      "Log: sample: GameInit: restart type",
      "Log: sample: require: sample.log, sample.road, sample.config, sample.version; native lpeg",
      "Log: sample: server configuration: downloaded at start-up: {\"game\": \"sample\"",
      "Log: sample: patch: the server offers none (data version 1)",
      "Log: sample: entry functions: GameUpdate ",
      "Log: sample: assets: loaded ",
      "Log: sample: assets: released the three assets",
      "Log: sample: scene: SampleArena loaded additively",
      "Log: sample: scene objects: DoInitByLua with main camera MainCamera; 1 of 1 loads answered",
      "Log: sample: scene objects: 902 (ET_SceneGoLoadedOk) for ArenaCrate at (2, 0.5, 3)",
      "Log: sample: navmesh: built ",
      "Log: sample: water: the camera entered Pond: 851 (ET_Trigger) Water with 5 values, start -8, end 25; it left: 2 values",
      "Log: sample: tween: Mover moved to (3, 0, 1) in ",
      "Log: sample: shaders: found by their own names: Game/Post process (14 passes, _norm_dist_param), "
      "Game/Post process/water (2 passes, _Distortion), Game/Post process/wave (1 passes, _StartDist), "
      "Game/Utility/copy (1 passes, _uv_param), Game/Effect/RimLight Blend (1 passes, _ColorOut), "
      "Game/UI/Wave (1 passes, _WaveParamTb), Game/Unit/CombineUnitTex (1 passes, _AreaTex), "
      "Game/Unit/NewFace (1 passes, _BallTex)",
      // DejaVu Sans's line is its ascent and descent, (1901 + 483) / 2048 of the size: 27.9 px at 24 px.
      "Log: sample: text: \"Hello from the sample game\" in DejaVuSans at 24 px measures ",
      " x 27.9 px",
      // The walk's curve peaks at 0.3 half-way through the loop, where its clip event lies.
      "Log: sample: unit: Walker walks: state walk of 1.2 s loops (true), the hips stepped 0.30 forward; "
      "clip event 301 (ET_AnimEvent) for unit 7 with 1 at speed 1",
      "Log: sample: unit: Walker hit: state hit of 0.6 s, once (false), on layers Base and Upper (weight 1); clip event with 2",
      // The Dancer's own graph: the stride's 1D tree halves its walks at 0.25 of the way (0.75, 0.25).
      "Log: sample: playable: Dancer: 2 layers holding the clip states hit, walk and the tree stride; walk plays at weight 1",
      "Log: sample: playable: stride at speed 0.25 weighs its walks 0.75 and 0.25; hit played once and stopped; "
      "clip event 301 (ET_AnimEvent) for unit 8 with 2 at speed 1",
      "Log: sample: playable: SetColor with alpha 0.5 puts the body in queue 3000, opaque again in 2500",
      // Entry i's top at -(10 + 60 i); the list keeps tops in [-(300 + 20 + 50), 20 + 100]: entries 0 to 6.
      "Log: sample: list: 7 of 20 entries bound (ids 101 to 107), entry 6 at (0, -370)",
      "Log: gameclient: tapped ArenaUI/PressMe at (960, 540)",
      "Log: sample: tap: PressMe pressed by a tap through EventSystem",
      // The walker stands at (-4, 0, 0), left of the panel; the capture is read pixel by pixel.
      "Log: sample: picture: the 1920 x 1080 screen shows the walker (its body round (",
      "), the panel, the button PressMe and its text \"Press me\" (",
      "Log: sample: input: PressMe is the front-most of 1 hits at the screen centre (GameEventInput.IsPositionOnGo); "
      "GameEventMgr.PointerClick queued 101 (ET_UIOnClicked) for it once",
      "Log: sample: objects: CompressSortOrder(0) packed 40, -7 into 1, 0; ChangeMaterial to Game/Effect/RimLight Blend "
      "and back; CreateGhost made SampleModel_Body and SampleModel_Cape, which faded out and went",
      "Log: sample: lists: scroll list bound cells 0 1 2 3 of 12; swipe view settled on cell 4 of 6; tree view selected "
      "Sword (11) with Weapons open: 4 rows",
      "Log: sample: graphics: radar polygon set to 4 values (1 0.5 1 0.5), grown from its centre over 0.20 s",
      // The arc at half-way: (50, 0) lifted by its height of 20 to the left of the motion.
      "Log: sample: anims: panel shown (1) and hidden (1) by its animator's progress, badge at (50, 20) half-way on "
      "its arc, button interactable false",
      // Scale (0.2 s after 0.05) ends before Fade (0.3 s); played back, each runs from its end to its start.
      "Log: sample: tracks: SampleTracks Card: GetCompleteTime 0.3, IsPopupAnim 0.3; played: 123 (ET_UITweenComplete) "
      "for tracks 0 1, scale 1, alpha 1; played back: tracks 0 1, scale 0.5, alpha 0",
      "Log: sample: guide: mask shown in alpha 0.60 with a hole over Next: the pointer reaches Next there and the mask "
      "beside it; a click queued 130 (ET_UIGuideMask) [Next, 1]",
      // The camera sits inside the cave volume; "dusk" is faded in over 0.2 s, then removed by tag.
      "Log: sample: environment: cave volume weight 1 with fog on to 12 and the torch on; dusk light 1 0.5 0.25, "
      "night skybox flare on, picture drawn into a texture yes; a bad update refused (a Lua error), weight still 1; "
      "background 480x270; after dusk faded out the flare is off",
      // The root goes to the area's origin (1000, 0, 0); Rock sits at (1, 0, 2) under it.
      "Log: sample: areas: StreamWalker entered StreamArea; SampleStreamChunk came in and its root, recentred under the "
      "area, puts Rock at (1001, 0, 2)",
      "Log: sample: rich text: TextPic placed picture heart (1 id) and raised 112 (ET_UITextPicPopulateMesh); its corner is at ",
      "Log: sample: rich text: RichText drew \"hi there\" with emoji smile as EmojiGo under SampleRichText, outlined in black",
      "Log: sample: rich text: UIVerbatim revealed \"one letter after another\" at 400 units a second and called back",
      // The 4 x 4 brush centred on the cleared canvas covers 16 pixels, none painted.
      "Log: GetTextureCoverage 0, 0, 16",
      "Log: sample: paint: canvas 256 x 128 with brush Brush (4 x 4, scale 2), painting true; coverage 0 after a "
      "clear, 0 under the brush's shape, a stroke landed: false; snapshot 256 x 128",
      "Log: sample: paint: SaveScreenShoot gave \"\" before a capture; the 1920 x 1080 screen went to shoot",
      "Log: sample: cutscene: Sample/Cutscenes/Intro (Sample intro, 2 groups, 1 s) played: 801 (ET_Timeline) PlayStart, "
      "UnitCreate -1 1001, UnitMove -1 to (2, 0, 3) in 0.5 s, UnitDestroy -1, PlayFinish",
      "Log: sample: cutscene: ",
      "Log: sample: anchors: name plate at (2, 1.5, 8), after its unit moved at (3, 1.5, 8)",
      "Log: sample: hud: damage number hit_1 of 3 glyph quads in mesh damage (12 vertices); ends through 201: Label \"\", "
      "Mgr \"hit_1\", Tip \"\"",
      "Log: sample: effects: EffectLine to End draws 3 points, the inner one at (3, 2, 0); 1 inner points",
      "Log: sample: effects: EffectDelayPlay hid Late at first (true) and showed it after its delay",
      "Log: sample: particles: Rain simulated 3 s holds 30 particles, the farthest 11.6 ahead; a frame later all are inside its 10-unit box: true",
      "Log: sample: particles: Sparks drawn by UIParticleSystem run on while the game is paused: true; the system's own unscaled switch is off: true",
      "Log: sample: effect anims: EffectSpriteAnim 4 x 2 at 0.3 shows (0.5, 0.5, 0.25, 0.5); FastForwardEffect(1.5) ends "
      "EffectScaleAnim at scale 2 (playing false)",
      // Light 1 at the middle of the 0..2 curve; the wait is time_ 1 x speed_ 0.5.
      "Log: sample: effect anims: 501 LightAnim (1, 0.5, 0.25, 1); BeginDelayKill waits 0.5 s, hides Spark at once (true) "
      "and Body after its fade; ClearDelayKill shows both (true)",
      "Log: sample: ground: SectorRenderer from 0 to 10 degrees by 5 built 6 vertices, 10 once widened to 20",
      "Log: sample: ground: DrawSector of 90 degrees: 540 vertices, the range at (1, 0.1, 2)",
      // The meadow's columns 0 and 7 are rock (blocking): x = 0 at even y, x = 7 at odd y, 8 cells.
      "Log: sample: map: UpdateTerrainRect drew 32 of 32 cells in 1 write, 8 of them blocking; SetTilesRect put Grass "
      "(Tile) on 6 more; cell (2, 4, 0); block of (5, 6) starts at (4, 4), 4 wide, its tower shown false",
      "Log: sample: map: the script added a block at (13, 2) to block_list (now 2); HideBlock(12, 3) before the map is "
      "built again leaves Tent shown: true; the copy of Blocks built its map and hid its Tent: true",
      "Log: sample: lod: SampleTree's GameLOD has 2 authored levels: 0.5 Sample/Prefabs/Crate (Crate), 0.125 "
      "Sample/Prefabs/List (List); bounds at (0, 2, 0) of size (3, 4, 3)",
      // Land's height image: sample 10 of the ramp is 100 of 255 of the terrain's 4 units.
      "Log: sample: terrain: a ray down at the camera hits Land at height 1.57",
      // The camera over tile (1, 1) of 3 x 3: the 2-wide finest ring holds 4 tiles, the next ring the other 5.
      "Log: sample: terrain: SampleTerrain around the camera: 9 tiles and 1 base mesh shown, the engine terrain drawing: "
      "false; the 1024 x 1024 atlas baked with grass: true",
      "Log: sample: combine: body and legs of 3 parts (face part 2 left out) merged into 8 vertices over 2 bones in 3 "
      "updates; skin on Walker(Clone) with root bone Hips and a 128 x 128 bake",
      "Log: sample: shapes: SampleFace and SampleSkeleton loaded; 1 slider set height (default 0.5) over 1 bone b_Spine, "
      "1 display part set; a skeleton of the scripts' own holds height and width",
      "Log: sample: pointers: a click on Overlay passed to Button beneath it (1 x 101); Trigger held: 1 long press (113), "
      "1 release (104), 0 click (114); Joystick reported 701 kinds 20 21 22, starting at (40",
      "Log: sample: events: drained ",
      "Log: sample: events: ET_SDK (750) of kind CallLua from SDK.CallLua",
      "Log: sample: log: lines go to stderr and to ",
      "Log: sample: quit: asking to quit",
      "Log: sample: GameAppEvent: OnWantsToQuit",
      "Log: sample: quit: first request refused; quitting with GameEntry.QuitApplication",
      "Log: sample: GameAppEvent: OnQuitting",
      "Log: sample: GameDestroy: after ",
  };
  ASSERT_NO_FATAL_FAILURE(ExpectSteps(out, road));
  EXPECT_NE(out.find("native lz4 packed 1024 bytes into"), std::string::npos) << out;
  EXPECT_NE(out.find("ET_LuaReload (901) for sample.greeting; version 1 -> 2: hello from the override file"),
            std::string::npos)
      << out;
  // The camera path posts a pose every frame; the last one, at the path's end, is its last node.
  EXPECT_TRUE(std::regex_search(out, std::regex("sample: cutscene: [0-9]+ camera poses, the last \\(4, 5, -10\\) put on "
                                                "MainCamera; its follow camera rests \\(CT_Normal\\)")))
      << out;
  // The configuration was downloaded at the first try (start-up does not go on without it).
  EXPECT_EQ(out.find("get server_config_url error"), std::string::npos) << out;
  EXPECT_NE(out.find("sample: assets: loaded Sample/Textures/Crate, Sample/Materials/Crate (with its shader and "
                     "texture), Sample/Prefabs/Crate; instantiated Crate(Clone)"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("sample: scene: SampleArena loaded additively; ArenaRoot/SpawnPoint at (2, 0, 3)"),
            std::string::npos)
      << out;
  // The arena's block (2 x 2 x 2 at the centre) turns the walk from (-4, 0, 0) to (4, 0, 0) aside: the
  // shortest route round the block grown by the agent's 0.3 is two tangents to its corner circles, two
  // arcs and the 2 along its side.
  std::smatch nav;
  ASSERT_TRUE(std::regex_search(out, nav, std::regex("sample: navmesh: built [0-9]+ bytes from Floor and NavBlock of "
                                                     "size \\(2, 2, 2\\); the path round the block has ([0-9]+) "
                                                     "points and is ([0-9.]+) long; the straight walk is blocked: true")))
      << out;
  EXPECT_GE(std::stoi(nav[1]), 3);
  {
    const double d = std::hypot(3.0, 1.0), r = 0.3;
    const double route = 2 * std::sqrt(d * d - r * r) + 2 * r * (std::atan2(1.0, 3.0) + std::asin(r / d)) + 2;
    EXPECT_NEAR(std::stod(nav[2]), route, 0.15) << out;
  }
  // The label's width: 26 glyphs of DejaVu Sans at 24 px, whose advances lie between 0.3 and 0.7 of the size.
  std::smatch text;
  ASSERT_TRUE(std::regex_search(out, text, std::regex("sample: text: .* measures ([0-9.]+) x"))) << out;
  EXPECT_GT(std::stod(text[1]), 26 * 24 * 0.3);
  EXPECT_LT(std::stod(text[1]), 26 * 24 * 0.7);
  // Every step ran: none was skipped or failed.
  EXPECT_EQ(out.find(": skipped ("), std::string::npos) << out;
  EXPECT_EQ(out.find(": failed: "), std::string::npos) << out;
  // The shutdown gives back nothing twice: the scene manager's templates went with the asset manager's clear.
  EXPECT_EQ(out.find("ReleaseAsset is not loaded"), std::string::npos) << out;
  // The last line is the summary.
  EXPECT_TRUE(std::regex_search(out, std::regex("gameclient: [0-9]+ frames, [0-9.]+ s simulated, [0-9.]+ s wall, "
                                                "0 script errors, [0-9]+ other error lines\n$")))
      << out;
  // The log file holds the game's lines too; the override file was removed again.
  // The screenshot's name carries the local time as 100 ns ticks since year 1 (18 digits these centuries).
  EXPECT_TRUE(std::regex_search(out, std::regex("sample: paint: .* went to shoot[0-9]{18}\\.png: written"))) << out;
  EXPECT_NE(ReadText(root / "data" / "gamelog.txt").find("sample: quit: first request refused"), std::string::npos);
  EXPECT_FALSE(fs::exists(root / "data" / "LuaScript" / "sample" / "greeting.lua"));

  // A second run on the same data folder (its catalogues written by the first) walks the road again.
  const Result again = RunClient(Args("--strict --frames 20000 --startup-timeout 600"));
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Log: sample: events: drained "), std::string::npos) << again.output;
  EXPECT_NE(again.output.find("Log: sample: GameDestroy: after "), std::string::npos) << again.output;
}

TEST_F(SampleGame, TakesThePatchTheServerOffersAndRestartsIntoTheNewVersion) {
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  const std::string base = OfferPatch(server.port());

  const Result r = RunClient(Args("--strict --frames 20000 --startup-timeout 600"));
  ASSERT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> road = {
      "Log: sample: data: running data version 1",
      "Log: sample: patch: data version 2 on " + base + ": ",
      " bytes still to come",
      "Log: _OnDownloadMinPatch update sExternalSet",
      "Log: sample: patch: switched to data version 2; restarting",
      "Log: GameEntry.Restart: 1",
      "Log: sample: GameInit: restart type 1",
      "Log: sample: data: running data version 2",
      "Log: sample: patch: up to date with the server's data version 2",
      "Log: sample: scene: SampleArena loaded additively",
      "Log: sample: scene objects: 902 (ET_SceneGoLoadedOk) for ArenaCrate",
      "Log: sample: quit: first request refused",
      "Log: sample: GameDestroy: after ",
  };
  ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
  EXPECT_TRUE(std::regex_search(r.output, std::regex("0 script errors, [0-9]+ other error lines\n$"))) << r.output;
  // The new version is the external set now: a second run starts in it and finds nothing to take.
  const Result again = RunClient(Args("--strict --frames 20000 --startup-timeout 600"));
  EXPECT_EQ(again.status, 0) << again.output;
  EXPECT_NE(again.output.find("Log: sample: data: running data version 2"), std::string::npos) << again.output;
  EXPECT_EQ(again.output.find("Log: sample: data: running data version 1"), std::string::npos) << again.output;
}

// A patch whose bundle was tampered with fails its MD5 check: the game reports the failed pass and goes on
// with the version it has, once, instead of restarting into the same patch again and again.
TEST_F(SampleGame, ATamperedPatchIsReportedAsAFailureAndTheGameGoesOnWithItsVersion) {
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  const std::string base = OfferPatch(server.port());
  // One byte of every bundle the patch serves flipped after the 32-byte prefix: same length, other MD5.
  int tampered = 0;
  for (const auto& e : fs::recursive_directory_iterator(root / "www" / "patch" / "data")) {
    if (!e.is_regular_file() || e.path().extension() != ".abd" || fs::file_size(e.path()) <= 40) continue;
    std::fstream f(e.path(), std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(40);
    const char c = static_cast<char>(f.get());
    f.seekp(40);
    f.put(static_cast<char>(c ^ 0x5A));
    ++tampered;
  }
  ASSERT_GT(tampered, 0);

  const Result r = RunClient(Args("--frames 400000 --startup-timeout 600"));
  EXPECT_EQ(r.status, 0) << r.output;
  const std::vector<std::string> road = {
      "Log: sample: data: running data version 1",
      "Log: sample: patch: data version 2 on " + base + ": ",
      "Error: sample: patch: failed: the pass to data version 2 did not complete; going on with data version 1",
      "Log: sample: entry functions: GameUpdate ",
      "Log: sample: quit: first request refused",
      "Log: sample: GameDestroy: after ",
  };
  ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
  EXPECT_EQ(r.output.find("switched to data version 2"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("GameEntry.Restart"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("running data version 2"), std::string::npos) << r.output;
}

TEST_F(SampleGame, StartUpWaitsForTheServerConfigurationAndGivesUpAfterTheTimeout) {
  PointAt(FreePort());  // nothing listens there
  const Result r = RunClient(Args("--strict --startup-timeout 2 --frames 1000"));
  EXPECT_EQ(r.status, 4) << r.output;
  EXPECT_NE(r.output.find("get server_config_url error: "), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("sample: GameInit"), std::string::npos) << r.output;
}

TEST_F(SampleGame, StrictTurnsAScriptErrorIntoStatus1) {
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  // An override file that breaks the road's first step.
  fs::create_directories(root / "data" / "LuaScript" / "sample");
  std::ofstream(root / "data" / "LuaScript" / "sample" / "version.lua")
      << "return { parse = function() error('broken on purpose') end }\n";
  const Result strict = RunClient(Args("--strict --frames 40"));
  EXPECT_EQ(strict.status, 1) << strict.output;
  EXPECT_NE(strict.output.find("broken on purpose"), std::string::npos) << strict.output;
  // (The road broke before the arena's button came: its --tap is named too.)
  EXPECT_TRUE(std::regex_search(strict.output, std::regex("[1-9][0-9]* script errors, [0-9]+ other error lines(, 1 command-line "
                                                          "requests not met)? \\(--strict: exit 1\\)\n$")))
      << strict.output;
  const Result lenient = RunClient(Args("--frames 40"));
  EXPECT_EQ(lenient.status, 0) << lenient.output;
}

TEST_F(SampleGame, HelpDocumentsStrictAndTheExitStatus) {
  const Result r = RunClient("--help");
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--strict", "--game-dir", "--data-dir", "--frames", "--seconds", "--fps", "--realtime",
                           "--startup-timeout", "Exit status"})
    EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
}

}  // namespace

namespace {

void FlipByte(const fs::path& p, size_t at, char mask) {
  std::string bytes = ReadText(p);
  ASSERT_LT(at, bytes.size()) << p;
  bytes[at] ^= mask;
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The file of `bundle` (its catalogue's MD5) in a catalogue folder.
fs::path BundleFileOf(const fs::path& catalogue, const std::string& bundle) {
  AssetBundles::AssetBundleSet set(catalogue.string() + "/", "Android");
  if (!set.ReadSet()) return {};
  return catalogue / AssetBundles::AssetBundleSet::GetFileRelativePath(set.GetMD5(bundle));
}

const char* const kClientRun = "--frames 400000 --startup-timeout 600";

}  // namespace

// After a good pass to data version 2, the data folder is damaged in one way. The next start runs the
// shipped set and says in one line which file stopped the data folder's set; the game's road runs, its
// patch step takes version 2 again and restarts into it.
void SampleGame::RunDamagedDataFolder(size_t only) {
  struct Case {
    const char* what;
    const char* file;  // relative to the data folder's set folder; none: the patched script pack's file
    const char* why;
    std::function<void(const fs::path& ext)> damage;
  };
  const std::string state = "_AssetBundleState.txt", set = "_AssetBundleSet.txt";
  const Case cases[] = {
      {"state emptied", "_AssetBundleState.txt", "does not list the file of sctexture_m.ast",
       [&](const fs::path& ext) { std::ofstream(ext / state, std::ios::trunc); }},
      {"state deleted", "_AssetBundleState.txt", "is missing, so it lists no file of sctexture_m.ast",
       [&](const fs::path& ext) { fs::remove(ext / state); }},
      {"state's first byte flipped", "_AssetBundleState.txt", "does not ",
       [&](const fs::path& ext) { FlipByte(ext / state, 0, 0x01); }},
      {"set emptied", "_AssetBundleSet.txt", "is empty",
       [&](const fs::path& ext) { std::ofstream(ext / set, std::ios::trunc); }},
      {"a bit of a script pack's name in the set flipped", "_AssetBundleSet.txt", "has MD5 ",
       [&](const fs::path& ext) {
         FlipByte(ext / set, ReadText(ext / set).find("sctexture_m.ast") + 10, 0x01);
       }},
      {"version 1's version file over version 2's set", "_AssetBundleSet.txt", "has MD5 ",
       [&](const fs::path& ext) {
         std::ofstream(ext / "_AssetBundleSetVersion.txt", std::ios::trunc)
             << "1\n"
             << std::string(32, '0') << "\nthen\n";
       }},
      {"a byte of the patched script pack flipped", nullptr, "is no readable bundle of sctexture_m.ast",
       [&](const fs::path& ext) { FlipByte(BundleFileOf(ext, "sctexture_m.ast"), 100, 0x20); }},
  };
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  OfferPatch(server.port());
  const fs::path ext = root / "data" / "Android";
  for (const Case& c : cases) {
    if (static_cast<size_t>(&c - cases) != only) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    const Result good = RunClient(Args(kClientRun));
    ASSERT_EQ(good.status, 0) << good.output;
    ASSERT_NE(good.output.find("Log: sample: data: running data version 2"), std::string::npos)
        << good.output;
    const std::string named =
        c.file ? (ext / c.file).string() : BundleFileOf(ext, "sctexture_m.ast").string();
    c.damage(ext);

    const Result r = RunClient(Args(kClientRun));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> road = {
        "Error: AssetBundleDataBase: the data folder's set cannot start: " + named + " " + c.why,
        "Log: sample: data: running data version 1",
        "Log: sample: patch: switched to data version 2; restarting",
        "Log: sample: data: running data version 2",
        "Log: sample: scene: SampleArena loaded additively",
        "Log: sample: quit: first request refused",
        "Log: sample: GameDestroy: after ",
    };
    ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
    EXPECT_EQ(r.output.find("cannot start", r.output.find("cannot start") + 1), std::string::npos)
        << "one line, at the first start only\n"
        << r.output;
    EXPECT_EQ(r.output.find("start-up failed"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Error: sample: "), std::string::npos) << "every step of the road runs\n"
                                                                   << r.output;
  }
}

// Catalogues of a version 2 that start-up could not run: a script pack of random bytes (its bundle
// sound), a script pack holding another pack's scripts, a preload's record at a script pack's file, a
// set file that does not read. The pass fails, the game goes on with version 1 and later starts run; once
// the server has a correct version 2 again, the next start takes it.
void SampleGame::RunRefusedSwitch(size_t only) {
  const fs::path patch = root / "www" / "patch";
  const fs::path good = root / "good_patch";
  fs::copy(patch, good, fs::copy_options::recursive);
  const std::string tool = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool ";
  // A bundle named sctexture_c.ast whose text asset sctexture_c holds `bytes`, served in the patch's folder
  // and listed there as `listed_as`; the version file rewritten to match.
  auto serve = [&](const std::string& bytes, const std::string& listed_as) {
    const fs::path src = root / "hostile_src", built = root / "hostile_built";
    fs::remove_all(src);
    fs::remove_all(built);
    fs::create_directories(src);
    std::ofstream(src / "c.bytes", std::ios::binary) << bytes;
    std::ofstream(src / "bundles.json")
        << R"({"manifestBundle": "Hostile", "bundles": [{"name": "sctexture_c.ast", )"
        << R"("assets": [{"file": "c.bytes", "type": "TextAsset", "name": "sctexture_c"}]}]})";
    const Result b = test_support::RunCommand(tool + "build " + src.string() + " " + built.string());
    ASSERT_EQ(b.status, 0) << b.output;
    const std::string bundle = ReadText(built / "sctexture_c.ast");
    ASSERT_FALSE(bundle.empty());
    const std::string md5 = AssetBundles::AssetBundleSet::MD5Text(bundle);
    const fs::path file = patch / AssetBundles::AssetBundleSet::GetFileRelativePath(md5);
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << std::string(32, '\0') << bundle;
    AssetBundles::AssetBundleSet set(patch.string() + "/", "Android");
    ASSERT_TRUE(set.ReadSet() && set.ReadVersion());
    set.Add(listed_as, md5, static_cast<int32_t>(bundle.size()), 0);
    set.WriteSet();
    set.GenerateVersion(set.svn_version_, set.time_);
    set.WriteVersion();
  };
  std::string noise(20000, '\0');
  unsigned x = 2026;
  for (char& ch : noise) ch = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  const Result packs = test_support::RunCommand(tool + "scripts " + FRAMEWORK_SOURCE_DIR +
                                                "/examples/sample_game/scripts " + (root / "packs").string());
  ASSERT_EQ(packs.status, 0) << packs.output;
  const std::string other_pack = ReadText(root / "packs" / "sctexture_d.bytes");
  ASSERT_FALSE(other_pack.empty());
  struct Case {
    const char* what;
    const char* why;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a script pack of random bytes", "holds script pack sctexture_c that does not read: record 0",
       [&] { serve(noise, "sctexture_c.ast"); }},
      {"a script pack holding another pack's scripts", "that sctexture_d.ast gives too",
       [&] { serve(other_pack, "sctexture_c.ast"); }},
      {"a preload's record at a script pack's file", "is the bundle sctexture_c.ast, not shader.ui.abd",
       [&] { serve(noise, "shader.ui.abd"); }},
      {"a set file with an MD5 of 31 digits", "is not the list its version 2 names",
       [&] {
         std::string bytes = ReadText(patch / "_AssetBundleSet.txt");
         const size_t md5 = bytes.find('\x20', bytes.find("sctexture_m.ast"));  // its MD5's length byte
         bytes[md5] = '\x1f';
         std::ofstream(patch / "_AssetBundleSet.txt", std::ios::binary | std::ios::trunc) << bytes;
       }},
  };
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  OfferPatch(server.port());
  for (const Case& c : cases) {
    if (static_cast<size_t>(&c - cases) != only) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    fs::remove_all(patch);
    fs::copy(good, patch, fs::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(c.make());

    for (int run = 0; run < 2; ++run) {  // the refused version leaves nothing that stops a later start
      const Result r = RunClient(Args(kClientRun));
      EXPECT_EQ(r.status, 0) << r.output;
      const std::vector<std::string> road = {
          "Log: sample: data: running data version 1",
          c.why,
          "Error: sample: patch: failed: the pass to data version 2 did not complete; going on with data "
          "version 1",
          "Log: sample: quit: first request refused",
          "Log: sample: GameDestroy: after ",
      };
      ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
      EXPECT_EQ(r.output.find("update sExternalSet"), std::string::npos) << r.output;
      EXPECT_EQ(r.output.find("cannot start:"), std::string::npos) << r.output;
      // The refused switch changed nothing the road uses: the patch step's failure is its only error.
      EXPECT_EQ(r.output.find("Error: sample: "), r.output.rfind("Error: sample: ")) << r.output;
    }

    fs::remove_all(patch);
    fs::copy(good, patch, fs::copy_options::recursive);
    const Result mended = RunClient(Args(kClientRun));
    EXPECT_EQ(mended.status, 0) << mended.output;
    ASSERT_NO_FATAL_FAILURE(ExpectSteps(
        mended.output, {"Log: sample: data: running data version 1",
                        "Log: sample: patch: switched to data version 2; restarting",
                        "Log: sample: data: running data version 2", "Log: sample: GameDestroy: after "}));
  }
}

// Versions 2 that read but do not run, one per test: the packs of one changed folder, a main script that
// raises, a GameInit that raises, a GameUpdate that raises in its second frame (each switched to, then
// given up when its first start fails),
// a set without the start-up preload shader.ui.abd and a version below the shipped one (each refused). The
// second start at the latest runs the last version that ran (here the shipped set) and its road to the end,
// the same version is not taken again, and a later good version installs and is kept.
void SampleGame::RunUnrunnableVersion(size_t only) {
  const fs::path patch = root / "www" / "patch";
  const fs::path good = root / "good_patch";
  fs::copy(patch, good, fs::copy_options::recursive);
  const std::string tool = std::string(FRAMEWORK_BINARY_DIR) + "/apps/bundletool/bundletool ";
  const std::string shipset_args =
      " --time \"2026-01-01 00:00:00\" --priority sctexture_=0 --priority shader.=0 --default-priority 10";
  const fs::path game_scripts = fs::path(FRAMEWORK_SOURCE_DIR) / "examples/sample_game/scripts";
  const fs::path patch_scripts = fs::path(FRAMEWORK_SOURCE_DIR) / "examples/sample_game/patch/scripts";
  // Data version 2 from `scripts` (a scripts folder of five packs), served in the patch folder.
  auto serve_scripts = [&](const fs::path& scripts) {
    const fs::path stage = root / "stage", built = root / "built";
    fs::remove_all(stage);
    fs::remove_all(built);
    fs::copy(fs::path(FRAMEWORK_BINARY_DIR) / "examples/sample_game_work/stage2", stage,
             fs::copy_options::recursive);
    fs::remove_all(stage / "scripts");
    for (const auto& [command, what] :
         {std::pair{tool + "scripts " + scripts.string() + " " + (stage / "scripts").string(), "scripts"},
          std::pair{tool + "build " + stage.string() + " " + built.string(), "build"}}) {
      const Result r = test_support::RunCommand(command);
      ASSERT_EQ(r.status, 0) << what << "\n" << r.output;
    }
    fs::remove_all(patch);
    const Result r = test_support::RunCommand(tool + "shipset " + built.string() + " " + patch.string() +
                                              " --version 2" + shipset_args);
    ASSERT_EQ(r.status, 0) << r.output;
  };
  // The sample's scripts with the patch's laid over them and GameEntry.lua changed by `edit`.
  auto scripts_with = [&](const std::function<std::string(std::string)>& edit) {
    const fs::path scripts = root / "scripts";
    fs::remove_all(scripts);
    fs::copy(game_scripts, scripts, fs::copy_options::recursive);
    fs::copy(patch_scripts, scripts, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    const fs::path entry = scripts / "sctexture_s" / "GameEntry.lua";
    const std::string text = edit(ReadText(entry));
    std::ofstream(entry, std::ios::trunc) << text;
    return scripts;
  };
  // The good patch with its catalogue changed by `edit`, the version file made to match.
  auto serve_good_with = [&](const std::function<void(AssetBundles::AssetBundleSet&)>& edit) {
    fs::remove_all(patch);
    fs::copy(good, patch, fs::copy_options::recursive);
    AssetBundles::AssetBundleSet set(patch.string() + "/", "Android");
    ASSERT_TRUE(set.ReadSet() && set.ReadVersion());
    edit(set);
    set.WriteSet();
    set.GenerateVersion(set.svn_version_, set.time_);
    set.WriteVersion();
  };
  struct Case {
    const char* what;
    std::function<void()> make;
    bool switched;    // taken on trial at the first start (else refused there)
    const char* why;  // what the first start's failure or refusal says
    bool sigterm_in_init = false;  // a good version: SIGTERM comes while its first GameInit runs
  };
  const Case cases[] = {
      {"the packs of one changed folder",
       [&] {
         const fs::path scripts = root / "one_folder";
         fs::remove_all(scripts);
         fs::create_directories(scripts / "sctexture_m" / "sample");
         fs::copy(patch_scripts / "sctexture_m" / "sample" / "config.lua",
                  scripts / "sctexture_m" / "sample");
         serve_scripts(scripts);
       },
       true, "the main script GameEntry did not run"},
      {"a main script that raises",
       [&] {
         serve_scripts(scripts_with([](std::string t) { return "error('a broken main script')\n" + t; }));
       },
       true, "the main script GameEntry did not run"},
      {"a GameInit that raises",
       [&] {
         serve_scripts(scripts_with([](std::string t) {
           return std::regex_replace(t, std::regex("function GameInit\\(\\)\n"),
                                     "function GameInit()\n  error('a broken GameInit')\n");
         }));
       },
       true, "GameInit raised: "},
      {"a set without the start-up preload shader.ui.abd",
       [&] { serve_good_with([](AssetBundles::AssetBundleSet& s) { s.list_.Remove("shader.ui.abd"); }); },
       false, "lists no shader.ui.abd, which the shipped set starts with"},
      {"a version below the shipped one",
       [&] { serve_good_with([](AssetBundles::AssetBundleSet& s) { s.svn_version_ = 0; }); }, false,
       "the download set's data version 0 is below the shipped data version 1"},
      {"a GameUpdate that raises in its second frame (and runs on)",
       [&] {
         serve_scripts(scripts_with([](std::string t) {
           return std::regex_replace(t, std::regex("function GameUpdate\\(dt, unscaled_dt\\)\n"),
                                     "function GameUpdate(dt, unscaled_dt)\n  update_frames = (update_frames or 0) + 1\n"
                                     "  if update_frames == 2 then error('a broken GameUpdate') end\n");
         }));
       },
       true, "GameUpdate raised: "},
      // Restarts twice on trial within the first client run, then runs the shipped set's road there.
      {"a GameInit that calls Restart",
       [&] {
         serve_scripts(scripts_with([](std::string t) {
           return std::regex_replace(t, std::regex("function GameInit\\(\\)\n"),
                                     "function GameInit()\n  GameEntry.Restart(5)\n");
         }));
       },
       false, "is given up: 2 starts on it ended before they had run; the shipped set"},
      // A good version whose GameInit takes 8 s: SIGTERM 3 s into its first one is a stop, not its failure.
      {"SIGTERM during the trial's GameInit",
       [&] {
         serve_scripts(scripts_with([](std::string t) {
           return std::regex_replace(t, std::regex("function GameInit\\(\\)\n"),
                                     "function GameInit()\n  local t0 = NativeAppUtils.GetTimeStamp()\n"
                                     "  while NativeAppUtils.GetTimeStamp() - t0 < 8 do end\n");
         }));
       },
       true, "", true},
  };
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  OfferPatch(server.port());
  const std::string failed = " did not complete; going on with data version 1";
  for (const Case& c : cases) {
    if (static_cast<size_t>(&c - cases) != only) continue;
    SCOPED_TRACE(c.what);
    fs::remove_all(root / "data");
    ASSERT_NO_FATAL_FAILURE(c.make());
    if (c.sigterm_in_init) {
      const Result stopped = RunClientUntil(Args(kClientRun), "is on trial, start 1 of 2", 3);
      const std::string& first = stopped.output;
      EXPECT_EQ(stopped.status, 143) << first;
      EXPECT_NE(first.find("is on trial, start 1 of 2"), std::string::npos) << first;
      EXPECT_EQ(first.find("on trial did not run"), std::string::npos) << first;
      const Result second = RunClient(Args(kClientRun));
      EXPECT_EQ(second.status, 0) << second.output;
      ASSERT_NO_FATAL_FAILURE(ExpectSteps(second.output, {") is on trial, start 2 of 2",
                                                          "Log: sample: data: running data version 2",
                                                          ") has run and is kept",
                                                          "Log: sample: GameDestroy: after "}));
      EXPECT_EQ(second.output.find("is given up"), std::string::npos) << second.output;
      continue;
    }

    // A version whose start failed would run on to the frame limit: stopped once its failure is said.
    const Result first =
        c.switched ? RunClientUntil(Args(kClientRun), "on trial did not run: ", 1) : RunClient(Args(kClientRun));
    EXPECT_EQ(first.status, c.switched ? 143 : 0) << first.output;
    if (c.switched) {
      ASSERT_NO_FATAL_FAILURE(
          ExpectSteps(first.output, {"Log: sample: data: running data version 1",
                                     "Log: sample: patch: switched to data version 2; restarting",
                                     "Log: GameEntry.Restart: 1", ") on trial did not run: ", c.why}));
    } else {
      ASSERT_NO_FATAL_FAILURE(ExpectSteps(first.output, {"Log: sample: data: running data version 1", c.why,
                                                         failed, "Log: sample: GameDestroy: after "}));
      // Said once (the sample echoes each error line it hears of as "OnLogError ...").
      const std::regex said("\nError: [^\n]*" + std::string(c.why));
      EXPECT_EQ(std::distance(std::sregex_iterator(first.output.begin(), first.output.end(), said),
                              std::sregex_iterator()),
                1)
          << first.output;
    }
    // The second start runs the shipped set's road to its end and does not take the same version again
    // (a refused version was never taken: its first start showed that already).
    if (c.switched) {
      const Result second = RunClient(Args(kClientRun));
      EXPECT_EQ(second.status, 0) << second.output;
      std::vector<std::string> road = {"Log: sample: data: running data version 1", failed,
                                       "Log: sample: scene: SampleArena loaded additively",
                                       "Log: sample: GameDestroy: after "};
      if (c.switched) {
        road.insert(road.begin(), {"Error: AssetBundleDataBase: data version 2 (set MD5 ", ") is given up: ",
                                   c.why, "; the shipped set (data version 1) is used instead"});
        road.insert(road.begin() + 5, ") was given up, the version in use stays: ");
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSteps(second.output, road));
      EXPECT_EQ(second.output.find("switched to data version"), std::string::npos) << second.output;
      EXPECT_EQ(second.output.find("start-up failed"), std::string::npos) << second.output;
    }

    // A later good version installs and, having run, is kept.
    serve_good_with([](AssetBundles::AssetBundleSet& s) { s.svn_version_ = 3; });
    const Result later = RunClient(Args(kClientRun));
    EXPECT_EQ(later.status, 0) << later.output;
    ASSERT_NO_FATAL_FAILURE(ExpectSteps(
        later.output, {"Log: sample: data: running data version 1",
                       "Log: sample: patch: switched to data version 3; restarting",
                       ") has run and is kept", "Log: sample: GameDestroy: after "}));
  }
}

// Each case of the three tables above is a test of its own, so that none runs long.
TEST_F(SampleGame, ADamagedDataFolderStateEmptied) { RunDamagedDataFolder(0); }
TEST_F(SampleGame, ADamagedDataFolderStateDeleted) { RunDamagedDataFolder(1); }
TEST_F(SampleGame, ADamagedDataFolderStatesFirstByteFlipped) { RunDamagedDataFolder(2); }
TEST_F(SampleGame, ADamagedDataFolderSetEmptied) { RunDamagedDataFolder(3); }
TEST_F(SampleGame, ADamagedDataFolderABitOfAScriptPacksNameInTheSetFlipped) { RunDamagedDataFolder(4); }
TEST_F(SampleGame, ADamagedDataFolderVersion1sVersionFileOverVersion2sSet) { RunDamagedDataFolder(5); }
TEST_F(SampleGame, ADamagedDataFolderAByteOfThePatchedScriptPackFlipped) { RunDamagedDataFolder(6); }
TEST_F(SampleGame, TheSwitchRefusesAScriptPackOfRandomBytes) { RunRefusedSwitch(0); }
TEST_F(SampleGame, TheSwitchRefusesAScriptPackHoldingAnotherPacksScripts) { RunRefusedSwitch(1); }
TEST_F(SampleGame, TheSwitchRefusesAPreloadsRecordAtAScriptPacksFile) { RunRefusedSwitch(2); }
TEST_F(SampleGame, TheSwitchRefusesASetFileWithAnMD5Of31Digits) { RunRefusedSwitch(3); }
TEST_F(SampleGame, AVersionThatDoesNotRunThePacksOfOneChangedFolder) { RunUnrunnableVersion(0); }
TEST_F(SampleGame, AVersionThatDoesNotRunAMainScriptThatRaises) { RunUnrunnableVersion(1); }
TEST_F(SampleGame, AVersionThatDoesNotRunAGameInitThatRaises) { RunUnrunnableVersion(2); }
TEST_F(SampleGame, AVersionThatDoesNotRunASetWithoutTheStartUpPreload) { RunUnrunnableVersion(3); }
TEST_F(SampleGame, AVersionThatDoesNotRunAVersionBelowTheShippedOne) { RunUnrunnableVersion(4); }
TEST_F(SampleGame, AVersionThatDoesNotRunAGameUpdateThatRaisesInItsSecondFrame) { RunUnrunnableVersion(5); }
TEST_F(SampleGame, AVersionThatDoesNotRunAGameInitThatCallsRestart) { RunUnrunnableVersion(6); }
TEST_F(SampleGame, AStopSignalDuringTheTrialsGameInitGivesNoVersionUp) { RunUnrunnableVersion(7); }

namespace {

// The client's command line run as another user (nobody), who may read the game but write nothing of root's.
std::string AsNobody(const std::string& command) {
  return "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
}

// Every file below `dir` with its size and modification time.
std::string Snapshot(const fs::path& dir) {
  return test_support::RunCommand("find " + dir.string() + " -printf '%p %s %T@\\n' | sort").output;
}

}  // namespace

// Start-up needs no write: a first start, and a start on a data folder whose patched set cannot start
// (its state emptied), in a data folder the client may not write run the shipped set's road to its end, say
// in one line what could not be written, and leave the folder as it was.
TEST_F(SampleGame, TheShippedSetRunsInADataFolderTheClientCannotWrite) {
  if (::getuid() != 0) GTEST_SKIP() << "running the client as another user needs root";
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  const fs::path data = root / "data";
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;  // an earlier line the start says, or none
  };
  const Case cases[] = {
      {"a first start", [&] { fs::create_directories(data); }, nullptr},
      {"a patched set whose state was emptied", [&] { PatchThenEmptyTheState(server.port()); },
       "Error: AssetBundleDataBase: the data folder's set cannot start: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(data);
    ASSERT_NO_FATAL_FAILURE(c.make());
    const std::string before = Snapshot(data);
    // A start and the first steps of the road are enough: the rest of the road is the game's.
    const std::string cut = "--frames 1500 --startup-timeout 600";
    const Result r = test_support::RunCommand(AsNobody(std::string(GAMECLIENT_PATH) + " " + Args(cut)));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> road = {"Error: AssetBundleDataBase: start-up could not write the data folder (",
                                     "Log: sample: GameInit: ", "Log: sample: data: running data version 1"};
    if (c.said) road.insert(road.begin(), c.said);
    ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
    EXPECT_EQ(r.output.find("start-up failed"), std::string::npos) << r.output;
    EXPECT_EQ(Snapshot(data), before);
    // Where it may write, the next start writes what it could not.
    const Result again = RunClient(Args(cut));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("could not write the data folder"), std::string::npos) << again.output;
    EXPECT_TRUE(fs::exists(data / "Android" / "_AssetBundleSetVersion.txt"));
  }
}

// Start-up needs no space: on a data folder that is a full small file system, a first start and a start
// whose patched set cannot start (its state emptied) run the shipped set's road, saying in one line what
// could not be written; once there is room, the next start writes it.
TEST_F(SampleGame, TheShippedSetRunsOnAFullDisk) {
  const fs::path data = root / "data";
  fs::create_directories(data);
  const Result mount = test_support::RunCommand("mount -t tmpfs -o size=4m tmpfs " + data.string() + " 2>&1");
  if (mount.status != 0) GTEST_SKIP() << "a small file system cannot be mounted here: " << mount.output;
  struct Unmount {
    fs::path dir;
    ~Unmount() { test_support::RunCommand("umount " + dir.string()); }
  } unmount{data};
  Nginx server(root / "nginx", root / "www");
  ASSERT_NE(server.port(), 0);
  PointAt(server.port());
  struct Case {
    const char* what;
    std::function<void()> make;
    const char* said;
  };
  const Case cases[] = {
      {"a first start", [] {}, nullptr},
      {"a patched set whose state was emptied", [&] { PatchThenEmptyTheState(server.port()); },
       "Error: AssetBundleDataBase: the data folder's set cannot start: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::RunCommand("rm -rf " + data.string() + "/*");
    ASSERT_NO_FATAL_FAILURE(c.make());
    test_support::RunCommand("dd if=/dev/zero of=" + (data / "filler").string() + " bs=4k 2>/dev/null; sync");
    ASSERT_NE(test_support::RunCommand("echo x > " + (data / "probe").string() + " 2>&1").status, 0)
        << "the disk is full";
    // The road's own writes (its screenshot) fail on a full disk: the run is cut after its start.
    const Result r = RunClient(Args("--frames 1500 --startup-timeout 600"));
    EXPECT_EQ(r.status, 0) << r.output;
    // (Dropping the bad file of the patched set leaves room for the catalogue's copies.)
    std::vector<std::string> road = {"Error: AssetBundleDataBase: start-up could not write the data folder (",
                                     "No space left on device",
                                     "Log: sample: GameInit: ", "Log: sample: data: running data version 1"};
    if (c.said) road = {c.said, "Log: sample: GameInit: ", "Log: sample: data: running data version 1"};
    ASSERT_NO_FATAL_FAILURE(ExpectSteps(r.output, road));
    EXPECT_EQ(r.output.find("start-up failed"), std::string::npos) << r.output;
    fs::remove(data / "filler");
    const Result again = RunClient(Args("--frames 1500 --startup-timeout 600"));
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("could not write the data folder"), std::string::npos) << again.output;
    EXPECT_TRUE(fs::exists(data / "Android" / "_AssetBundleSetVersion.txt"));
  }
}
