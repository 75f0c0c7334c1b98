// The render classes as scripts see them: constructors, properties, range checks, components by name,
// and assets reaching the scripts as their own class.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/core/screen.h"
#include "engine/lua/lua_binding.h"
#include "engine/render/material.h"
#include "engine/render/shader.h"
#include "lua_api/lua_api.h"
#include "tests/engine/content/content_test_support.h"
#include "tests/engine/lua/lua_eval.h"

namespace {

using engine::lua::LuaState;

using lua_test::Eval;

// Holds what a render script needs, and each test makes its own. The resolution is fixed because
// camera cases expect pixel positions computed from 1920 x 1080. The shader exists before any
// script runs, which is what lets Shader.Find('Custom/Unit') succeed. Members are destroyed in
// reverse order, so the Lua state and the assets its scripts still hold go before the shader and
// the loop.
struct Engine {
  Engine() {
    engine::Screen::SetResolution(1920, 1080);
    lua_api::RegisterEngine(state);
  }
  std::string operator()(const std::string& code) { return Eval(state, code); }
  engine::FrameLoop loop;
  std::shared_ptr<engine::Shader> shader = engine::Shader::Create("Custom/Unit");  // as a loaded bundle holds it
  LuaState state;
};

// One script and the text it must give. The scripts of a table run in order in the same state, so
// engine-wide settings changed by one row are still in force for the next.
struct Case {
  const char* code;
  const char* expected;  // a prefix for errors
};

// Takes the array as pointer and count, which the callers get from std::size.
void RunCases(Engine& eval, const Case* cases, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const std::string got = eval(cases[i].code);
    const std::string want = cases[i].expected;
    // rfind with position 0 tests for a prefix. A row that expects "error" accepts any message
    // after that word, while other rows must match exactly. The gtest macros are built to work as
    // unbraced branches of an if and else.
    if (want.rfind("error", 0) == 0) EXPECT_EQ(got.rfind(want, 0), 0u) << cases[i].code << " -> " << got;
    else EXPECT_EQ(got, want) << cases[i].code;
  }
}

// Most rows make an asset, change it and read it back; the error rows pass a null shader, a bad
// size or an enum or queue value out of range.
TEST(RegisterEngineRender, AssetsMadeByScriptsLiveAndCheckTheirArguments) {
  Engine eval;
  // The forced collections check that a material still held by a local keeps its colour and
  // shader. Material(a) copies the keywords but gets an instance id of its own. GetPixels(1, 1, 2,
  // 2) reaches past the edge of a 2 x 2 texture and still returns 2 * 2 = 4 entries. After
  // UploadMeshData(true) the mesh is no longer readable and its vertices come back as an empty
  // list.
  const Case cases[] = {
      {"local m = Material(Shader.Find('Custom/Unit')) m:SetFloat('_Cutoff', 0.5) return m:GetFloat('_Cutoff')", "0.5"},
      {"collectgarbage() local m = Material(Shader.Find('Custom/Unit')) m.color = Color.red collectgarbage()"
       " return tostring(m.color == Color.red) .. ' ' .. m.shader.name", "true Custom/Unit"},
      {"local a = Material(Shader.Find('Custom/Unit')) a:EnableKeyword('K') local b = Material(a)"
       " return tostring(b:IsKeywordEnabled('K')) .. ' ' .. tostring(a:GetInstanceID() ~= b:GetInstanceID())",
       "true true"},
      {"return Material(nil)", "error"},
      {"local m = Material(Shader.Find('Custom/Unit')) m.renderQueue = 9000", "error"},
      {"local t = Texture2D(4, 2) t:SetPixel(1, 1, Color.red) return tostring(t:GetPixel(1, 1) == Color.red) .. t.width",
       "true4"},
      {"return Texture2D(-1, 4)", "error"},
      {"return Texture2D(4, 4, 99)", "error"},
      {"local t = Texture2D(4, 4) t.filterMode = 7", "error"},
      {"local t = Texture2D(2, 2) return #t:GetPixels(1, 1, 2, 2)", "4"},
      {"local rt = RenderTexture(64, 32, 0) return rt.width .. 'x' .. rt.height", "64x32"},
      {"return RenderTexture(0, 32)", "error"},
      {"return RenderTexture(8, 8, 0, 10)", "error"},
      {"local rt = RenderTexture.GetTemporary(16, 16) RenderTexture.active = rt"
       " local same = RenderTexture.active == rt RenderTexture.ReleaseTemporary(rt) return same", "true"},
      {"local m = Mesh() m.vertices = {Vector3(0,0,0), Vector3(1,0,0), Vector3(0,1,0)} m.triangles = {0, 1, 2}"
       " m.uv3 = {Vector2(0,0), Vector2(1,0), Vector2(0,1)} return m.vertexCount .. ' ' .. #m.uv3", "3 3"},
      {"local m = Mesh() m.vertices = {Vector3(0,0,0)} m:UploadMeshData(true)"
       " return tostring(m.isReadable) .. ' ' .. #m.vertices", "false 0"},
      {"local t = Texture2D(8, 8) local s = Sprite.Create(t, Rect(0, 0, 4, 4), Vector2(0.5, 0.5))"
       " return s.pixelsPerUnit", "100.0"},
  };
  RunCases(eval, cases, std::size(cases));
}

TEST(RegisterEngineRender, ComponentsAndSettingsByName) {
  Engine eval;
  // A point straight ahead of the camera lands in the middle of the screen, 1920 / 2 and 1080 / 2,
  // with its depth of 10 as z. Reading r.material makes an instance and puts it in place of the
  // shared material, so sharedMaterial then equals it and the name ends in "(Instance)". There are
  // six quality names, so the levels run from 0 to 5 and 6 is an error. Float properties print
  // with a decimal point even when set from an integer, as 2.0 does.
  const Case cases[] = {
      {"local go = GameObject('Cam') go.tag = 'MainCamera' local c = go:AddComponent('Camera')"
       " return tostring(Camera.main == c) .. ' ' .. c.fieldOfView", "true 60.0"},
      {"local c = GameObject('C'):AddComponent('Camera') local p = c:WorldToScreenPoint(Vector3(0, 0, 10))"
       " return math.floor(p.x + 0.5) .. ',' .. math.floor(p.y + 0.5) .. ',' .. p.z", "960,540,10.0"},
      {"local c = GameObject('C'):AddComponent('Camera') c.clearFlags = 9", "error"},
      {"local go = GameObject('R') local r = go:AddComponent('MeshRenderer')"
       " r.sharedMaterial = Material(Shader.Find('Custom/Unit')) local own = r.material"
       " return tostring(own ~= nil) .. ' ' .. tostring(r.sharedMaterial == own) .. ' ' .. own.name",
       "true true Custom/Unit (Instance)"},
      {"local r = GameObject('R'):AddComponent('MeshRenderer') r.shadowCastingMode = 4", "error"},
      {"local f = GameObject('F'):AddComponent('MeshFilter') f.sharedMesh = Mesh() return tostring(f.mesh ~= nil)",
       "true"},
      {"local l = GameObject('L'):AddComponent('LineRenderer') l.positionCount = 3 l:SetPosition(2, Vector3(1, 2, 3))"
       " return tostring(l:GetPosition(2))", "(1, 2, 3)"},
      {"local l = GameObject('L'):AddComponent('Light') l.type = 1 l.intensity = 2 return l.type .. ' ' .. l.intensity",
       "1 2.0"},
      {"local l = GameObject('L'):AddComponent('Light') l.type = 5", "error"},
      {"RenderSettings.fog = true RenderSettings.fogColor = Color.red"
       " return tostring(RenderSettings.fog) .. ' ' .. tostring(RenderSettings.fogColor == Color.red)", "true true"},
      {"RenderSettings.fogMode = 0", "error"},
      {"QualitySettings.SetQualityLevel(1) return QualitySettings.GetQualityLevel() .. ' ' .. #QualitySettings.names",
       "1 6"},
      {"QualitySettings.SetQualityLevel(6)", "error"},
      {"QualitySettings.lodBias = 0", "error"},
      {"QualitySettings.masterTextureLimit = 2 return QualitySettings.masterTextureLimit", "2"},
  };
  RunCases(eval, cases, std::size(cases));
}

// What scripts set that would break a projection, an order or a conversion is refused: the value is
// kept and the log line says why; sizes beyond the pixel limit are script errors.
TEST(RegisterEngineRender, CameraRangesTextureSizesAndFarReadsFromScriptsAreChecked) {
  // Two kinds of refusal are told apart here: a bad camera value is dropped with a log line and
  // the script carries on, while an oversized texture stops the script.
  Engine eval;
  // The near plane stays at 0.3, read as floor(0.3 * 10 + 0.5) = 3 to hide float rounding. GetInt
  // turns NaN into 0, holds 3e9 at 2147483647 and cuts -2.7 to -2. A ReadPixels rectangle starting
  // at 3e9 copies nothing, so the alpha stays 0. That row also resets RenderTexture.active, which
  // would otherwise carry over into later rows. 8192 x 8193 is 67117056 pixels, one row more than
  // 8192 x 8192.
  const struct {
    const char* code;
    const char* result;
    const char* log;  // "" for none
  } cases[] = {
      {"local c = GameObject('C'):AddComponent('Camera') c.depth = 0/0 return c.depth", "0.0", "Camera.depth: nan refused"},
      {"local c = GameObject('C'):AddComponent('Camera') c.depth = 2 return c.depth", "2.0", ""},
      {"local c = GameObject('C'):AddComponent('Camera') c.nearClipPlane = 0 return math.floor(c.nearClipPlane * 10 + 0.5)", "3",
       "Camera.nearClipPlane: 0 refused"},
      {"local c = GameObject('C'):AddComponent('Camera') c.farClipPlane = 0/0 return c.farClipPlane", "1000.0",
       "Camera.farClipPlane: nan refused"},
      {"local c = GameObject('C'):AddComponent('Camera') c.orthographicSize = 0 return c.orthographicSize", "5.0",
       "Camera.orthographicSize: 0 refused"},
      {"local c = GameObject('C'):AddComponent('Camera') c.nearClipPlane = 0 local p = c:WorldToScreenPoint(Vector3(0, 0, 10))"
       " return math.floor(p.x + 0.5) .. ',' .. math.floor(p.y + 0.5)", "960,540", "Camera.nearClipPlane"},
      {"local rt = RenderTexture(16, 16, 0) RenderTexture.active = rt local t = Texture2D(8, 8)"
       " t:ReadPixels(Rect(3e9, 0, 8, 8), 0, 0) RenderTexture.active = nil return t:GetPixel(0, 0).a", "0.0",
       "Texture2D.ReadPixels"},
      {"local m = Material(Shader.Find('Custom/Unit')) m:SetFloat('_A', 0/0) m:SetFloat('_B', 3e9) m:SetFloat('_C', -2.7)"
       " return m:GetInt('_A') .. ' ' .. m:GetInt('_B') .. ' ' .. m:GetInt('_C')", "0 2147483647 -2", ""},
      {"return Texture2D(16384, 8192)", "error", ""},
      {"return RenderTexture(16384, 8192, 0)", "error", ""},
      {"return RenderTexture.GetTemporary(8192, 8193)", "error", ""},
  };
  for (const auto& c : cases) {
    // Created before the script runs, so that it catches the lines the setters log, and anew for
    // each row.
    engine::testing::LogCapture logs;
    const std::string got = eval(c.code);
    if (std::string(c.result) == "error") EXPECT_EQ(got.rfind("error", 0), 0u) << c.code << " -> " << got;
    else EXPECT_EQ(got, c.result) << c.code;
    // An empty log text skips this check, so such a row tests the result alone.
    if (*c.log) EXPECT_TRUE(logs.Contains(c.log)) << c.code << "\n" << logs.All();
  }
}

// Keywords keep the order they were enabled in, through many enables and disables.
TEST(RegisterEngineRender, KeywordsKeepTheirOrderThroughManyChanges) {
  Engine eval;
  // Disabling the odd numbers leaves the 1000 even ones, K2 to K2000, in order. Enabling K4 again
  // does not move it, and K1, which was removed, returns at the end, making 1001. A removal that
  // swapped in the last entry would break this order.
  EXPECT_EQ(eval("local m = Material(Shader.Find('Custom/Unit'))"
                 " for i = 1, 2000 do m:EnableKeyword('K' .. i) end"
                 " for i = 1, 2000, 2 do m:DisableKeyword('K' .. i) end"
                 " m:EnableKeyword('K4') m:EnableKeyword('K1')"
                 " local k = m.shaderKeywords"
                 " return #k .. ' ' .. k[1] .. ' ' .. k[2] .. ' ' .. k[#k] .. ' ' .. tostring(m:IsKeywordEnabled('K3'))"
                 " .. ' ' .. tostring(m:IsKeywordEnabled('K2000'))"),
            "1001 K2 K4 K1 false true");
  // Assigning a list drops the repeated B and keeps the first position of each name, giving B,A.
  // The copy has its own list, so disabling B there leaves the original unchanged.
  EXPECT_EQ(eval("local m = Material(Shader.Find('Custom/Unit')) m.shaderKeywords = {'B', 'A', 'B'}"
                 " m:EnableKeyword('A') local c = Material(m) c:DisableKeyword('B')"
                 " return table.concat(m.shaderKeywords, ',') .. ' ' .. table.concat(c.shaderKeywords, ',')"
                 " .. ' ' .. tostring(c:IsKeywordEnabled('B'))"),
            "B,A A false");
}

// Covers assets that C++ code hands to Lua, rather than ones a script made itself.
TEST(RegisterEngineRender, AnAssetReachesTheScriptsAsItsClass) {
  Engine eval;
  auto mat = std::make_shared<engine::Material>(engine::Shader::Find("Custom/Unit"));
  mat->SetFloat("_Cutoff", 0.75f);
  // The pointer is cast to the base class on purpose: GetFloat works in the script below only if
  // the binding finds the object's real class, not the static type it was pushed as.
  engine::lua::PushValue(eval.state, std::static_pointer_cast<engine::Object>(mat));
  // lua_setglobal pops the pushed value and stores it under this name, which leaves the stack
  // balanced and keeps the asset reachable for the next script.
  lua_setglobal(eval.state, "loaded");
  // 0.75 is exact in binary, so it passes from float to Lua number and prints without rounding
  // digits.
  EXPECT_EQ(eval("return loaded:GetFloat('_Cutoff')"), "0.75");
  // The same route with a second class: passCount is read through the shader's own binding,
  // although the pointer again has the base type.
  engine::lua::PushValue(eval.state, std::static_pointer_cast<engine::Object>(engine::Shader::Find("Custom/Unit")));
  lua_setglobal(eval.state, "shader");
  EXPECT_EQ(eval("return shader.passCount"), "1");
}

}  // namespace
