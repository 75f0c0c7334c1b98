// What the scripts can call: one Register function per folder, each one registration action
// (void(lua_State*)) for the host's binders. See engine/lua/lua_binding.h for how to write one.
#pragma once

#include <lua.hpp>

#include <memory>

#include "engine/core/object.h"

namespace lua_api {

// The engine's classes: Object, GameObject, Component, Behaviour, Transform, RectTransform, the value
// types (engine/lua/lua_value_types.h lists their Lua side), Time, Application, Screen, Input, Debug and
// the engine enumerations. Run it first: later registrations extend these classes.
void RegisterEngine(lua_State* L);
// The animation classes (clips, masks, controllers, Animator, Animation, the playable graph); called by
// RegisterEngine.
void RegisterEngineAnimation(lua_State* L);
// The render folder's classes (engine_render_api.cpp); RegisterEngine calls it last.
void RegisterEngineRender(lua_State* L);
// The interface toolkit's classes (engine_gui_api.cpp); called at the end of RegisterEngine.
void RegisterEngineGui(lua_State* L);
// The video player (engine_video_api.cpp); called at the end of RegisterEngine.
void RegisterEngineVideo(lua_State* L);
// The particle system (engine_particles_api.cpp); called at the end of RegisterEngine.
void RegisterEngineParticles(lua_State* L);

// Keeps an asset that a script made (a material, a texture, ...) alive until it is destroyed
// (Object.Destroy) or the engine resets, as an engine keeps the assets it made: scripts hold weak
// handles only.
void HoldScriptAsset(std::shared_ptr<engine::Object> asset);

}  // namespace lua_api
