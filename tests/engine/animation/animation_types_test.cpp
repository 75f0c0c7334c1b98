// The AvatarMask and AnimatorController asset types from their sources, and templates that carry animators.
#include "engine/animation/animation_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/animation/animator.h"
#include "engine/animation/animator_controller.h"
#include "engine/animation/avatar_mask.h"
#include "engine/content/asset_type_registry.h"
#include "engine/core/game_object.h"
#include "engine/core/time.h"
#include "engine/core/transform.h"
#include "tests/engine/content/content_test_support.h"

namespace engine::testing {
namespace {

// Checks how animation assets get from JSON sources through the bundle builder and the loader, and
// what each stage refuses. The fixture writes clips and a mask once, then each build test writes
// its controller over the same file and lists it with those sources. Successful builds are loaded
// and inspected, while refused ones must return false with a telling message. Two tests skip the
// builder and encode a payload by hand, because the builder would reject some of those numbers
// first. The clips move localPosition.x from 0 to 1 with tangents of 1 / length, so a pose is
// simply the seconds played divided by the length.
J Clip(const char* wrap, double length, J events = J::array()) {
  return J{{"wrapMode", wrap},
           {"curves", J::array({J{{"path", ""}, {"type", "Transform"}, {"property", "localPosition.x"},
                                  {"curve", {{"keys", {{0, 0, 1 / length, 1 / length}, {length, 1, 1 / length, 1 / length}}}}}}})},
           {"events", std::move(events)}};
}

// Tests call Assets with the controller they want before building. The shared sources never change
// between calls, so a failure to build can only come from the controller or from what the test
// itself adds.
class AnimationTypes : public ContentTest {
 protected:
  // The delta time limit has to allow the 0.25 s step of the template test in full. The event of
  // "hit" is placed at 0.9 s on purpose, past the clip's 0.6 s, so that a build has something to
  // move back. The mask uses both accepted forms of an entry, a bare path and an object with an
  // active flag.
  AnimationTypes() {
    Time::SetMaximumDeltaTime(1);
    dir.WriteJson("walk.anim.json", Clip("Loop", 1.2));
    dir.WriteJson("hit.anim.json", Clip("Once", 0.6, J::array({J{{"time", 0.9}, {"function", "OnHit"}}})));
    dir.WriteJson("upper.mask.json", J{{"transforms", J::array({"Hips/Spine", J{{"path", "Hips/Leg"}, {"active", false}}})}});
  }
  // Every call overwrites unit.controller.json, so the returned list is good for one build and
  // must be used before the next call. The list also holds the clips and the mask, since the
  // controller refers to them by asset name.
  J Assets(const J& controller) {
    dir.WriteJson("unit.controller.json", controller);
    return J::array({J{{"file", "walk.anim.json"}, {"type", "AnimationClip"}},
                     J{{"file", "hit.anim.json"}, {"type", "AnimationClip"}},
                     J{{"file", "upper.mask.json"}, {"type", "AvatarMask"}},
                     J{{"file", "unit.controller.json"}, {"type", "AnimatorController"}}});
  }
  // "hit" is used on both layers, which lets a test see that a clip is listed once however many
  // states play it. The first layer leaves out its weight and the second its default state, so
  // both keys are exercised as optional.
  static J Controller() {
    return J{{"parameters", J::array({J{{"name", "speed"}, {"type", "Float"}, {"default", 1}}})},
             {"layers", J::array({J{{"name", "Base Layer"},
                                    {"defaultState", "walk"},
                                    {"states", J::array({J{{"name", "walk"}, {"clip", {{"$asset", "walk"}}}, {"speedParameter", "speed"}},
                                                         J{{"name", "hit"}, {"clip", {{"$asset", "hit"}}}, {"tag", "attack"}}})}},
                                  J{{"name", "Upper"},
                                    {"weight", 0.5},
                                    {"mask", {{"$asset", "upper"}}},
                                    {"states", J::array({J{{"name", "hit"}, {"clip", {{"$asset", "hit"}}}}})}}})}};
  }
};

// Follows one controller through the whole path from build to load, so a field dropped by either
// side shows up here.
TEST_F(AnimationTypes, AControllerFromTheBuilderListsItsClipsWithLengthAndLoopFlag) {
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "unit.abd"}, {"assets", Assets(Controller())}}})}});
  auto b = Load(set["unit.abd"]);
  auto c = b->LoadAsset<AnimatorController>("unit");
  ASSERT_TRUE(c);
  auto clips = c->animationClips();
  // Three states refer to clips, but "hit" is shared by two of them, hence two entries. The order
  // is that of first use: walk, then hit. The assertion has to stop the test on a wrong size
  // because the lines below index the list.
  ASSERT_EQ(clips.size(), 2u);
  EXPECT_EQ(clips[0]->name(), "walk");
  EXPECT_FLOAT_EQ(clips[0]->length(), 1.2f);
  EXPECT_TRUE(clips[0]->isLooping());
  EXPECT_EQ(clips[1]->name(), "hit");
  EXPECT_FLOAT_EQ(clips[1]->length(), 0.6f);
  EXPECT_FALSE(clips[1]->isLooping());
  ASSERT_EQ(c->layerCount(), 2);
  EXPECT_EQ(c->layers()[1].defaultWeight, 0.5f);
  ASSERT_TRUE(c->layers()[1].avatarMask);
  // A bare path in the mask source means an active transform, while the object form can switch one
  // off.
  EXPECT_TRUE(c->layers()[1].avatarMask->IsTransformActive("Hips/Spine"));
  EXPECT_FALSE(c->layers()[1].avatarMask->IsTransformActive("Hips/Leg"));
  EXPECT_EQ(c->FindState(0, "hit")->tag, "attack");
  EXPECT_EQ(c->FindState(0, "walk")->speedParameter, "speed");
  ASSERT_EQ(c->parameters().size(), 1u);
  EXPECT_EQ(c->parameters()[0].defaultFloat, 1.0f);
  // An event past the clip's end moves to the end, with a warning.
  ASSERT_EQ(clips[1]->events().size(), 1u);
  // The source says 0.9 s and the clip ends at 0.6 s, so the event is kept and clamped instead of
  // being dropped.
  EXPECT_FLOAT_EQ(clips[1]->events()[0].time, 0.6f);
  EXPECT_TRUE(logs.Contains("event OnHit at 0.9")) << logs.All();
}

// Covers mistakes of structure: absent layers, a state without a clip, duplicate names, an unknown
// default state and a value of the wrong type. Each must fail the build, not just log a warning.
TEST_F(AnimationTypes, TheBuilderRefusesControllersItCannotPlay) {
  struct Case {
    const char* name;
    J layers;
    const char* error;
  };
  // A null clip leaves the key out altogether, which is how the case of a state without a clip is
  // made.
  auto state = [](const char* name, const char* clip) {
    J s{{"name", name}};
    if (clip) s["clip"] = {{"$asset", clip}};
    return s;
  };
  // Each row breaks one rule and is otherwise valid, so the expected text can only come from the
  // rule it names.
  const Case cases[] = {
      {"no layers", J::array(), "a controller needs a list of layers"},
      {"a state without a clip", J::array({J{{"states", J::array({state("walk", nullptr)})}}}), "state \"walk\" has no clip"},
      {"a state named twice", J::array({J{{"states", J::array({state("walk", "walk"), state("walk", "hit")})}}}),
       "state \"walk\" appears twice"},
      {"a default state that is not there", J::array({J{{"defaultState", "run"}, {"states", J::array({state("walk", "walk")})}}}),
       "default state \"run\" is not one of its states"},
      {"a speed that is not a number", J::array({J{{"states", J::array({J{{"name", "w"}, {"clip", {{"$asset", "walk"}}}, {"speed", "fast"}}})}}}),
       "speed must be a number"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    dir.WriteJson("unit.controller.json", J{{"layers", k.layers}});
    std::vector<BuiltBundle> out;
    std::string error;
    EXPECT_FALSE(BundleBuilder::Build(J{{"bundles", J::array({J{{"name", "unit.abd"}, {"assets", Assets(J{{"layers", k.layers}})}}})}},
                                      dir.path(), &out, &error));
    // Matching a part of the message leaves room for what the builder puts around it, such as the
    // file name. The full error is printed when the part is absent.
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
}

// The numbers here are valid JSON and finite as doubles, but do not fit the narrower field they
// are meant for. Refusing them at build time keeps a wrapped or infinite value from reaching a
// bundle.
TEST_F(AnimationTypes, TheBuilderRefusesNumbersPastTheirFieldsRange) {
  struct Case {
    const char* name;
    J controller;
    const char* error;
  };
  J state{{"name", "walk"}, {"clip", {{"$asset", "walk"}}}};
  // Puts the given default on a single parameter beside a valid layer, so only the type and the
  // value decide the outcome. It captures state by reference, so state must stay unchanged while
  // the cases are built; that is why the fast variant below is a copy.
  auto with_param = [&](const char* type, double value) {
    return J{{"parameters", J::array({J{{"name", "count"}, {"type", type}, {"default", value}}})},
             {"layers", J::array({J{{"states", J::array({state})}}})}};
  };
  J fast_state = state;
  // The largest finite float is about 3.4e38, so 1e39 is an ordinary double that would not survive
  // the conversion.
  fast_state["speed"] = 1e39;
  // 3e9 is above 2147483647, the largest 32-bit integer, while 2.5 is in range but not whole, so
  // the two checks have separate messages. Rows that start with the file name also prove that the
  // error says which source to mend. The expected texts fix the number format as well: 3e9 is
  // written out in digits and 1e300 with an exponent.
  const Case cases[] = {
      {"an integer default past 32 bits", with_param("Int", 3e9), "parameter count: default 3000000000 is out of range for an integer"},
      {"a huge integer default", with_param("Int", 1e300), "parameter count: default 1e+300 is out of range for an integer"},
      {"a float default past the float range", with_param("Float", -1e39), "parameter count: default -1e+39 is out of range for a float"},
      {"an integer default that is not whole", with_param("Int", 2.5),
       "unit.controller.json: parameter count: default 2.5 is not a whole number, as an integer's is"},
      {"an integer default past 32 bits, with its file", with_param("Int", 3e9),
       "unit.controller.json: parameter count: default 3000000000 is out of range for an integer"},
      {"a layer weight past the float range", J{{"layers", J::array({J{{"name", "Top"}, {"weight", 1e39}, {"states", J::array({state})}}})}},
       "layer Top: weight 1e+39 is out of range for a float"},
      {"a state speed past the float range", J{{"layers", J::array({J{{"states", J::array({fast_state})}}})}},
       "state walk: speed 1e+39 is out of range for a float"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<BuiltBundle> out;
    std::string error;
    EXPECT_FALSE(BundleBuilder::Build(J{{"bundles", J::array({J{{"name", "unit.abd"}, {"assets", Assets(k.controller)}}})}},
                                      dir.path(), &out, &error));
    EXPECT_NE(error.find(k.error), std::string::npos) << error;
  }
}

// A payload as the builder writes it, then altered (as a damaged or tampered bundle would be): the
// loader refuses numbers that do not fit the field they fill, naming the controller and the field.
TEST_F(AnimationTypes, TheLoaderRefusesAPayloadWhoseNumbersDoNotFit) {
  // The numbers are doubles, as the payload stores them, so a row can hold values that the loaded
  // fields cannot.
  struct Case {
    const char* name;
    double type, value;  // the parameter's
    double weight, speed;
    const char* error;   // "" when the controller loads
  };
  // Rows with an error have one bad number, and the others are harmless, such as weight 0 and
  // speed 1. The type is a number too: 1 takes the float checks and 3 the integer ones. A type of
  // 1e10 has to be refused before it is narrowed to an int. The last two rows sit exactly on the
  // limits, 2^31 - 1 and -2^31, and must load, so the range check has to include both ends.
  const Case cases[] = {
      {"an integer default past 32 bits", 3, 3e9, 0, 1, "parameter \"count\": default 3000000000 is out of range for an integer"},
      {"a huge integer default", 3, 1e300, 0, 1, "parameter \"count\": default 1e+300 is out of range for an integer"},
      {"an integer default below -2^31", 3, -3e9, 0, 1, "parameter \"count\": default -3000000000 is out of range"},
      {"a float default past the float range", 1, 1e300, 0, 1, "parameter \"count\": default 1e+300 is out of range for a float"},
      {"a type past the int range", 1e10, 0, 0, 1, "parameter \"count\": type 10000000000 is not a parameter type"},
      {"a type that is no parameter type", 5, 0, 0, 1, "parameter \"count\": type 5 is not a parameter type"},
      {"a layer weight past the float range", 1, 0, 1e300, 1, "layer \"Top\": weight 1e+300 is out of range for a float"},
      {"a state speed past the float range", 1, 0, 0, -1e300, "state \"walk\": speed -1e+300 is out of range for a float"},
      {"an integer default that is not whole", 3, -7.25, 0, 1, "parameter \"count\": default -7.25 is not a whole number"},
      {"the largest integer default", 3, 2147483647, 0, 1, ""},
      {"the smallest integer default", 3, -2147483648.0, 0, 1, ""},
  };
  // The loader is looked up by type name and called directly, which avoids building a bundle for
  // every row.
  const AssetTypeInfo* type = AssetTypeRegistry::Find("AnimatorController");
  ASSERT_TRUE(type);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Builds the payload from the inside out, since a list takes its elements when it is made:
    // param, state and layer are filled before the lists that hold them. The state has no clip,
    // which the builder would refuse but the loader accepts, as the rows that load show.
    SerializedValue param, layer, st;
    param.Set("name", "count");
    param.Set("type", k.type);
    param.Set("default", k.value);
    st.Set("name", "walk");
    st.Set("speed", k.speed);
    layer.Set("name", "Top");
    layer.Set("weight", k.weight);
    layer.Set("states", SerializedValue::FromList({st}));
    SerializedValue v;
    v.Set("parameters", SerializedValue::FromList({param}));
    v.Set("layers", SerializedValue::FromList({layer}));
    std::vector<uint8_t> bytes = v.Encode();
    AssetLoadContext ctx;
    ctx.name = "Hero";
    ctx.type = "AnimatorController";
    ctx.payload = bytes;
    auto c = std::dynamic_pointer_cast<AnimatorController>(type->load(ctx));
    if (*k.error) {
      EXPECT_FALSE(c);
      // The prefix carries the name given in the context, so a log line leads back to the asset
      // and not just to the field.
      EXPECT_NE(ctx.error.find(std::string("controller \"Hero\": ") + k.error), std::string::npos) << ctx.error;
      // There is no controller to look at after a refusal, and the checks below would dereference
      // null.
      continue;
    }
    ASSERT_TRUE(c) << ctx.error;
    ASSERT_EQ(c->parameters().size(), 1u);
    // The cast is exact because the rows that get here hold whole numbers inside the int range.
    EXPECT_EQ(c->parameters()[0].defaultInt, static_cast<int>(k.value));
  }
}

// A Float parameter may hold any float as its default, far past the int range: it loads, its float is the
// value, and its integer view saturates (an Int default is the only one taken as an exact int).
TEST_F(AnimationTypes, AFloatDefaultPastTheIntRangeLoadsAsAFloat) {
  struct Case {
    double value;
    int as_int;
  };
  // Out of range values stop at the nearest int limit, and the rest lose their fraction toward
  // zero: 7.75 gives 7 and -0.5 gives 0. The smallest int is written as -2147483647 - 1 because
  // 2147483648 itself is not an int literal.
  const Case cases[] = {{3e9, 2147483647}, {1e38, 2147483647}, {-2.4e29, -2147483647 - 1}, {-0.5, 0}, {7.75, 7}};
  const AssetTypeInfo* type = AssetTypeRegistry::Find("AnimatorController");
  ASSERT_TRUE(type);
  for (const auto& k : cases) {
    SCOPED_TRACE(k.value);
    SerializedValue param, layer;
    param.Set("name", "speed");
    param.Set("type", 1.0);
    param.Set("default", k.value);
    layer.Set("name", "Top");
    // A layer with an empty list of states still loads, so the parameter is all this payload needs
    // to get right.
    layer.Set("states", SerializedValue::FromList({}));
    SerializedValue v;
    v.Set("parameters", SerializedValue::FromList({param}));
    v.Set("layers", SerializedValue::FromList({layer}));
    std::vector<uint8_t> bytes = v.Encode();
    AssetLoadContext ctx;
    ctx.name = "Hero";
    ctx.type = "AnimatorController";
    ctx.payload = bytes;
    auto c = std::dynamic_pointer_cast<AnimatorController>(type->load(ctx));
    ASSERT_TRUE(c) << ctx.error;
    ASSERT_EQ(c->parameters().size(), 1u);
    // Comparing with the value converted to float allows for rounding, since 1e38 has no exact
    // float; both sides round the same way and may be compared exactly.
    EXPECT_EQ(c->parameters()[0].defaultFloat, float(k.value));
    EXPECT_EQ(c->parameters()[0].defaultInt, k.as_int);
  }
}

// Takes the refusal through a real bundle: the builder accepts the controller, the bytes change
// afterwards, and the loader must notice.
TEST_F(AnimationTypes, ABundleWhoseControllerPayloadWasAlteredLoadsNoController) {
  J controller = Controller();
  // An unusual default gives a byte pattern that the search below can find. It is whole and in
  // range, so the build succeeds.
  controller["parameters"].push_back(J{{"name", "count"}, {"type", "Int"}, {"default", 1234567}});
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "unit.abd"}, {"assets", Assets(controller)}}})}});
  std::vector<uint8_t> bytes = set["unit.abd"];
  // The default is stored as a double: find its bytes and put 3e9 there, as a damaged file would.
  double from = 1234567, to = 3e9;
  // Replacing eight bytes with eight keeps every offset and size in the bundle as it was. The
  // search relies on the payload holding the double in the machine's own byte order and
  // uncompressed.
  uint8_t a[8], b[8];
  std::memcpy(a, &from, 8);
  std::memcpy(b, &to, 8);
  auto at = std::search(bytes.begin(), bytes.end(), a, a + 8);
  // Without a match, the copy below would write past the end of the buffer.
  ASSERT_NE(at, bytes.end());
  std::copy(b, b + 8, at);
  auto bundle = Load(bytes);
  // The bundle still opens; only loading the controller from it fails.
  ASSERT_TRUE(bundle);
  EXPECT_FALSE(bundle->LoadAsset<AnimatorController>("unit"));
  EXPECT_TRUE(logs.Contains("controller \"unit\": parameter \"count\": default 3000000000 is out of range for an integer"))
      << logs.All();
}

// Goes from a prefab source to a moving object, so the component's fields, its asset reference and
// playback are checked together.
TEST_F(AnimationTypes, ATemplateNamingAnAnimatorPlaysItsController) {
  dir.WriteJson("Hero.prefab.json",
                J{{"components", J::array({J{{"type", "Animator"},
                                             {"fields", {{"controller", {{"$asset", "unit"}}}, {"speed", 2}, {"updateMode", 2}}}}})}});
  J assets = Assets(Controller());
  // The prefab's "unit" reference is resolved by name, so the prefab goes into the same bundle as
  // the controller.
  assets.push_back(J{{"file", "Hero.prefab.json"}, {"type", "GameObject"}});
  auto set = BuildSet(J{{"bundles", J::array({J{{"name", "unit.abd"}, {"assets", assets}}})}});
  auto b = Load(set["unit.abd"]);
  auto hero = b->LoadAsset<GameObject>("Hero");
  ASSERT_TRUE(hero);
  // The loaded asset serves as the template, and the frame below moves the instance made from it.
  GameObject* copy = Object::Instantiate(hero.get());
  ASSERT_TRUE(copy);
  auto* animator = copy->GetComponent<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->speed(), 2.0f);
  EXPECT_EQ(animator->updateMode(), AnimatorUpdateMode::UnscaledTime);
  EXPECT_EQ(animator->layerCount(), 2);
  loop.Step(0.25f);
  // One step of 0.25 s at speed 2 is 0.5 s into walk, about 0.417. That is walk's value alone, so
  // the masked Upper layer must leave the root's position untouched.
  EXPECT_FLOAT_EQ(copy->transform()->localPosition().x, 0.5f / 1.2f);  // speed 2, unscaled, linear
}

}  // namespace
}  // namespace engine::testing
