// ShaderMgr: the game's shaders by their own names, preloaded from the bundles at start-up, so that
// code building materials at run time finds them even when no loaded material references them.
//
//   ShaderMgr::InitByGame();                                // entry, after the preload; returns at once
//   std::shared_ptr<engine::Shader> s = ShaderMgr::FindShader("Game/Unit");
//
// InitByGame clears the two global shader textures "_DissolutionTex" and "_CausticsTex" (set from
// dissolution_tex and m_caustics_tex, which nothing fills), empties the table and requests the 39
// shader assets of preload_shader_path through GameResourceMgr (one bundle per folder: shader.builtin,
// shader.unit, shader.effect, shader.postprocess, shader.ui, shader.utility, all ".abd"), except those
// whose bundle the set in use does not list: they cannot load, and one error line names them all
// ("ShaderMgr.InitByGame: 39 of the 39 preloaded shaders are not requested: the bundle set in use lists
// none of their bundles (shader.builtin.abd, ...), so FindShader answers for them from the engine's
// shaders: Shader/Builtin/standard, ..."). Each arriving shader is added under the name it declares.
// Nothing waits: until a shader has arrived, FindShader answers with the engine's lookup by name
// (Shader::Find), as it does for any name not in the table. A requested shader that fails to load, or a
// second shader declaring a name already in the table, throws inside its load callback, which the loading manager logs ("Load asset cb error: ", naming the
// shader's path and whether the shipped set lists its bundle); the others are not affected.
//
// The preloaded shader assets are never released: they and their bundles stay loaded until the
// loading manager's ClearAll. InitByGame again without ClearAll requests them again (one more
// reference each). ClearAll replaces the table with an empty one and releases nothing.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/shader.h"
#include "engine/render/texture.h"

class ShaderMgr {
 public:
  static constexpr int kSkyboxMinQueue = 2550;
  static constexpr int kSkyboxMaxQueue = 2650;
  static constexpr int kTransparentQueue = 3000;

  ShaderMgr() = delete;

  static std::shared_ptr<engine::Texture> dissolution_tex;
  static std::shared_ptr<engine::Texture> m_caustics_tex;
  static std::unordered_map<std::string, std::shared_ptr<engine::Shader>> preload_shader;
  static const std::vector<std::string>& preload_shader_path();

  static void InitByGame();
  static void ClearAll();
  // The preloaded shader of that exact name, else the engine's shader of that name, else null.
  static std::shared_ptr<engine::Shader> FindShader(std::string_view name);

  static std::string getSceneLandName() { return "Game/Scene/SceneLand"; }
  static std::string getSceneTreeLeavesName() { return "Game/Scene/SceneTreeLeaves"; }
  static std::string getMovingSceneLandName() { return "Game/Scene/MovingSceneLand"; }
  static std::string getSceneWaterName() { return "Game/Scene/SceneWater"; }
  // The water's name: the edge has no shader of its own.
  static std::string getSceneWaterEdgeName() { return "Game/Scene/SceneWater"; }
  static std::string getSkyboxCustomName() { return "Game/Skybox/Custom"; }
  static std::string getSkyboxCustomAddName() { return "Game/Skybox/Custom Add"; }
  static std::string getGAME_SPECULAR_Macro() { return "GAME_SPECULAR"; }
  static std::string getOutlineColorProperty() { return "_OutlineColor"; }
};
