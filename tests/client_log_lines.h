/*
 * Holds two fixed sets of harmless log texts for tests: one in the client's own wording, one in
 * the wording of scripts, Lua and SDKs. Each function takes no argument, reads no state and builds
 * its vector anew, so calls may come in any order and a caller may change its copy without
 * touching another's. Being inline, the functions can be included by several source files of one
 * program without clashing definitions. The texts are plain data, and no check is made here.
 */
#pragma once
// Lines the client writes of its own, as its log calls in each folder make them (with realistic values),
// and the ordinary texts a game logs: script messages, Lua errors and tracebacks, file paths and SDK
// answers. None carries a secret, so each is written byte for byte.
#include <string>
#include <vector>

namespace client_log_lines {

// Several entries come close to what a secret looks like without holding one: the AkSk line gives
// only a status code, the token line only says that it expired and is requested again, and
// SecretFunctionName is the name of an operation. They show that a word such as token or secret in
// a line is no reason to alter it. An entry added here has to keep to that rule, so it may name a
// credential but must not contain a value for one.
inline std::vector<std::string> OwnLines() {
  // Neighbouring string literals are joined by the compiler, so an entry split over two source
  // lines is still one element: the failed download ends in "404" from its second literal. For the
  // same reason a forgotten comma would silently merge two entries into one. Odd spelling and
  // spacing belong to the data, such as "sava path", "InstertRect" or the space after "out of
  // range!", and tidying them would change the bytes under test. The Chinese lines need the source
  // to stay in an encoding the compiler reads correctly.
  return {
      // host
      "===================InitGameLog===============",
      "GameEntry.Restart: 1",
      "GameEntry.OnWantsToQuit",
      "DefaultWebProxy = null",
      "日志文件打开失败:cannot open /home/player/.local/share/gameclient/gamelog.txt",
      "Init Script Bytes Read failed! game.pack: read error",
      "LuaScriptReader.LuaLoader: override game/scenario.lua rejected by the packer",
      "LuaScriptReader: override files in /home/player/dev/scripts replace 3 scripts of the packs",
      "LuaRuntime: script loader failed for game.scenario: bad header",
      "io.open: /etc/passwd is outside the game's folders",
      "~NativeAppUtils.ReadBinaryFile: /etc/passwd is outside the game's folders",
      "NativeAppUtils.ReadFile: path contains a NUL byte",
      "NativeAppUtils.ReadFile: request failed for http://127.0.0.1:8080/p/x.txt: 404",
      "NativeAppUtils.CompressImage: cannot decode /data/cache/shot_12.png",
      "GameEvent的event_tag类型必须是int或者字符串",
      "export logic data success, file name battle_20261219.json",
      "sava path:/home/player/.local/share/gameclient/battle.csv",
      "Some function not remove temp value from lua stack. You should fix it.",
      // assets
      "VeritySet: a running pass is replaced",
      "VeritySet stopped by ClearAll",
      "VeritySet before start-up",
      "_ReadFile fail:file not exist :/game/assets/Android/_AssetBundleSetVersion.txt",
      "ReadVersion fail:/game/assets/Android/_AssetBundleSetVersion.txt",
      "ReadState error:/data/download/_AssetBundleState.txt",
      "ReadState: torn record dropped (short line), 41 records kept",
      "AssetBundleDataBase LoadAssetBundle download failed: ui_main.abd http://127.0.0.1:8080/ui_main.abd : "
      "404",
      "AssetBundleDownloader _FailDownload: 10 http://127.0.0.1:8080/ui_main.abd : md5 mismatch",
      "AssetBundleManager.LoadSceneAsync: scene \"LanternList\" did not load: no such bundle is shipped",
      "AssetBundle.LoadAsset: no asset \"Hero\" in ui_main.abd",
      "LoadAssetBundle failed: /data/download/ui_main.abd (bundle ui_main.abd)",
      "ReleaseAsset ref_count < 0: ui/hero.prefab -1",
      "ShaderMgr.InitByGame: 2 of the 14 shaders are listed nowhere",
      "RequestAtlas: ui_icons",
      "GameResourceMgr SetEmojiInfo: no emoji handler installed",
      // platform
      "SDK InitSDK start",
      "SDKMgr CallSDK: TestZelto Test1 {\"level\":3,\"lang\":\"zh-CN\"}",
      "SDKBase CallSDK Error: CommonZelto SecretFunctionName CommonZelto has no operation named "
      "SecretFunctionName",
      "SDKBase CallSDK Error: CommonZelto InitSDK CommonZelto has no operation named InitSDK",
      "SDKBase CallLua: TestZelto SDKResponse {\"code\":0}",
      "SDKHostAppZelto InitSDK complete: 0",
      "SDKHostAppZelto SetKeepScreenOn: keep the screen on",
      "GetHostAddresses, host:cdn.example.org, ip:10.0.0.2",
      "KUP -> RequestAkSk: code = 200",
      "KUP -> uploadFile: code = 403",
      "token过期，重新请求aksk",
      "KUP upload failed: 403 Forbidden",
      "SpeexDecodeData Failed!!!!! -3",
      "SDK DownloadServerConfig: the SDK description has no server_config_url, none is read",
      // engine
      "Material.SetPass: pass 2 is not a pass of \"UI/Default\"",
      "Graphics.Blit: pass 3 of \"Hidden/Blur\" is not a pass of its shader",
      "InstertRect: contains key 42",
      "Camera.aspect: -1.000000 is not a positive aspect",
      "GameObject.AddComponent: unknown component type 'Rigidbody3' on 'Hero'",
      "SceneManager.UnloadSceneAsync: no loaded scene 'Battle'",
      "Texture2D.LoadImage: image of 9000x9000 refused",
      "Time.SetTimeScale: the scale must be a finite number of at least 0, got -1.000000",
      "Animation.Play: there is no default clip",
      "AnimatorController.AddParameter: \"hero\": parameter \"speed\" exists already",
      "Playable.ConnectInput: input 2 is out of range",
      "PlayerPrefs Save: could not replace '/data/prefs.json': No space left on device",
      "Font.FromFile: cannot read '/game/fonts/DejaVuSans.ttf'",
      "InputField.asteriskChar: a control character or half of a surrogate pair is refused",
      "Behaviour.StartCoroutine: the routine is null",
      // world, units, ui, effects, tween, text, environment
      "GameSceneMgr.OnPrefabLoadOK: the template map/tree01.prefab did not load",
      "场景中不存在天空盒名字-->Sky_Night",
      "地图在加载完成之前被卸载，请在异步加载完成之后卸载地图，否则Zelto可能会Crash!!!",
      "Add state fail, state:Run has existed!",
      "Remove state fail, state:Jump is not existing!",
      "combine skin error: bone(Bip001 Spine) is not matched!",
      "can't find face anim: smile in Hero/Face",
      "Layer index:Hero 3 is out of range! ",
      "HudMgr: not found hud type HpBar",
      "UIDynamicList.SetOffsetCount: -2 refused: a count is at least 0",
      "UILoopListView: SetCurIndex(12) is outside 1..10",
      "UIGuideMask Can't find event type-->7",
      "EffectAnimBase.SetTime: fx_hit: the time is not a finite number, ignored",
      "TweenManager.ClearAll: failed while the Lua state closed",
      "未知tag:blink",
      "EnvironmentTrigger \"Cave\" has no collider",
      // gameclient
      "gameclient: screenshot of frame 120 saved to /tmp/shots/frame_120.png",
      "gameclient: tapped Canvas/Login/Start at (0.5, 0.5)",
      "gameclient: shipped bundle failed to load: ui_main.abd",
  };
}

// What a game logs: script messages, Lua errors with their tracebacks, file paths, SDK answers.
inline std::vector<std::string> GameTexts() {
  // These texts use words like key, token, sign, session, ticket and password in harmless places:
  // a key to press, a chunk name, a Lua variable, a length of 12. A traceback is one element
  // although it spans several lines. The one beginning with "stack traceback:" has three line
  // breaks inside it and so covers four lines, which lets a test see whether breaks and tabs
  // survive as well. In the Windows path each doubled backslash stands for a single one in the
  // text itself.
  return {
      "first pass: 3 loops done",
      "second pass over 12 tiles",
      "probe4 {\"errMsg\":\"getUserInfo:ok\"}",
      "{\"cloudID\":\"\",\"iv\":\"\"}",
      "{\"errMsg\":\"requestPayment:fail cancel\",\"errCode\":-2}",
      "the ticket office opens at 9",
      "sign the guest book, then press the key E",
      "tel aviv, session 3 of 5",
      "hero reached level 12 (xp 3400/5000)",
      "quest 'The Lost Key' accepted",
      "player typed: good game, well played",
      "game/scenario.lua:12: attempt to index a nil value (field 'hero')",
      "game/scenario.lua:40: bad argument #1 to 'GetKey' (number expected, got nil)",
      "[string \"game.battle\"]:88: attempt to call a nil value (method 'PassTurn')",
      "stack traceback:\n\t[C]: in function 'error'\n\tgame/scenario.lua:12: in function 'update'\n\t[C]: in "
      "?",
      "game/scenario.lua:3: boom\nstack traceback:\n\tgame/scenario.lua:3: in main chunk",
      "[string \"key\"]:2: attempt to perform arithmetic on a nil value (global 'token')\nstack traceback:\n\t"
      "[string \"token\"]:4: in main chunk\n\tgame/login.lua:12: in upvalue 'password'\n\tgame/login.lua:3: in "
      "local 'key'\n\t(...tail calls...)\n\t[string \"login\"]:8: in method 'SetPass'\n\t[C]: in ?",
      "[string \"password_check\"]:1: '=' expected near 'pass'",
      "/home/player/.local/share/gameclient/logs/gamelog_2026-12-19_22-31-10.txt",
      "C:\\Games\\Lantern\\data\\ui_main.abd",
      "assets/Android/ui/key_bindings.json",
      "https://cdn.example.org/bundles/ui_main.abd",
      "version 1.2.3 build 42, score +1200",
      "2026-12-19 22:31:10 +0800",
      "loaded 12 bundles in 0.5 s (100%)",
      "tokenType: Bearer",
      "password_length: 12",
  };
}

}  // namespace client_log_lines
