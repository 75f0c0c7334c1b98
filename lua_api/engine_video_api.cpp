// The video player for the scripts (engine/video/video_player.h says what each call does).
#include "engine/lua/lua_binding.h"
#include "engine/video/video_player.h"
#include "lua_api/lua_api.h"

namespace lua_api {

void RegisterEngineVideo(lua_State* L) {
  using engine::VideoPlayer;
  namespace lua = engine::lua;
  lua::Class<VideoPlayer, engine::Behaviour>(L, "VideoPlayer")
      // A source judged as it is set: an address, or a file in the game's folders looked at beneath its
      // folder, so that isPrepared tells nothing of files elsewhere.
      .Property("url", &VideoPlayer::url, [](VideoPlayer& v, lua::ReadSource url) { v.SetSource(std::move(url)); })
      .Property("isLooping", &VideoPlayer::isLooping, &VideoPlayer::SetLooping)
      .Property("playOnAwake", &VideoPlayer::playOnAwake, &VideoPlayer::SetPlayOnAwake)
      .Property("length", &VideoPlayer::length)
      .Property("time", &VideoPlayer::time, &VideoPlayer::SetTime)
      .Property("isPrepared", &VideoPlayer::isPrepared)
      .Property("isPlaying", &VideoPlayer::isPlaying)
      .Property("isPaused", &VideoPlayer::isPaused)
      .Method("Prepare", &VideoPlayer::Prepare)
      .Method("Play", &VideoPlayer::Play)
      .Method("Pause", &VideoPlayer::Pause)
      .Method("Stop", &VideoPlayer::Stop)
      .Event("prepareCompleted", &VideoPlayer::prepareCompleted)
      .Event("loopPointReached", &VideoPlayer::loopPointReached)
      .Event("errorReceived", &VideoPlayer::errorReceived);
}

}  // namespace lua_api
