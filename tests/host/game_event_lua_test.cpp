/*
 * Checks the shape game events take in Lua. Tests queue events on the shared GameEventMgr, and the
 * fixture then drains that queue, hands it to PushGameEventList as the global `events` and runs a
 * chunk that flattens what it reads into one string to compare. Engine values pass through the
 * callbacks in `pushers_`, filled here with ones that push readable text, so a mismatch shows up
 * in the compared string.
 */
#include "host/game_event_lua.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "host/game_event_mgr.h"

namespace {

class GameEventLuaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    // The manager outlives the fixture, so leftovers of an earlier test are drained here;
    // otherwise they would take events[1] and shift every index the chunks use.
    GameEventMgr::GetInstance()->GetAllEvents();
    pushers_.vector2 = [](lua_State* L, const engine::Vector2& v) {
      lua_pushfstring(L, "v2(%f,%f)", static_cast<double>(v.x), static_cast<double>(v.y));
    };
    pushers_.object = [](lua_State* L, engine::Object& o) { lua_pushfstring(L, "obj:%s", o.name().c_str()); };
  }
  void TearDown() override { lua_close(L_); }

  // Runs `check` (a Lua chunk receiving the event table as ...) and returns its string result.
  std::string Check(const char* check) {
    // Drains the queue, so a second call in one test sees just the events generated since the
    // first.
    PushGameEventList(L_, GameEventMgr::GetInstance()->GetAllEvents(), pushers_);
    lua_setglobal(L_, "events");
    if (luaL_dostring(L_, check) != LUA_OK) return std::string("error: ") + lua_tostring(L_, -1);
    // lua_tostring gives null for anything but a string or number, so a chunk must return one of
    // those; the text is copied before the stack that holds it is cleared.
    std::string out = lua_tostring(L_, -1);
    lua_settop(L_, 0);
    return out;
  }

  engine::FrameLoop loop_;
  lua_State* L_ = nullptr;
  GameEventLuaPushers pushers_;
};

}  // namespace

TEST_F(GameEventLuaTest, EventsBecomeTablesWithTypeTagParametersAndCount) {
  auto* go = engine::GameObject::Create("cell");
  auto* mgr = GameEventMgr::GetInstance();
  mgr->GenerateEvent(GameEventMgr::ET_UISwipeViewChange, int32_t(42), {EventObject(go), int32_t(3)});
  mgr->GenerateEvent(GameEventMgr::ET_EffectEvent, std::string("LightAnim"), {true, 0.5f, engine::Vector2(1, 2)});
  mgr->GenerateEvent(GameEventMgr::ET_UIOnClicked, 2.5, {});
  mgr->GenerateEvent(GameEventMgr::ET_VoiceChat, {}, {std::string("OnUpdateInfo"), std::vector<std::string>{"a", "b"}});
  // table.concat accepts only strings and numbers, hence tostring around booleans and values that
  // may be nil.
  EXPECT_EQ(Check(R"(
    local e1, e2, e3, e4 = events[1], events[2], events[3], events[4]
    return table.concat({#events, e1.event_type, math.type(e1.event_tag), e1.event_tag, e1[1], e1[2], e1.n,
      e2.event_tag, tostring(e2[1]), e2[2], e2[3], e2.n,
      e3.event_tag, e3.n, tostring(e3[1]),
      tostring(e4.event_tag), e4[1], #e4[2], e4[2][2]}, " "))"),
            "4 110 integer 42 obj:cell 3 2 LightAnim true 0.5 v2(1.0,2.0) 3 2.5 0 nil nil OnUpdateInfo 2 b");
}

TEST_F(GameEventLuaTest, EmptyQueueGivesAnEmptyTableAndMissingValuesAreNil) {
  EXPECT_EQ(Check("return tostring(#events)"), "0");
  auto* go = engine::GameObject::Create("gone");
  GameEventMgr::GetInstance()->GenerateEvent(GameEventMgr::ET_UIRelease, int32_t(1),
                                             {EventObject(go), engine::Quaternion(0, 0, 0, 1), std::monostate{}});
  // Destroyed after queueing but before the push, so the reference must be resolved when the table
  // is built. `n` still says 3 although all three slots are nil, which `#` could not tell.
  engine::Object::DestroyImmediate(go);
  EXPECT_EQ(Check("local e = events[1] return tostring(e[1]) .. tostring(e[2]) .. tostring(e[3]) .. e.n"),
            "nilnilnil3");
}

namespace {
struct Payload {
  int n = 0;
};
struct Unconverted {};
}  // namespace

TEST_F(GameEventLuaTest, UserDataGoesThroughTheConverterOfItsTypeOrBecomesNil) {
  // The converter is keyed by the exact stored type, here the shared_ptr and not Payload itself.
  GameEventUserDataPushers::Set<std::shared_ptr<Payload>>(
      [](lua_State* L, const std::shared_ptr<Payload>& p) { lua_pushinteger(L, p->n); });
  pushers_.user_data = &GameEventUserDataPushers::Push;
  GameEventMgr::GetInstance()->GenerateEvent(
      GameEventMgr::ET_UITreeViewSelect, int32_t(1),
      {GameEventUserData{std::make_shared<Payload>(Payload{7})}, GameEventUserData{Unconverted{}}, int32_t(2)});
  EXPECT_EQ(Check("local e = events[1] return table.concat({tostring(e[1]), tostring(e[2]), e[3], e.n}, ' ')"),
            "7 nil 2 3");
}
