// The units the scripts drive: a unit built with bundletool, reached from the client's own Lua state
// (every folder's binders, as the client installs them).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/lua_binding.h"
#include "tests/units/unit_fixture.h"
#include "tests/world/world_test_support.h"
#include "units/playable_animator.h"

namespace {

using namespace PlayableAnimation;

// Fixture with one unit that is reachable from both sides: scripts see it as the global "hero",
// C++ sees it as hero_. A global assigned in one Eval chunk stays in lua_, so later chunks of the
// same test can use it; several tests set up c, l0 or tree this way and then refer to them by
// name.
class UnitsApi : public unit_fixture::UnitTest {
 protected:
  // The unit is checked before it is pushed. A fatal failure here keeps the test body from
  // running, so the tests use hero_ without a check of their own.
  void SetUp() override {
    UnitTest::SetUp();
    hero_ = Make("Hero");
    ASSERT_TRUE(hero_);
    // The pushed value is on top of the stack and lua_setglobal pops it, which leaves the stack as
    // it was.
    engine::lua::PushValue(lua_.state(), hero_);
    lua_setglobal(lua_.state(), "hero");
  }
  // The script's result comes back as text. A script that raises gives text beginning with
  // "error:", so failures are tested by looking at the same string.
  std::string Eval(const std::string& code) { return lua_.Eval(code); }

  // A script written through a container, its result, and what the owner holds afterwards.
  struct WriteCase {
    const char* what;
    const char* script;
    // Compared as exact text, so Lua's number formatting counts: a float field holding 5 prints
    // "5.0", an integer 8 prints "8".
    const char* result;
    // Run after the script and without Lua, to prove that the write reached the C++ object and not
    // a copy held by the script. The lambdas capture the test's locals by reference, so they are
    // valid only while the test body runs.
    std::function<bool()> owner;
  };
  // Taking the array by reference lets N be deduced from the table. The rows run in order against
  // the same unit and nothing is reset between them, so a row may depend on what an earlier one
  // wrote.
  template <size_t N>
  void RunWriteCases(const WriteCase (&cases)[N]) {
    for (const auto& k : cases) {
      SCOPED_TRACE(k.what);
      // Expectations rather than assertions: a failing row is reported under its trace label and
      // the remaining rows still run.
      EXPECT_EQ(Eval(k.script), k.result);
      EXPECT_TRUE(k.owner());
    }
  }

  world_test::ClientLua lua_;
  // A plain pointer that does not keep the unit alive; a test that destroys the unit must not use
  // it afterwards.
  engine::GameObject* hero_ = nullptr;
};

TEST_F(UnitsApi, ScriptsDriveThePlayableAnimatorItsControllerAndItsLayers) {
  // Crossfade gets speed 2 and a fade of 0.5 s on layer 0. The fade speed is 1 / 0.5 = 2 per
  // second; that it equals the playback speed is a coincidence of these numbers. Idle already
  // holds slot 0, so run takes slot 1.
  EXPECT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    pa:Crossfade("run", 2, 0, 0.5, 0)
    local c = pa.controller
    c:SetLayerWeight(1, 0.5)
    c.state_layers:Get(2):SetLayerSpeed(0.5)
    c:SetFloatParamValue("x", 0.25)
    local l0 = c:GetLayer(0)
    local run = l0:FindState("run")
    local slots = l0.index2state_list
    return string.format("%d layers; run fading %s at %g/s; layer 1 weight %g, dirty %s; active run %s; slots %s,%s; x %g",
      #c.state_layers, tostring(run.fading), run.fade_speed, c:GetLayer(1).weight,
      tostring(c:GetLayer(1).is_layer_weight_dirty), tostring(l0.active_state_dict:ContainsKey("run")), slots:Get(0),
      slots:Get(1),
      c.anim_params:GetFloat("x"))
  )"),
            "3 layers; run fading true at 2/s; layer 1 weight 0.5, dirty true; active run true; slots idle,run; x 0.25");
  auto* pa = hero_->GetComponent<PlayableAnimator>();
  // The playback speed given to Crossfade lands on the layer's mixer, not on the state. Layer 2
  // got its 0.5 through the element fetched from state_layers, which shows that the list hands out
  // the layer itself.
  EXPECT_EQ(pa->controller->GetLayer(0)->mixer().GetSpeed(), 2);
  EXPECT_EQ(pa->controller->GetLayer(2)->mixer().GetSpeed(), 0.5f);
}

// The layer's maps and list, the controller's layers, the parameter table and a tree's motions reach the
// scripts as the owners' own containers: what a script writes is what the operations find.
TEST_F(UnitsApi, WritesThroughTheContainersChangeWhatTheOperationsFind) {
  auto& c = *hero_->GetComponent<PlayableAnimator>()->controller;
  auto layer = c.GetLayer(0);
  ASSERT_TRUE(layer);
  // Assigned without local, so that the scripts in the table below find c and l0 as globals.
  ASSERT_EQ(Eval(R"(
    c = hero:GetComponent("PlayableAnimator").controller
    l0 = c:GetLayer(0)
    return "ok")"),
            "ok");
  // Order matters here: hit must be gone before later rows run, and removing x from three
  // parameters leaves the count 2. In the slot row the list starts as one entry, grows to three,
  // and entry 0 is then cleared; Crossfade reuses 0 instead of 1 or 2 and the length stays 3.
  // Positions count from 0, so the third motion of the tree is Get(2), while # gives the plain
  // length 3.
  const WriteCase cases[] = {
      // The asset's blend tree comes first, then its motions with a clip, in the asset's order.
      {"the states in the map's order", "return table.concat(l0.state_dict:Keys(), ' ') .. ' ' .. l0.state_dict.Count",
       "move idle run hit walk 5", [&] { return layer->state_dict.size() == 5; }},
      {"a state removed from state_dict", "return tostring(l0.state_dict:Remove('hit')) .. ' ' .. tostring(l0:FindState('hit'))",
       "true nil", [&] { return !layer->FindState("hit") && !layer->IsStateExit("hit"); }},
      {"a state set under a second name",
       "l0.state_dict:Set('blow', l0:FindState('run')) return l0:FindState('blow').state_name", "run",
       [&] { return layer->FindState("blow") == layer->FindState("run"); }},
      {"the active map", "return tostring(l0.active_state_dict:Get('idle') == l0:FindState('idle'))", "true",
       [&] { return layer->active_state_dict.Contains("idle"); }},
      {"a slot freed by hand is the next state's", R"(
         local slots = l0.index2state_list
         slots:Add("")
         slots:Add("")
         slots:Set(0, "")
         l0.active_state_dict:Remove("idle")
         l0:Crossfade("walk", 0, 0.5, false)
         return l0:FindState("walk").index .. " " .. slots:Get(0) .. " " .. #slots)",
       "0 walk 3", [&] { return layer->index2state_list == std::vector<std::string>{"walk", "", ""}; }},
      {"a parameter removed",
       "local d = c.anim_params.parameter_dict d:Remove('x') return d.Count .. ' ' .. tostring(d:Get('x'))", "2 nil",
       [&] { return !c.anim_params->parameter_dict.count("x"); }},
      {"a parameter set", R"(
         c.anim_params.parameter_dict:Set("z", PlayableAnimation.PlayableParameter("z", 2.5))
         return c.anim_params:GetFloat("z") .. " " .. c.anim_params.parameter_dict:Get("combo").int_value)",
       "2.5 2", [&] { return c.anim_params->GetFloat("z") == 2.5f; }},
      {"the controller's layers", "return #c.state_layers .. ' ' .. c.state_layers:Get(2).layer_index", "3 2",
       [&] { return c.state_layers.size() == 3; }},
      {"a motion added to a tree", R"(
         local motions = l0:FindState("move").blend_tree_info.blend_tree.motions
         local m = PlayableAnimation.PlayableMotion("lean", nil, 1)
         m.pos = Vector2(1, 0)
         motions:Add(m)
         return #motions .. " " .. motions:Get(2).state_name)",
       "3 lean", [&] { return layer->FindState("move")->blend_tree_info->blend_tree->motions.size() == 3; }},
  };
  RunWriteCases(cases);
}

// Two things are checked for a refused call: the message names what was wrong, and the containers
// hold afterwards what they held before.
TEST_F(UnitsApi, BadValuesWrittenThroughTheContainersAreScriptErrors) {
  auto& c = *hero_->GetComponent<PlayableAnimator>()->controller;
  ASSERT_EQ(Eval(R"(
    c = hero:GetComponent("PlayableAnimator").controller
    l0 = c:GetLayer(0)
    tree = l0:FindState("move").blend_tree_info.blend_tree
    return "ok")"),
            "ok");
  // The bounds differ by operation. Get and Set need an existing position, so a list of one
  // accepts 0..0, while Insert may also append, so three layers accept 0..3 and 4 is the first
  // position refused.
  const struct {
    const char* write;
    // A fragment of the message, so that text around it may change without touching the table.
    const char* error;
  } cases[] = {
      {"l0.state_dict:Set('x', nil)", "PlayableStateLayer.state_dict:Set: an element is needed, got nil"},
      {"l0.active_state_dict:Set('x', 5)", "(PlayableAnimation.PlayableStateInfo expected, got number)"},
      {"l0.state_dict:Set('x', l0)", "expected, got PlayableAnimation.PlayableStateLayer)"},
      {"l0.index2state_list:Get(1)", "PlayableStateLayer.index2state_list:Get: position 1 is outside 0..0"},
      {"l0.index2state_list:Set(-1, 'idle')", "position -1 is outside 0..0"},
      {"l0.index2state_list:Set(0, {})", "(string expected, got table)"},
      {"c.state_layers:Set(0, nil)", "PlayableAnimatorController.state_layers:Set: an element is needed, got nil"},
      {"c.state_layers:Insert(4, l0)", "position 4 is outside 0..3"},
      {"c.anim_params.parameter_dict:Set('q', 'text')", "(PlayableAnimation.PlayableParameter expected, got string)"},
      {"tree.motions:Set(0, nil)", "(PlayableAnimation.PlayableMotion expected, got nil)"},
      {"tree.motions:Set(2, PlayableAnimation.PlayableMotion())", "PlayableBlendTree.motions:Set: position 2 is outside 0..1"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.write);
    // The leading return makes the call the chunk's result, so a write that was wrongly accepted
    // would give some value instead of an error text.
    const std::string r = Eval(std::string("return ") + k.write);
    // rfind with start 0 can match only at the very beginning, which makes this a prefix test;
    // find would also accept "error:" further in.
    EXPECT_EQ(r.rfind("error:", 0), 0u) << r;
    EXPECT_NE(r.find(k.error), std::string::npos) << r;
  }
  auto layer = c.GetLayer(0);
  // The sizes of the unit as it was built: five states, idle alone active and in the slot list,
  // three layers, three parameters and two motions. A refusal that came after a partial write
  // would show up here.
  EXPECT_EQ(layer->state_dict.size(), 5u);
  EXPECT_EQ(layer->active_state_dict.size(), 1u);
  EXPECT_EQ(layer->index2state_list, std::vector<std::string>{"idle"});
  EXPECT_EQ(c.state_layers.size(), 3u);
  EXPECT_EQ(c.anim_params->parameter_dict.size(), 3u);
  EXPECT_EQ(layer->FindState("move")->blend_tree_info->blend_tree->motions.size(), 2u);
}

// A view holds its owner weakly: once the owner is gone, every use of it is a script error that says so.
TEST_F(UnitsApi, AContainerOfAnOwnerThatIsGoneFailsClearly) {
  // Reads Count from each entry of the global views. A second collection follows the first because
  // objects with finalizers, and what they refer to, survive the cycle that finalizes them. The
  // pcall around each read lets the loop go on after an error. When a read succeeds there is no
  // message to match, so the value itself is reported, as in "true 2".
  const char* kUses = R"(
    collectgarbage() collectgarbage()
    local out = {}
    for _, v in ipairs(views) do
      local ok, e = pcall(function() return v.Count end)
      out[#out + 1] = tostring(ok) .. " " .. tostring(tostring(e):match("[%w_.]+: its owner was destroyed") or e)
    end
    return table.concat(out, "; "))";
  // Objects of the script's own, gone once nothing holds them.
  ASSERT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    local c = PlayableAnimation.PlayableAnimatorController(pa.graph, hero)
    c:AddLayer(0, nil)
    local p = PlayableAnimation.PlayableAnimatorParameter()
    local tree = PlayableAnimation.PlayableBlendTree()
    tree.motions = {PlayableAnimation.PlayableMotion()}
    views = {c.state_layers, c:GetLayer(0).state_dict, p.parameter_dict, tree.motions}
    return #views[1] .. " " .. views[2].Count .. " " .. views[3].Count .. " " .. #views[4])"),
            "1 0 0 1");
  // The chunk above left only views in a global. Its locals c, p and tree were out of reach once
  // it returned, and the views do not hold them, so the collections in kUses destroy the owners.
  // The counts "1 0 0 1" read before that show that the views worked while their owners lived.
  EXPECT_EQ(Eval(kUses), "false PlayableAnimatorController.state_layers: its owner was destroyed; "
                         "false PlayableStateLayer.state_dict: its owner was destroyed; "
                         "false PlayableAnimatorParameter.parameter_dict: its owner was destroyed; "
                         "false PlayableBlendTree.motions: its owner was destroyed");
  // The unit's, gone with the unit; the authored tree lives on with its asset.
  ASSERT_EQ(Eval(R"(
    local c = hero:GetComponent("PlayableAnimator").controller
    local l0 = c:GetLayer(0)
    views = {c.state_layers, l0.active_state_dict, l0.index2state_list, c.anim_params.parameter_dict,
             l0:FindState("move").blend_tree_info.blend_tree.motions}
    return "ok")"),
            "ok");
  // From here hero_ and the global hero refer to a destroyed unit, so the rest of the test goes
  // through the views alone.
  engine::Object::DestroyImmediate(hero_);
  Frames(1, 0.1f);  // the destroyed components are let go at the frame's end
  EXPECT_EQ(Eval(kUses), "false PlayableAnimatorController.state_layers: its owner was destroyed; "
                         "false PlayableStateLayer.active_state_dict: its owner was destroyed; "
                         "false PlayableStateLayer.index2state_list: its owner was destroyed; "
                         "false PlayableAnimatorParameter.parameter_dict: its owner was destroyed; true 2");
}

// A parameter or motion fetched from a container is the owner's own element: what a script writes to it
// is what the owner's operations read.
TEST_F(UnitsApi, ElementsFetchedFromTheContainersWriteThroughToTheirOwner) {
  auto& c = *hero_->GetComponent<PlayableAnimator>()->controller;
  // The scripts change this asset in place, and the owner checks read it through this reference.
  AssetPlayableAnimator& asset = *hero_->GetComponent<PlayableAnimator>()->asset_playable_animator;
  auto tree = c.GetLayer(0)->FindState("move")->blend_tree_info->blend_tree;
  // These globals are the owners and containers that the rows below start from; the rows fetch
  // their elements anew from them.
  ASSERT_EQ(Eval(R"(
    pa = hero:GetComponent("PlayableAnimator")
    c = pa.controller
    d = c.anim_params.parameter_dict
    info = c:GetLayer(0):FindState("move").blend_tree_info
    tree = info.blend_tree
    asset = pa.asset_playable_animator
    return "ok")"),
            "ok");
  // Later rows build on earlier ones. The 0.25 written to x in the first row is still expected
  // after x2, made as a copy of it, is set to 9. The speed 2 given to the asset's third motion is
  // looked for again in the last row, where the list is replaced by a table holding one of its own
  // elements: that element must be read out before the old contents go, or "hit" and its speed
  // would be lost.
  const WriteCase cases[] = {
      {"a float parameter", "d:Get('x').float_value = 0.25 return c.anim_params:GetFloat('x')", "0.25",
       [&] { return c.anim_params->GetFloat("x") == 0.25f; }},
      {"an int parameter kept in a local", "local p = d:Get('combo') p.int_value = 7 p.int_value = p.int_value + 1 "
       "return c.anim_params:GetInt('combo')", "8", [&] { return c.anim_params->GetInt("combo") == 8; }},
      // Run moved from (0, 1) to (1, 0): for p = (0.5, 0) it takes half (p·P / |P|²), the centre the rest;
      // where it was, it would take none.
      {"a motion's position, read by the tree's weights",
       "tree.motions:Get(1).pos = Vector2(1, 0) local w = info:_CalBlendTreeWeightSimple2D(0.5, 0) "
       "return w[1] .. ' ' .. w[2]", "0.5 0.5", [&] { return tree->motions[1].pos == engine::Vector2(1, 0); }},
      {"a motion's threshold", "tree.motions:Get(0).threshold = 5 return tree.motions:Get(0).threshold", "5.0",
       [&] { return tree->motions[0].threshold == 5; }},
      {"the asset's parameter", "asset.parameters:Get(1).float_value = 3 return asset.parameters:Get(1).float_value",
       "3.0", [&] { return asset.parameters[1].float_value == 3; }},
      {"the asset's motion", "asset.motions:Get(2).speed = 2 return #asset.motions", "5",
       [&] { return asset.motions[2].speed == 2; }},
      {"the asset's blend tree", "asset.blend_trees:Get(0).parameter_y = 'x' return asset.blend_trees.Count", "1",
       [&] { return asset.blend_trees[0]->parameter_y == "x"; }},
      {"a parameter added to the asset", "asset.parameters:Add(PlayableAnimation.PlayableParameter('w', true)) "
       "return asset.parameters:Get(3).name", "w", [&] { return asset.parameters.size() == 4 && asset.parameters[3].bool_value; }},
      {"a layer's mask taken away", "asset.avatar_masks:Set(2, nil) return tostring(asset.avatar_masks:Get(2))",
       "nil", [&] { return asset.avatar_masks.size() == 3 && !asset.avatar_masks[2]; }},
      {"a mask set from another position", "asset.avatar_masks:Set(0, asset.avatar_masks:Get(1)) return 'ok'", "ok",
       [&] { return asset.avatar_masks[0] == asset.avatar_masks[1] && asset.avatar_masks[0]; }},
      // An element passes where its class is taken, as a copy: the two stay apart.
      {"an element given as a value", "d:Set('x2', d:Get('x')) d:Get('x2').float_value = 9 "
       "return c.anim_params:GetFloat('x') .. ' ' .. c.anim_params:GetFloat('x2')", "0.25 9.0",
       [&] { return c.anim_params->GetFloat("x") == 0.25f && c.anim_params->GetFloat("x2") == 9; }},
      {"a motion copied into another position", "tree.motions:Set(0, tree.motions:Get(1)) tree.motions:Get(0).speed = 3 "
       "return tree.motions:Get(1).speed", "1.0", [&] { return tree->motions[0].speed == 3 && tree->motions[0].pos == tree->motions[1].pos; }},
      // States, layers and trees are the objects themselves.
      {"a state of the map", "c:GetLayer(0).state_dict:Get('run').fade_speed = 3 return 'ok'", "ok",
       [&] { return c.GetLayer(0)->FindState("run")->fade_speed == 3; }},
      {"a layer of the list", "c.state_layers:Get(1).weight = 0.5 return c:GetLayer(1).weight", "0.5",
       [&] { return c.GetLayer(1)->weight == 0.5f; }},
      {"a table assigned to a list replaces it", "asset.motions = {asset.motions:Get(2)} return #asset.motions", "1",
       [&] { return asset.motions.size() == 1 && asset.motions[0].state_name == "hit" && asset.motions[0].speed == 2; }},
  };
  RunWriteCases(cases);
}

// An element is looked up again at each use: once its owner is gone or it left the container, using it
// is a script error that says which, and the other elements are untouched.
TEST_F(UnitsApi, AnElementWhoseOwnerIsGoneOrThatWasRemovedFailsClearly) {
  // The asset belongs to this shared_ptr. Lua is handed the raw pointer and does not keep it
  // alive, so the reset below destroys it while the script still holds an element of its parameter
  // list.
  auto own = std::make_shared<AssetPlayableAnimator>();
  own->parameters = {PlayableParameter("a", 1.0f)};
  engine::lua::PushValue(lua_.state(), own.get());
  lua_setglobal(lua_.state(), "own");
  auto& c = *hero_->GetComponent<PlayableAnimator>()->controller;
  auto tree = c.GetLayer(0)->FindState("move")->blend_tree_info->blend_tree;
  // The table elements outlives the chunk, its locals do not. It gathers elements that become
  // invalid in different ways: taken out of a living container, or left behind by an owner that
  // goes away. Kept is at position 0, so removing position 1 does not disturb it.
  ASSERT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    local d = pa.controller.anim_params.parameter_dict
    local p = PlayableAnimation.PlayableAnimatorParameter()
    p:AddFloat("f", 1)
    local t = PlayableAnimation.PlayableBlendTree()
    t.motions = {PlayableAnimation.PlayableMotion()}
    local motions = pa.controller:GetLayer(0):FindState("move").blend_tree_info.blend_tree.motions
    elements = {removed_parameter = d:Get("x"), removed_motion = motions:Get(1), kept = motions:Get(0),
                own_parameter = p.parameter_dict:Get("f"), own_motion = t.motions:Get(0), asset = own.parameters:Get(0)}
    d:Remove("x")
    motions:RemoveAt(1)
    return "ok")"),
            "ok");
  // Must come after the chunk above has fetched own.parameters:Get(0), which needs a living owner.
  own.reset();
  // A format string for snprintf with one %s for the element's key, so a literal percent sign
  // added to the script would have to be doubled. Motions have a speed and parameters a
  // float_value, so the same script serves both kinds. The two protected calls report separately,
  // and one that got through would show as "true".
  const char* kUse = R"(
    collectgarbage() collectgarbage()
    local e = elements["%s"]
    local read, r = pcall(function() return e.speed or e.float_value end)
    local wrote, w = pcall(function() if e.speed then e.speed = 2 else e.float_value = 2 end end)
    return tostring(read) .. " " .. tostring(wrote) .. ": " .. tostring(w))";
  const struct {
    const char* element;
    const char* result;
  } cases[] = {
      {"removed_parameter", "PlayableAnimatorParameter.parameter_dict: the element \"x\" is no longer there"},
      {"removed_motion", "PlayableBlendTree.motions: the element at position 1 is no longer there (the list holds 1)"},
      {"own_parameter", "PlayableAnimatorParameter.parameter_dict: its owner was destroyed"},
      {"own_motion", "PlayableBlendTree.motions: its owner was destroyed"},
      {"asset", "AssetPlayableAnimator.parameters: its owner was destroyed"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.element);
    // snprintf cuts the text at 599 characters instead of overrunning the buffer, but a cut script
    // would no longer parse; a longer kUse needs a larger buffer.
    char script[600];
    std::snprintf(script, sizeof script, kUse, k.element);
    const std::string r = Eval(script);
    // Both calls must have failed; the rest of the text is the message from the second one.
    EXPECT_EQ(r.rfind("false false: ", 0), 0u) << r;
    EXPECT_NE(r.find(k.result), std::string::npos) << r;
  }
  // The neighbour's removal leaves this element usable, because position 0 still exists.
  EXPECT_EQ(Eval("local e = elements.kept e.speed = 4 return e.speed"), "4.0");
  // Fatal, since the next line indexes the first motion.
  ASSERT_EQ(tree->motions.size(), 1u);
  EXPECT_EQ(tree->motions[0].speed, 4);
  // A list's element stands for its position: one inserted before it takes its place.
  EXPECT_EQ(Eval(R"(
    local e = elements.kept
    hero:GetComponent("PlayableAnimator").controller:GetLayer(0):FindState("move").blend_tree_info.blend_tree
        .motions:Insert(0, PlayableAnimation.PlayableMotion("lean", nil, 1))
    return e.state_name .. " " .. e.speed)"),
            "lean 1.0");
}

// A game's own way of driving a unit: its parameters set through the table's elements move the pose.
TEST_F(UnitsApi, AGameScriptDrivesABlendTreeThroughTheParameterElements) {
  // SetMove is a global function that keeps params as an upvalue, so later chunks can call it. The
  // type test passes over parameters that are not floats. The and/or chain works for a coordinate
  // of 0 because 0 counts as true in Lua; p.float_value is the fallback for names other than x and
  // y.
  ASSERT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    pa:PlayBlendTree("move", 1, 0, 0, 0)
    local params = pa.controller.anim_params.parameter_dict
    function SetMove(x, y)
      for _, name in ipairs(params:Keys()) do
        local p = params:Get(name)
        if p.type == PlayableAnimation.PlayableParameterType.Float then
          p.float_value = (name == "x" and x) or (name == "y" and y) or p.float_value
        end
      end
    end
    SetMove(0, 0.5)
    return "ok")"),
            "ok");
  // Between idle (0, 0), Hips z = 0, and run (0, 1), Hips z = 1: half of each.
  Frames(1, 0.1f);
  EXPECT_NEAR(Bone(hero_, "Hips")->localPosition().z, 0.5f, 1e-5f);
  // At (0, 1) the parameters sit exactly on run's position: (0·0 + 1·1) / 1 = 1, so run takes the
  // full weight, idle keeps none and Hips z becomes 1.
  ASSERT_EQ(Eval("SetMove(0, 1) return 'ok'"), "ok");
  Frames(1, 0.1f);
  EXPECT_NEAR(Bone(hero_, "Hips")->localPosition().z, 1, 1e-5f);
}

TEST_F(UnitsApi, ScriptsBuildTheirOwnControllerLayerAndParameters) {
  // The clip is borrowed from the unit's own controller and everything else is built by the
  // script. EnableState starts walk at 0.5 s and Update(0.1) does not move that time, hence "walk
  // 0.5 1" with one slot in use. The integer 3 yields a parameter of type 0, while 3.5 is read
  // back from float_value. In the tree, (0, 0.5) against a motion at (0, 1) gives it 0.5, and the
  // motion left without a position gets the remaining 0.5.
  EXPECT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    local c = PlayableAnimation.PlayableAnimatorController(pa.graph, hero)
    c:AddLayer(0, nil)
    local clip = pa.controller:GetAllState().walk
    c:AddState("walk", clip, 0)
    c:EnableState("walk", 0.5, 0)
    c:Update(0.1)
    local layer = c:GetLayer(0)
    local p = PlayableAnimation.PlayableParameter("n", 3)
    local f = PlayableAnimation.PlayableParameter("f", 3.5)
    local tree = PlayableAnimation.PlayableBlendTree()
    tree.blend_type = PlayableAnimation.BlendTreeType.Simple2D
    local m = PlayableAnimation.PlayableMotion("a", clip, 1)
    m.pos = Vector2(0, 1)
    tree.motions = { m, PlayableAnimation.PlayableMotion("b", clip, 1) }
    local info = PlayableAnimation.BlendTreeInfo(pa.graph, tree)
    local w = info:_CalBlendTreeWeightSimple2D(0, 0.5)
    return string.format("%s %g %d; %d %g; %g %g; model %s", layer:FindState("walk").state_name,
      layer:FindState("walk"):GetTime(), #layer.index2state_list, p.type, f.float_value, w[1], w[2], c.model_go.name)
  )"),
            "walk 0.5 1; 0 3.5; 0.5 0.5; model " + hero_->name());
  // Missing objects and wrong calls are script errors, not crashes.
  EXPECT_NE(Eval(R"(return hero:GetComponent("PlayableAnimator").controller:RemoveLayer(9))").find("error:"),
            std::string::npos);
}

}  // namespace

namespace {

// Adds a second unit, the global "helped", whose engine animator is driven while hero stays as
// UnitsApi made it.
class AnimatorHelpers : public UnitsApi {
 protected:
  void SetUp() override {
    UnitsApi::SetUp();
    helped_ = Make("Helped");
    ASSERT_TRUE(helped_);
    engine::lua::PushValue(lua_.state(), helped_);
    lua_setglobal(lua_.state(), "helped");
    animator_ = helped_->GetComponent<engine::Animator>();
    // One frame of 0.1 s passes before the test body, and clip times expected later have to count
    // it.
    Frames(1, 0.1f);
  }
  engine::GameObject* helped_ = nullptr;
  // Points at a component of helped_ and is valid as long as that unit exists.
  engine::Animator* animator_ = nullptr;
};

TEST_F(AnimatorHelpers, PlayAnimDividesTheOffsetBySpeedsAboveZero) {
  // The offset passed is 0.5 s. At speed 2 the clip starts at 0.5 / 2 = 0.25 s; at speed 0 there
  // is nothing to divide by, so the offset is used as it is.
  const struct {
    float speed, start;
  } cases[] = {{2, 0.25f}, {0, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    EXPECT_EQ(Eval("helped:GetComponent('Animator'):PlayAnim('walk', " + std::to_string(c.speed) +
                   ", 0.5, 0.1) return 'ok'"),
              "ok");
    EXPECT_EQ(animator_->speed(), c.speed);
    // While the crossfade runs, walk is the next state and not yet the current one.
    const auto next = animator_->GetNextAnimatorStateInfo(0);
    // Fatal, because the time checked below would otherwise belong to another state.
    ASSERT_TRUE(next.IsName("walk"));
    // normalizedTime is a fraction of the clip, so multiplying by the length gives seconds.
    EXPECT_NEAR(next.normalizedTime * next.length, c.start, 1e-5f);
    EXPECT_TRUE(animator_->IsInTransition(0));
    // With the speed left at 0 time would stand still. Back at 1, the three frames (0.3 s) carry
    // the animator past the 0.1 s fade, so that the next case starts from a settled state.
    animator_->SetSpeed(1);
    Frames(3, 0.1f);
  }
  // Here the speed goes to the named float parameter "spd", and the animator's own speed stays at
  // the 1 set at the end of the loop.
  EXPECT_EQ(Eval(R"(
    local a = helped:GetComponent("Animator")
    a:PlayLayerAnim("strike", 2, 1, 0.4, 0, "spd")
    return string.format("%g %g %s", a:GetFloat("spd"), a.speed, tostring(a:IsStateExist("strike", 1))) )"),
            "2 1 true");
  // With a fade of 0 strike is the current state of layer 1 at once. Its start is 0.4 / 2 = 0.2 s,
  // and 0.6 is the length of strike.
  EXPECT_NEAR(animator_->GetCurrentAnimatorStateInfo(1).normalizedTime * 0.6f, 0.2f, 1e-5f);
}

TEST_F(AnimatorHelpers, ClipLengthTablesGiveLoopsAndOnceClipsTheirOwnValues) {
  // The two tables treat clips in opposite ways. GetAllAnimLength gives 0 for the looping walk and
  // the length 0.6 for strike; GetAnimDict gives the length 1.2 for walk and -1 for strike.
  // math.type is checked because the 0 is an integer, which a script would print as "0" and not
  // "0.0". GetAnimLength answers 0 for an unknown name.
  EXPECT_EQ(Eval(R"(
    local a = helped:GetComponent("Animator")
    local all, dict = a:GetAllAnimLength(), a:GetAnimDict()
    return string.format("%s %s %g; %g %g; %g %g; %s %s", math.type(all.walk), tostring(all.walk), all.strike,
      dict.walk, dict.strike, a:GetAnimLength("strike"), a:GetAnimLength("none"),
      tostring(a:IsStateExist("walk", 0)), tostring(a:IsStateExist("nope", 0))) )"),
            "integer 0 0.6; 1.2 -1; 0.6 0; true false");
  // Without a controller the two table calls return empty tables, so n stays 0, but asking for a
  // single clip's length raises an error.
  EXPECT_EQ(Eval(R"(
    local bare = GameObject.New("Bare"):AddComponent("Animator")
    local n = 0
    for _ in pairs(bare:GetAllAnimLength()) do n = n + 1 end
    for _ in pairs(bare:GetAnimDict()) do n = n + 1 end
    local ok, err = pcall(function() return bare:GetAnimLength("walk") end)
    return n .. " " .. tostring(ok) .. " " .. tostring(err):match("has no controller") )"),
            "0 false has no controller");
  EXPECT_NE(Eval("return helped:GetComponent('Animator'):GetAnimLength()").find("No matched override function to call"),
            std::string::npos);
  // Four frames here and the one in SetUp make 5 × 0.1 = 0.5 s. The format with one decimal hides
  // the rounding left by adding 0.1 repeatedly.
  Frames(4, 0.1f);
  EXPECT_EQ(Eval("return string.format('%.1f', helped:GetComponent('Animator'):GetCurAnimTime(0))"), "0.5");
}

TEST_F(AnimatorHelpers, ASceneObjectsPlayAnimDrivesEveryAnimationComponentItCarries) {
  EXPECT_EQ(Eval("helped:PlayAnim('strike', 0.2) return 'ok'"), "ok");
  // The call names no layer, and strike starts on the three layers alike.
  for (int layer = 0; layer < 3; ++layer) EXPECT_TRUE(animator_->GetNextAnimatorStateInfo(layer).IsName("strike"));
  EXPECT_EQ(Eval("helped:PlayAnim('walk', 0, 0.3) return 'ok'"), "ok");
  // With a fade of 0 walk replaces strike at once, so it is read as the current state. The third
  // argument is the start time: the fraction times walk's 1.2 s must give 0.3.
  EXPECT_NEAR(animator_->GetCurrentAnimatorStateInfo(2).normalizedTime * 1.2f, 0.3f, 1e-5f);
  EXPECT_NE(Eval("helped:PlayAnim('walk')").find("No matched override function to call"), std::string::npos);
  // The playable animator and its dictionary of clip states.
  EXPECT_EQ(Eval(R"(
    hero:PlayAnim("run", 0)
    local pa = hero:GetComponent("PlayableAnimator")
    local names = {}
    for name, clip in pairs(pa:GetAnimDict()) do names[#names + 1] = name .. "=" .. clip.name end
    table.sort(names)
    return table.concat(names, " ") .. "; " .. tostring(pa.controller:GetLayer(0):FindState("run").enabled) )"),
            "hit=hit idle=idle run=run walk=walk; true");
  // Without a controller of its own the playable animator fails the call before the animator is reached.
  engine::GameObject* legacy = Make("Legacy");
  ASSERT_TRUE(legacy);
  engine::lua::PushValue(lua_.state(), legacy);
  lua_setglobal(lua_.state(), "legacy");
  // Listing the clips puts up with a missing controller and gives an empty table; the PlayAnim
  // call below does not.
  EXPECT_EQ(Eval("local n = 0 for _ in pairs(legacy:GetComponent('PlayableAnimator'):GetAnimDict()) do n = n + 1 end "
                 "return n"),
            "0");
  EXPECT_NE(Eval("legacy:PlayAnim('idle', 0.1)").find("has no controller"), std::string::npos);
  EXPECT_FALSE(legacy->GetComponent<engine::Animator>()->IsInTransition(0));
}

}  // namespace

namespace {

TEST_F(UnitsApi, ScriptsSetTheUnitsIdentifierToAnyNumberOrTextAndTintIt) {
  // The identifier keeps the kind of value it was given: integer, text, fraction or nil. The
  // exception is 1 << 40, an integer in Lua that reads back as a float. A table is refused. The
  // values go through tostring where they may be nil, since a nil would leave no entry for
  // table.concat to join.
  EXPECT_EQ(Eval(R"(
    local u = hero:GetComponent("GameUnitController")
    local seen = { math.type(u.unit_guid) .. " " .. u.unit_guid }
    u.unit_guid = "hero-7"
    seen[#seen + 1] = u.unit_guid
    u.unit_guid = 1 << 40
    seen[#seen + 1] = math.type(u.unit_guid)
    u.unit_guid = 2.5
    seen[#seen + 1] = tostring(u.unit_guid)
    u.unit_guid = nil
    seen[#seen + 1] = tostring(u.unit_guid)
    local ok = pcall(function() u.unit_guid = {} end)
    seen[#seen + 1] = tostring(ok)
    u:SetColor(Color(1, 1, 1, 0.5))
    seen[#seen + 1] = tostring(u.color.a) .. " " .. #u.renderers .. " " .. GameUnitController.unit_alpha_queue
    return table.concat(seen, ", ") )"),
            "integer 5, hero-7, float, 2.5, nil, false, 0.5 0 3000");
}

}  // namespace

namespace {

TEST_F(UnitsApi, ALayerIndexTheLayerMixerCannotTakeIsAScriptErrorBeforeAnythingGrows) {
  auto& c = *hero_->GetComponent<PlayableAnimator>()->controller;
  // 65536 is the first index past the limit, and 2147483647 is the largest 32-bit signed integer,
  // where adding one to get a count would overflow.
  for (const char* index : {"65536", "50000000", "2147483647"}) {
    SCOPED_TRACE(index);
    // AddLayer is passed to pcall as a function with c as its explicit self. The %( and %) in the
    // pattern stand for literal parentheses.
    EXPECT_EQ(Eval(std::string("local c = hero:GetComponent('PlayableAnimator').controller "
                               "local ok, e = pcall(c.AddLayer, c, ") + index + ", nil) "
                               "return tostring(ok) .. ' ' .. tostring(e):match('out of range %(0 to 65535%)')"),
              "false out of range (0 to 65535)");
    // The layer list and the mixer's inputs must agree, so both are checked after a refusal:
    // neither may have grown on its own.
    EXPECT_EQ(c.state_layers.size(), 3u);
    EXPECT_EQ(c.layer_mixer.GetInputCount(), 3);
  }
  // The last index the mixer takes is a layer like any other.
  EXPECT_EQ(Eval("local c = hero:GetComponent('PlayableAnimator').controller c:AddLayer(65535, nil) "
                 "return c:GetLayer(65535).layer_index"), "65535");
  // Inputs count from 0, so reaching index 65535 takes 65536 of them.
  EXPECT_EQ(c.layer_mixer.GetInputCount(), 65536);
  // A layer's index is also its input on the mixer; the two must stay the same number.
  EXPECT_EQ(c.layer_mixer.GetInput(65535), c.state_layers[65535]->mixer());
}

TEST_F(UnitsApi, NumbersThatAreNotFiniteAreRefusedAndNothingKeepsThem) {
  // c, l0, run, motion and param are globals on purpose, for the chunks that follow. The crossfade
  // gives run a target weight of 1 and a fade speed of 1 / 0.5 = 2, the values expected to survive
  // below.
  ASSERT_EQ(Eval(R"(
    local pa = hero:GetComponent("PlayableAnimator")
    pa:Crossfade("run", 1, 0, 0.5, 0)
    c, l0 = pa.controller, pa.controller:GetLayer(0)
    run = l0:FindState("run")
    motion = PlayableAnimation.PlayableMotion("m", nil, 1)
    param = PlayableAnimation.PlayableParameter("f", 1.5)
    c:SetFloatParamValue("x", 0.25)
    return "ok")"),
            "ok");
  // Fields the scripts write: a script error, the old value kept.
  for (const char* write :
       {"l0.weight = 0/0", "run.weight = 1/0", "run.target_weight = 0/0", "run.fade_speed = 0/0",
        "run.cur_time = -1/0", "motion.threshold = 0/0", "motion.pos = Vector2(0/0, 0)", "motion.speed = 1/0",
        "param.float_value = 0/0", "PlayableAnimation.PlayableParameter('p', 1e300)",
        "PlayableAnimation.PlayableParameter('p', 0/0)", "PlayableAnimation.PlayableParameter('p', 1 << 40)"}) {
    SCOPED_TRACE(write);
    // An assignment is a statement and cannot be returned, so it is wrapped in a function and
    // pcall's verdict is returned instead. Among the values tried, 1e300 is finite in Lua's
    // doubles but far beyond the largest float, about 3.4e38, and 1 << 40 does not fit in 32 bits.
    EXPECT_EQ(Eval(std::string("local ok, e = pcall(function() ") + write + " end) return tostring(ok)"), "false");
  }
  // Read in a separate chunk after the whole loop, so a value that slipped in before its error was
  // raised would show. 1 and 2 are run's target and fade speed from the crossfade, and 1.5 is the
  // parameter's first value.
  EXPECT_EQ(Eval("return string.format('%g %g %g %g %g %g %g', l0.weight, run.weight, run.target_weight, "
                 "run.fade_speed, motion.threshold, motion.speed, param.float_value)"),
            "0 0 1 2 0 1 1.5");
  // The fade speed does take infinity, although it refused 0/0 above.
  EXPECT_EQ(Eval("run.fade_speed = math.huge return tostring(run.fade_speed)"), "inf");  // lands at once
  // The setters: the animation setters' logged refusal, the old value kept.
  EXPECT_EQ(Eval(R"(
    c:SetLayerWeight(1, 0/0)
    run:FadeTo(0/0, 1)
    run:FadeTo(0.5, 0/0)
    run:SetWeight(0/0)
    run:ForceWeight(1/0)
    run:SetTime(0/0)
    l0:SetInputWeight("run", 0/0)
    c:SetFloatParamValue("x", 0/0)
    l0:SetLayerSpeed(0/0)
    hero:GetComponent("PlayableAnimator"):Crossfade("run", 0/0, 1/0, 0.5, 0)
    return string.format("%g %g %g %g %g", c:GetLayer(1).weight, run.target_weight, run.weight, run.cur_time,
                         c.anim_params:GetFloat("x")))"),
            "0 1 0 0 0.25");
  // Still the 1 from the first Crossfade: neither SetLayerSpeed nor the second Crossfade got its
  // 0/0 through to the mixer.
  EXPECT_EQ(hero_->GetComponent<PlayableAnimator>()->controller->GetLayer(0)->mixer().GetSpeed(), 1);
  // Unlike the field writes, these setters do not raise, so the script above ran to its end and
  // the log is where a refusal can be seen. FadeTo has a separate message for its weight and for
  // its speed.
  EXPECT_TRUE(logs.Contains("PlayableAnimatorController.SetLayerWeight: the weight is not a finite number; refused"));
  EXPECT_TRUE(logs.Contains("PlayableStateInfo.FadeTo: the weight is not a finite number; refused"));
  EXPECT_TRUE(logs.Contains("PlayableStateInfo.FadeTo: the speed is not a finite number; refused"));
  EXPECT_TRUE(logs.Contains("PlayableStateInfo.SetTime: the time is not a finite number; refused"));
}

}  // namespace
