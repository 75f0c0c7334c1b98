// Memory running out, on every build that runs tests: the process's memory is limited by
// allocation_limit.h, so a failed allocation is the same std::bad_alloc or refusal on the sanitizer
// build as on a full system.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <new>
#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/engine/memory/allocation_limit.h"

namespace engine {
namespace {

// A child fills the memory it may hold with objects of long names until an allocation fails, then the
// frame loop's end destroys them all with memory still full.
TEST(EngineState, ObjectsDestroyedWithMemoryFullStillGoAndTheResetEnds) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int made = 0;
    {
      FrameLoop loop;
      loop.Step(0.02f);
      memory_test::LimitTo(64LL << 20);
      try {
        for (;;) {
          GameObject::Create(std::string(64 * 1024, 'n'));
          ++made;
        }
      } catch (const std::bad_alloc&) {
      }
    }
    ::_exit(made > 100 ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// A script floods the scene with GameObjects until memory is full, then reads the name of every one it
// kept: each read is a name or a script error, never the end of the process; once memory is there
// again the calls work as before.
TEST(LuaBinding, AfterAnAllocationFailureEveryResultIsAValueOrAScriptError) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    lua::SetSystemAllocator(memory_test::SystemResize);
    std::string got;
    {
      FrameLoop loop;
      lua::LuaState state;
      lua_api::RegisterEngine(state);
      lua_test::Eval(state, "kept, read = {}, function(o) return o.name end GameObject('warm').name = 'w'");
      memory_test::LimitTo(24LL << 20);
      got = lua_test::Eval(state, R"(
        local ok, flood = pcall(function() for i = 1, 1e8 do kept[i] = GameObject('kept') end end)
        local names, errors, other = 0, 0, 0
        for i = 1, #kept do
          local ok, v = pcall(read, kept[i])
          if ok and v == 'kept' then names = names + 1
          elseif not ok and (tostring(v):find('not enough memory', 1, true) or tostring(v):find('bad_alloc', 1, true)) then
            errors = errors + 1
          else other = other + 1 end
        end
        RESULT = (#kept > 1000 and 'many' or tostring(#kept)) .. ' ' ..
                 tostring(not ok and (flood:find('not enough memory', 1, true) or flood:find('bad_alloc', 1, true)) ~= nil) ..
                 ' ' .. tostring(names + errors == #kept) .. ' ' .. tostring(errors > 0) .. ' ' .. other
      )");
      memory_test::Unlimit();
      got += "|" + lua_test::Eval(state, "return RESULT") + "|" +
             lua_test::Eval(state,
                            "local g = GameObject('after') return g.name .. ' ' .. tostring(kept[1].name)");
    }
    lua::SetSystemAllocator(nullptr);
    std::fprintf(stderr, "%s\n", got.c_str());
    ::_exit(got == "nil|many true true true 0|after kept" ? 0 : 3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
}  // namespace engine
