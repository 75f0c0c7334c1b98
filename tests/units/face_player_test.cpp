// The face player on faces made here: the sheet cell mapping, frame stepping, layers and part masks,
// the default frame of static targets, drawing by pixel (in place, upright, mirrored), the eye matrix,
// the sRGB switch and the 2D-texture targets; and the face asset's order, copies and source form.
#include "units/face_player.h"

#include <gtest/gtest.h>

#include <cmath>

#include <memory>
#include <string>
#include <vector>

#include "apps/registration/registration.h"
#include "engine/core/frame_loop.h"
#include "engine/render/graphics.h"
#include "engine/render/shader.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/units/unit_data_support.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using namespace GameUnit::Face;

// A sheet of 4 x 4 cells of 4 x 4 pixels whose texel (px, py) has the colour (px / 16, py / 16, 0, 1):
// whatever is drawn names the texel it came from.
std::shared_ptr<engine::Texture2D> CodedSheet() {
  // Point filtering keeps every drawn pixel at the colour of one texel. With blending, a colour
  // between two texels could not be traced back to either of them.
  auto t = std::make_shared<engine::Texture2D>(16, 16);
  t->SetFilterMode(engine::FilterMode::Point);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) t->SetPixel(x, y, Color(float(x) / 16, float(y) / 16, 0, 1));
  return t;
}

// The position is counted in cells, not texels: Cell(2, 1) starts at texel (8, 4) of the coded
// sheet. Fields not set here keep their defaults.
FaceSprite Cell(int x, int y, bool mirror = false) {
  FaceSprite s;
  s.x = x;
  s.y = y;
  s.mirror = mirror;
  return s;
}

// Sprites go with parts by index: sprite i is what part i shows. A frame therefore needs a sprite
// for each part of its face, even for parts that a filter will leave out.
FaceFrame Frame(std::vector<FaceSprite> sprites, float duration = 0.1f) {
  FaceFrame f;
  f.sprites = std::move(sprites);
  f.duration = duration;
  return f;
}

std::shared_ptr<FaceAnim> Anim(std::string name, bool loop, std::vector<FaceFrame> frames) {
  auto a = std::make_shared<FaceAnim>();
  a->name = std::move(name);
  a->is_loop = loop;
  a->frames = std::move(frames);
  // The total length is stored beside the frames, so a test that changes a frame's duration
  // afterwards must change this sum too.
  for (const auto& f : a->frames) a->duration += f.duration;
  return a;
}

// Parts "brow", "eye", "mouth" (top-level, one sheet each), with one config material each.
struct FaceWorld {
  // Members are built in this order and destroyed in reverse, so the loop and the log capture
  // exist before the shader and the player, and outlast them.
  engine::FrameLoop loop;
  engine::testing::LogCapture logs;
  std::shared_ptr<engine::Shader> shader = engine::Shader::Create("Game/Unit/NewFace");
  std::shared_ptr<FaceAsset> face = std::make_shared<FaceAsset>();
  std::vector<std::shared_ptr<engine::Material>> mats;
  FacePlayer player;

  // The constructor fills in the parts and nothing else. A test adds its animations and adjusts
  // part types, rectangles and parents before it calls Start().
  explicit FaceWorld(std::vector<std::string> names = {"brow", "eye", "mouth"}) {
    face->SetName("TestFace");
    for (const auto& n : names) {
      FacePart p;
      p.name = n;
      p.mats.push_back(FacePartMat{});
      face->parts.push_back(p);
    }
  }
  // Gives the player the face, then one config for each part, in part order. Each part gets a
  // material of its own, so mats[i] shows what was set for part i without traces of the others.
  void Start() {
    player.SetFaceAsset(face);
    for (size_t i = 0; i < face->parts.size(); ++i) {
      auto m = std::make_shared<engine::Material>(shader);
      m->SetMainTexture(CodedSheet());
      mats.push_back(m);
      FaceConfig c;
      c.mats = {m};
      player.configs().push_back(c);
    }
  }
  // The cell each part shows in the composed frame, as "x,y" texts.
  std::vector<std::string> Cells() const {
    // Reads the composed frame, which is the result of all layers together, while anim_states()
    // tells what each layer plays by itself.
    std::vector<std::string> out;
    for (const auto& s : player.frame()->sprites)
      out.push_back(std::to_string(s.x) + "," + std::to_string(s.y));
    return out;
  }
};

// A sheet 4 cells wide gives a scale of 1 / 4, and cell (2, 1) an offset of (2 / 4, 1 / 4).
// Mirrored, the scale's x is negative and the offset moves to the cell's right edge, 3 / 4, so x
// runs from 0.75 down to 0.5 over the same cell.
TEST(FacePlayer, MapsASpriteToItsSheetCellAndMirrorsIt) {
  struct Case {
    bool mirror;
    Vector2 scale, offset;
  };
  for (const Case& c :
       {Case{false, {0.25f, 0.25f}, {0.5f, 0.25f}}, Case{true, {-0.25f, 0.25f}, {0.75f, 0.25f}}}) {
    FaceWorld w({"brow"});
    w.face->anims.push_back(Anim("idle", true, {Frame({Cell(2, 1, c.mirror)})}));
    w.Start();
    w.player.CreateRT("main", 16, false);
    // No update follows: starting an animation composes and draws at once, and the material can be
    // read straight after.
    w.player.PlayAnim("idle", 1, 0, 0);
    EXPECT_EQ(w.mats[0]->GetTextureScale("_MainTex"), c.scale) << c.mirror;
    EXPECT_EQ(w.mats[0]->GetTextureOffset("_MainTex"), c.offset) << c.mirror;
  }
}

TEST(FacePlayer, DrawsTheCellInPlaceUprightAndMirroredOnRequest) {
  for (bool mirror : {false, true}) {
    FaceWorld w({"brow"});
    w.face->anims.push_back(Anim("idle", true, {Frame({Cell(2, 1, mirror)})}));
    w.Start();
    w.player.CreateRT("main", 64, false);
    w.player.PlayAnim("idle", 1, 0, 0);
    const auto rt = w.player.GetRenderTarget("main")->rt;
    // The part fills the face square, so target pixel (X, Y) shows cell (2, 1) at (X / 64, Y / 64): texel
    // column 8 + X / 16 (mirrored: 11 - X / 16) and row 4 + Y / 16, the sheet's top at the target's top.
    for (int Y : {1, 20, 40, 62})
      for (int X : {1, 20, 40, 62}) {
        // The sample points 1, 20, 40 and 62 divide by 16 to 0, 1, 2 and 3, so each texel of the
        // cell is hit once in both directions. For X = 20 the column is 9, or 10 when mirrored;
        // for Y = 40 the row is 6.
        const int px = mirror ? 11 - X / 16 : 8 + X / 16, py = 4 + Y / 16;
        const Color got = rt->GetPixel(X, Y);
        // The tolerance leaves room for rounding to 8 bits (half a step is about 0.002) but is far
        // below the 1 / 16 between neighbouring texels, so a wrong texel cannot pass.
        EXPECT_NEAR(got.r, px / 16.0f, 0.003f) << "mirror " << mirror << " at " << X << "," << Y;
        EXPECT_NEAR(got.g, py / 16.0f, 0.003f) << "mirror " << mirror << " at " << X << "," << Y;
      }
  }
}

TEST(FacePlayer, AFrameStepsOnlyWhenItsTimeIsStrictlyPassed) {
  FaceWorld w({"brow"});
  w.face->anims.push_back(
      Anim("idle", true, {Frame({Cell(0, 0)}), Frame({Cell(1, 0)}), Frame({Cell(2, 0)})}));
  w.Start();
  w.player.PlayAnim("idle", 1, 0, 0);
  // The time now equals the frame's duration, which is not yet past it. The next 0.01 s makes the
  // difference.
  w.player.UpdateAnims(0.1f);
  EXPECT_EQ(w.player.anim_states()[0].frame_index, 0);
  w.player.UpdateAnims(0.01f);
  EXPECT_EQ(w.player.anim_states()[0].frame_index, 1);
  EXPECT_EQ(w.Cells()[0], "1,0");
  // A start time past the first two frames: the third, 0.05 s into it.
  w.player.PlayAnim("idle", 1, 0.25f, 0);
  EXPECT_EQ(w.player.anim_states()[0].frame_index, 2);
  EXPECT_NEAR(w.player.anim_states()[0].time, 0.05f, 1e-6f);
  EXPECT_EQ(w.Cells()[0], "2,0");
  // 0.05 + 0.1 = 0.15 s is past the last frame's 0.1 s, so the index goes from 2 back to 0.
  w.player.UpdateAnims(0.1f);
  EXPECT_EQ(w.player.anim_states()[0].frame_index, 0) << "a looping animation wraps";
}

// Taking off one frame length after another would not end for 2^24 s: floats just below it are 1
// apart, so subtracting 0.25 rounds back to the same number. The time has to be reduced by the
// loop's length instead.
TEST(FacePlayer, ALongOrHugeTimeTakesTheLoopsLengthModuloAndANonFiniteStepIsRefused) {
  // Frames of 0.25, 0.5 and 0.25 s: a turn of the loop is 1 s, exact in binary.
  struct Case {
    const char* what;
    bool loop;
    float speed, start, step;
    int frame;  // by hand: the time modulo 1 s placed in the frames (0.25 | 0.5 | 0.25)
    bool playing;
  } cases[] = {
      {"2^22 + 0.5 s: 0.5 s into the turn", true, 1, 4194304.5f, 0, 1, true},
      {"2^24 s, where a frame's length no longer changes the time: the turn's start", true, 1, 16777216.0f, 0, 0, true},
      {"0.25 s into the second frame, then a step of 1e10 s: whole turns", true, 1, 0.5f, 1e10f, 1, true},
      {"speed x step past a float (1e40 s): whole turns in double", true, 1e20f, 0.5f, 1e20f, 1, true},
      {"one-shot: runs past its end to the last frame", false, 1e20f, 0, 1e20f, 2, false},
  };
  // In the 1e40 s case the state is already 0.25 s into its second frame. Added to 1e40, that
  // quarter second would vanish even in double, so frame 1 comes out when the step is reduced to
  // its remainder first. The product 1e20 x 1e20 is also beyond a float's largest value, about
  // 3.4e38.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaceWorld w({"brow"});
    w.face->anims.push_back(Anim("idle", c.loop, {Frame({Cell(0, 0)}, 0.25f), Frame({Cell(1, 0)}, 0.5f),
                                                   Frame({Cell(2, 0)}, 0.25f)}));
    w.Start();
    w.player.PlayAnim("idle", c.speed, c.start, 0);
    // The first two cases pass a step of 0, so they test the start time given to PlayAnim alone.
    w.player.UpdateAnims(c.step);
    EXPECT_EQ(w.player.anim_states()[0].frame_index, c.frame);
    EXPECT_EQ(w.player.anim_states()[0].is_playing, c.playing);
  }
  FaceWorld w({"brow"});
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(0, 0)}, 0.25f), Frame({Cell(1, 0)}, 0.5f)}));
  w.Start();
  // 0.3 s is 0.05 s into the second frame. Both numbers are away from their defaults, so a refused
  // step that still reset the state would show.
  w.player.PlayAnim("idle", 1, 0.3f, 0);
  // The values run on one player in turn. A single NaN let into the time would stay there and
  // spoil the checks that follow.
  for (const float bad : {INFINITY, -INFINITY, std::nanf("")}) {
    w.player.UpdateAnims(bad);
    EXPECT_EQ(w.player.anim_states()[0].frame_index, 1);
    EXPECT_FLOAT_EQ(w.player.anim_states()[0].time, 0.05f);
  }
  EXPECT_TRUE(w.logs.Contains("FacePlayer.UpdateAnims: the time step is not a finite number; refused"));
  w.player.PlayAnim("idle", std::nanf(""), 0, 0);  // refused: the state plays on as it was
  EXPECT_FLOAT_EQ(w.player.anim_states()[0].speed, 1.0f);
  EXPECT_FLOAT_EQ(w.player.anim_states()[0].time, 0.05f);
}

TEST(FacePlayer, ANonLoopingLayerStopsOnItsLastFrameWhileTheOthersGoOn) {
  FaceWorld w({"brow", "eye"});
  // Each frame has a sprite for both parts although each animation is filtered to one of them,
  // because sprites are found by part index.
  w.face->anims.push_back(
      Anim("blink", false, {Frame({Cell(0, 0), Cell(0, 0)}), Frame({Cell(1, 1), Cell(1, 1)})}));
  w.face->anims.push_back(
      Anim("look", true, {Frame({Cell(3, 0), Cell(3, 0)}), Frame({Cell(3, 1), Cell(3, 1)})}));
  w.Start();
  w.player.PlayAnim("blink", 1, 0, 0, std::vector<std::string>{"brow"});
  w.player.PlayAnim("look", 1, 0, 1, std::vector<std::string>{"eye"});
  // Both animations last 0.2 s. The loop takes 0.35 s as 0.15 s, which is 0.05 s into its second
  // frame.
  w.player.UpdateAnims(0.35f);  // blink runs past its end; look steps to its second frame
  const auto& states = w.player.anim_states();
  EXPECT_FALSE(states[0].is_playing);
  EXPECT_EQ(states[0].frame_index, 1) << "the last frame stays";
  EXPECT_TRUE(states[1].is_playing);
  EXPECT_EQ(states[1].frame_index, 1);
  EXPECT_EQ(w.Cells(), (std::vector<std::string>{"1,1", "3,1"})) << "composed in the same update";
  // The eye's frame is now at 0.05 + 0.1 = 0.15 s, past its 0.1 s, and wraps. The stopped layer
  // still supplies the brow's cell.
  w.player.UpdateAnims(0.1f);
  EXPECT_EQ(w.Cells(), (std::vector<std::string>{"1,1", "3,0"}));
}

TEST(FacePlayer, AHigherLayerCoversOnlyTheFilteredParts) {
  FaceWorld w;
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(0, 0), Cell(0, 1), Cell(0, 2)})}));
  w.face->anims.push_back(Anim("talk", true, {Frame({Cell(3, 3), Cell(3, 3), Cell(3, 3)})}));
  w.Start();
  w.player.PlayAnim("idle", 1, 0, 0);
  // No part is called "nose". A filter name without a part is passed over and the rest of the
  // filter still holds.
  w.player.PlayAnim("talk", 1, 0, 1, std::vector<std::string>{"mouth", "nose"});
  EXPECT_EQ(w.Cells(), (std::vector<std::string>{"0,0", "0,1", "3,3"}));
  // Stopping a layer composes again at once, so the mouth shows the layer below without waiting
  // for an update.
  w.player.StopAnim(1);
  EXPECT_EQ(w.Cells(), (std::vector<std::string>{"0,0", "0,1", "0,2"}));
  // An empty filter differs from one left out: left out means all parts, empty means none. This
  // call also replaces idle on layer 0, so nothing writes the parts any more and the composed
  // frame keeps the cells it had.
  w.player.PlayAnim("talk", 1, 0, 0, std::vector<std::string>{});
  EXPECT_EQ(w.player.anim_states().size(), 1u) << "replaced in place";
  EXPECT_EQ(w.Cells(), (std::vector<std::string>{"0,0", "0,1", "0,2"})) << "an empty filter covers no part";
}

// Forty parts do not fit a mask of 32 bits. If the bit number wrapped at 32, part 33 would share a
// bit with part 1, and part 1 would wrongly show the top layer. Part 31 tests the highest bit of
// the first 32.
TEST(FacePlayer, MasksCoverEveryPartIndexWithoutAliasing) {
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("p" + std::to_string(i));
  FaceWorld w(names);
  std::vector<FaceSprite> base(40, Cell(0, 0)), top(40, Cell(1, 1));
  w.face->anims.push_back(Anim("idle", true, {Frame(base)}));
  w.face->anims.push_back(Anim("top", true, {Frame(top)}));
  w.Start();
  w.player.PlayAnim("idle", 1, 0, 0);
  w.player.PlayAnim("top", 1, 0, 1, std::vector<std::string>{"p31", "p33"});
  const auto cells = w.Cells();
  for (int i = 0; i < 40; ++i)
    EXPECT_EQ(cells[size_t(i)], i == 31 || i == 33 ? "1,1" : "0,0") << "part " << i;
}

TEST(FacePlayer, KeepsLayersInAscendingOrder) {
  FaceWorld w({"brow"});
  w.face->anims.push_back(Anim("a", true, {Frame({Cell(0, 0)})}));
  w.face->anims.push_back(Anim("b", true, {Frame({Cell(1, 0)})}));
  w.Start();
  // The layers are started out of order on purpose. Their order in the list decides which one
  // covers which, so a new layer must be inserted at its place and not appended.
  w.player.PlayAnim("a", 1, 0, 2);
  w.player.PlayAnim("a", 1, 0, 0);
  w.player.PlayAnim("b", 1, 0, 1);
  std::vector<int> layers;
  for (const auto& s : w.player.anim_states()) layers.push_back(s.layer);
  EXPECT_EQ(layers, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(w.player.anim_states()[1].anim_name, "b");
}

TEST(FacePlayer, AnUnknownAnimationIsLoggedAndChangesNothing) {
  FaceWorld w({"brow"});
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(0, 0)})}));
  w.Start();
  // An unknown name is a logged miss and adds no state. An animation that exists but has no
  // frames, as below, throws instead, since there is no frame to show.
  w.player.PlayAnim("dance", 1, 0, 0);
  EXPECT_TRUE(w.logs.Contains("can't find face anim: dance in TestFace")) << w.logs.All();
  EXPECT_TRUE(w.player.anim_states().empty());
  w.face->anims.push_back(Anim("empty", true, {}));
  EXPECT_THROW(w.player.PlayAnim("empty", 1, 0, 0), std::runtime_error);
}

// The frame drawn into a static target comes from the animation named "idle", not from the one
// playing. With "wave" playing and no idle in the face, the target stays as it was.
TEST(FacePlayer, StaticTargetsDrawTheIdleFrameOnRequestAndNothingWithoutIt) {
  for (bool has_idle : {true, false}) {
    FaceWorld w({"brow"});
    w.face->anims.push_back(Anim(has_idle ? "idle" : "wave", true, {Frame({Cell(2, 1)})}));
    w.Start();
    auto rt = std::make_shared<engine::RenderTexture>(64, 64, 0);
    // Blue cannot come from the coded sheet, whose blue is 0, so a blue pixel proves that nothing
    // was drawn there.
    rt->ClearPixels(Color(0, 0, 1, 1));
    w.player.AddRT("CombineSkin", rt, true, Rect(0.5f, 0.5f, 0.5f, 0.5f));
    w.player.PlayAnim(has_idle ? "idle" : "wave", 1, 0, 0);
    EXPECT_EQ(rt->GetPixel(50, 50), Color(0, 0, 1, 1)) << "static: not drawn by the animation";
    // This call draws the static targets, which PlayAnim above left alone.
    w.player.Render(true);
    const Color inside = rt->GetPixel(50, 50);
    if (has_idle) {
      // Pixel 50 of the upper right quarter is at 18 / 32 of it: texel column 8 + 2, row 4 + 2.
      EXPECT_NEAR(inside.r, 10 / 16.0f, 0.003f);
      EXPECT_NEAR(inside.g, 6 / 16.0f, 0.003f);
    } else {
      EXPECT_EQ(inside, Color(0, 0, 1, 1));
    }
    EXPECT_EQ(rt->GetPixel(10, 10), Color(0, 0, 1, 1)) << "outside the target's rectangle";
  }
}

TEST(FacePlayer, TheEyeMatrixPlacesTheEyeballWithItsOffset) {
  FaceWorld w({"eye", "ball"});
  // Types, parents and rectangles are set before Start(), so the player receives a face that is
  // already complete.
  w.face->parts[0].type = FacePartType::eye;
  w.face->parts[0].rect = Rect(0.2f, -0.3f, 0.5f, 0.4f);
  w.face->parts[1].type = FacePartType::eyeball;
  w.face->parts[1].parent_name = "eye";
  w.face->parts[1].rect = Rect(0.1f, 0.2f, 1, 1);
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(0, 0), Cell(1, 0)})}));
  w.Start();
  w.player.configs()[1].color = Color(0.5f, 0.25f, 1, 1);
  w.player.CreateRT("main", 32, false);
  // The third number scales the second: 2 * 0.5 = 1 is what moves the eyeball's y in the sum
  // below.
  w.player.SetEyeBallOffset(Vector3(1, 2, 0.5f));
  w.player.PlayAnim("idle", 1, 0, 0);
  // By hand: P = T(0.2, -0.3) S(0.5, 0.4); eyeball at (0.1 * 0.5 + 0.2 + 1 * 0.5, 0.2 * 0.4 - 0.3 + 0.5 * 2)
  // = (0.75, 0.78), E = T(0.75, 0.78) S(0.2, -0.2); E^-1 P maps (x, y) to ((0.5x + 0.2 - 0.75) / 0.2,
  // -(0.4y - 0.3 - 0.78) / 0.2) = (2.5x - 2.75, -2y + 5.4).
  const engine::Matrix4x4 m = w.mats[0]->GetMatrix("_EyeMat");
  // The matrix is indexed by column: 0 and 5 are the scales, 12 and 13 the translation, and 4 is
  // how much y leaks into x, which must be 0 without rotation.
  EXPECT_NEAR(m[0], 2.5f, 1e-5f);
  EXPECT_NEAR(m[12], -2.75f, 1e-5f);
  EXPECT_NEAR(m[5], -2.0f, 1e-5f);
  EXPECT_NEAR(m[13], 5.4f, 1e-5f);
  EXPECT_NEAR(m[4], 0, 1e-6f);
  // The eye's material carries the eyeball's texture and config colour beside its own, so these
  // must follow the child part's config and not the eye's.
  EXPECT_EQ(w.mats[0]->GetTexture("_BallTex"), w.mats[1]->mainTexture());
  EXPECT_EQ(w.mats[0]->GetColor("_Color3"), Color(0.5f, 0.25f, 1, 1));
  EXPECT_EQ(w.face->parts[0].children, (std::vector<int>{1}));
}

TEST(FacePlayer, RestoresTheSRGBSwitchAfterEachFrame) {
  FaceWorld w({"brow"});
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(0, 0)})}));
  w.Start();
  auto srgb = std::make_shared<engine::RenderTexture>(16, 16, 0, engine::RenderTextureFormat::ARGB32,
                                                      engine::RenderTextureReadWrite::sRGB);
  w.player.AddRT("srgb", srgb, false, Rect(0, 0, 1, 1));
  // The switch is global state shared by all drawing. It is set after the target is added, so what
  // is read at the end depends on PlayAnim's drawing into the sRGB target alone.
  engine::GL::SetSRGBWrite(false);
  w.player.PlayAnim("idle", 1, 0, 0);
  EXPECT_FALSE(engine::GL::sRGBWrite());
}

TEST(FacePlayer, TwoDimensionalTargetsGetTheFrameInTheirRectangle) {
  FaceWorld w({"brow"});
  w.face->anims.push_back(Anim("idle", true, {Frame({Cell(2, 1)})}));
  w.Start();
  auto tex = std::make_shared<engine::Texture2D>(32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) tex->SetPixel(x, y, Color(1, 1, 1, 1));
  // A dirty pooled target of the texture's size must not reach it.
  auto dirty = engine::RenderTexture::GetTemporary(32, 32, 0);
  // Pooled targets keep their old pixels. If the player drew into this one without first filling
  // it from the texture, magenta would end up outside the rectangle.
  dirty->ClearPixels(Color(1, 0, 1, 1));
  engine::RenderTexture::ReleaseTemporary(dirty);
  w.player.AddTex("tex", tex, false, Rect(0, 0, 0.5f, 0.5f));
  w.player.PlayAnim("idle", 1, 0, 0);
  const Color in = tex->GetPixel(4, 4);
  EXPECT_NEAR(in.r, 9 / 16.0f, 0.003f) << "pixel 4 of the 16 of the rectangle: texel column 8 + 1";
  EXPECT_EQ(tex->GetPixel(20, 20), Color(1, 1, 1, 1)) << "outside the rectangle: untouched";
  // Each temporary target taken for the drawing must be given back, or the pool would grow with
  // every frame.
  EXPECT_EQ(engine::RenderTexture::temporaryInUseCount(), 0);
}

TEST(FacePlayer, TargetsAreReplacedByNameAndReleasedWhenOwned) {
  FaceWorld w({"brow"});
  w.Start();
  w.player.CreateRT("a", 16, false);
  w.player.CreateTex("b", 8, true);
  // This handle keeps the first target alive after it is replaced below, where the name "a" comes
  // to stand for another texture.
  auto rt = w.player.GetRenderTarget("a")->rt;
  EXPECT_EQ(rt->name(), "face_a_16");
  EXPECT_EQ(rt->anisoLevel(), 4);
  EXPECT_EQ(w.player.GetRenderTarget("b")->tex->name(), "face_b_8");
  auto mine = std::make_shared<engine::RenderTexture>(16, 16, 0);
  mine->Create();
  // The same name replaces the entry instead of adding a second one, and from here the target
  // belongs to the caller.
  w.player.AddRT("a", mine, false, Rect(0, 0, 1, 1));
  EXPECT_EQ(w.player.GetRenderTarget("a")->rt, mine);
  // Removing a name that is not there must do no harm.
  w.player.RemoveRenderTarget("none");
  w.player.OnDestroy();
  EXPECT_TRUE(mine->IsCreated()) << "a texture the caller owns is not released";
  EXPECT_EQ(w.player.GetRenderTarget("b"), nullptr);
  FacePlayer other;
  EXPECT_NE(other.GetHashCode(), w.player.GetHashCode());
}

TEST(FaceAsset, InitSortsByNameInItsFixedOrderAndLinksChildren) {
  FaceAsset face;
  for (const char* n : {"jump", "Idle", "idle", "Blink", "blink2", "idle"})
    face.anims.push_back(Anim(n, false, {}));
  // The length marks one of the two equal names, so the lookup below can tell which of them it
  // got.
  face.anims[5]->duration = 7;  // the later "idle"
  FacePart eye, ball, other;
  eye.name = "eye";
  ball.name = "ball";
  ball.parent_name = "eye";
  other.name = "eye";
  // Two parts share the name "eye". The ball names its parent by that text and so becomes a child
  // of both.
  face.parts = {eye, ball, other};
  face.Init();
  std::vector<std::string> order;
  for (const auto& a : face.anims) order.push_back(a->name);
  // Names are compared without regard to case first, so "Blink" comes before "blink2" and both
  // before "idle". Where the letters are the same, lower case goes before upper case.
  EXPECT_EQ(order, (std::vector<std::string>{"Blink", "blink2", "idle", "idle", "Idle", "jump"}));
  EXPECT_EQ(face.GetAnim("idle")->duration, 7) << "a later duplicate wins the name";
  EXPECT_EQ(face.GetAnim("none"), nullptr);
  EXPECT_EQ(face.parts[0].children, (std::vector<int>{1}));
  EXPECT_EQ(face.parts[2].children, (std::vector<int>{1})) << "every part of that name";
}

TEST(FaceAsset, FramesAreFoundByTimeAndCopiedDeeply) {
  // GetFrame returns a pointer into the animation's own frames, so the checks compare addresses.
  // Such a pointer would not survive a change to the frames vector.
  auto anim = Anim("a", true, {Frame({Cell(0, 0)}, 0.1f), Frame({Cell(1, 0)}, 0.2f)});
  EXPECT_EQ(anim->GetFrame(0.1f), &anim->frames[0]) << "a remainder of 0 is the frame";
  EXPECT_EQ(anim->GetFrame(0.15f), &anim->frames[1]);
  EXPECT_EQ(anim->GetFrame(0.35f), &anim->frames[0]) << "looping: modulo 0.3";
  anim->is_loop = false;
  // Without looping, a time past the end gives the last frame instead of a remainder.
  EXPECT_EQ(anim->GetFrame(5), &anim->frames[1]);
  FaceFrame copy;
  // The rectangle is given non-zero numbers so that a copy of it would be noticed.
  anim->frames[1].sprites[0].eye_rect = Rect(1, 2, 3, 4);
  anim->frames[1].CopyTo(copy);
  EXPECT_FLOAT_EQ(copy.duration, 0.2f);
  ASSERT_EQ(copy.sprites.size(), 1u);
  EXPECT_EQ(copy.sprites[0].x, 1);
  EXPECT_EQ(copy.sprites[0].eye_rect.x, 0) << "eye_rect is not copied";
}

TEST(FaceAsset, LoadsFromItsSourceFormThroughABundle) {
  engine::FrameLoop loop;
  // The types are registered before the bundle is loaded, because an asset is created from the
  // type named in the data.
  registration::RegisterAllTypes();
  engine::testing::ScratchDir dir;
  // Build returns the error text, so an empty string means success, and a failure prints its
  // reason here.
  ASSERT_EQ(unit_data::Build(dir.path()), "");
  auto bundle = unit_data::Load(dir.path(), "unit.data.abd");
  ASSERT_TRUE(bundle);
  auto face = bundle->LoadAsset<FaceAsset>("Face");
  ASSERT_TRUE(face);
  ASSERT_EQ(face->parts.size(), 3u);
  EXPECT_EQ(face->parts[0].type, FacePartType::eye);
  EXPECT_EQ(face->parts[0].rect, Rect(0.3f, -0.2f, 0.4f, 0.3f));
  EXPECT_EQ(face->parts[0].mats[0].x_count, 2);
  EXPECT_EQ(face->parts[1].type, FacePartType::eyeball);
  EXPECT_TRUE(face->parts[2].mirror);
  ASSERT_EQ(face->anims.size(), 2u);
  // Until Init() the animations are in the order of the source, so these indices are positions in
  // the source file, not in the sorted list.
  EXPECT_EQ(face->anims[0]->frames[1].sprites[2].rot, 15);
  EXPECT_FLOAT_EQ(face->anims[0]->frames[1].duration, 0.1f) << "the default";
  EXPECT_EQ(face->base_rect, Rect(0, 0, 0.5f, 1));
  face->Init();
  EXPECT_EQ(face->anims[0]->name, "idle") << "sorted by name";
  EXPECT_EQ(face->parts[0].children, (std::vector<int>{1}));
}

TEST(FaceAsset, ABadSourceFailsTheBuildNamingTheField) {
  engine::FrameLoop loop;
  registration::RegisterAllTypes();
  engine::testing::ScratchDir dir;
  // The rectangle has three numbers where four are needed; the rest of the source is well formed,
  // so the build has this one thing to stumble on.
  dir.Write("src/face.json", R"({"parts": [{"name": "eye", "rect": [0, 0, 1]}]})");
  dir.Write("src/bundles.json",
            R"({"bundles": [{"name": "f.abd", "assets": [{"file": "face.json", "type": "FaceAsset", "name": "F"}]}]})");
  // The tool runs as a process of its own, so the error is judged by its exit status and its
  // printed text.
  const test_support::CommandRun r = test_support::RunCommand(std::string(FRAMEWORK_BINARY_DIR) +
                                                              "/apps/bundletool/bundletool build " +
                                                              (dir.path() / "src").string() + " " +
                                                              (dir.path() / "out").string());
  EXPECT_NE(r.status, 0);
  // The message gives the part's index as well as the field, so that the faulty entry can be found
  // in a long list.
  EXPECT_NE(r.output.find("parts[0].rect is not a list of 4 numbers"), std::string::npos) << r.output;
}

}  // namespace
