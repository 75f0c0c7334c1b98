// Memory running out, on every build that runs tests: the process's memory is limited by
// allocation_limit.h, so a failed allocation is the same std::bad_alloc or refusal on the sanitizer
// build as on a full system.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"
#include "engine/lua/lua_binding.h"
#include "engine/lua/lua_runtime.h"
#include "engine/lua/native_modules.h"
#include "engine/lua/script_path.h"
#include "host/lua_runtime.h"
#include "lua_api/host_api.h"
#include "lua_api/lua_api.h"
#include "tests/engine/lua/lua_eval.h"
#include "tests/engine/memory/allocation_limit.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MEMORY_TEST_ASAN 1
#include <sanitizer/allocator_interface.h>
#endif
#endif

namespace engine {
namespace {

// The bytes the C library's heap holds (the sanitizer's allocator where it stands in for it).
long long HeapBytes() {
#ifdef MEMORY_TEST_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  const struct mallinfo2 m = ::mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
#endif
}

// Runs a chunk as the host runs the scripts (ScriptPcall: past the limit a script's allocation is
// refused) and gives its result as text, or "error: <message>".
std::string RunScript(lua_State* L, const std::string& code) {
  const int base = lua_gettop(L);
  std::string out;
  if (luaL_loadbufferx(L, code.data(), code.size(), "=run", "t") != LUA_OK ||
      lua::ScriptPcall(L, 0, 1, 0) != LUA_OK) {
    out = std::string("error: ") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  } else {
    out = lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil";
  }
  lua_settop(L, base);
  return out;
}

// Calls the global function `name` as the host calls the scripts and appends its result to `out`,
// whose capacity must hold it: nothing is allocated on the C++ side and nothing is compiled, for the
// runs with memory full.
void CallInto(lua_State* L, const char* name, std::string& out) {
  const int base = lua_gettop(L);
  lua_getglobal(L, name);
  if (lua::ScriptPcall(L, 0, 1, 0) != LUA_OK) out.append("error: ");
  out.append(lua_tostring(L, -1) ? lua_tostring(L, -1) : "?");
  lua_settop(L, base);
}

// Runs `body` in a forked child, which exits with its result (0: passed); the test expects 0.
template <class Body>
void ExpectChildPasses(Body body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(body());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal "
                                 << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

// A file of `size` bytes of 'x' in the bare state's temporary folder, which the scripts may read.
std::string FileInReach(const std::string& name, std::size_t size) {
  const std::string path = lua::BareTemporaryFolder() + "/" + name;
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  return path;
}

// Kept reads of a file: every read counts against the one limit, the read that would pass it is
// refused with the function's name, and what the scripts hold stays under the limit. With room for
// ten and a half files, the eleventh read is refused (a hand count).
TEST(LuaMemory, KeptReadsOfAFileStopAtTheLimit) {
  lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  constexpr std::size_t kFile = 1 << 20;
  const std::string path = FileInReach("kept_reads.txt", kFile);
  lua_gc(state, LUA_GCCOLLECT);
  const std::size_t limit = lua::MemoryInUse(state) + 10 * kFile + kFile / 2;
  lua::SetMemoryLimit(state, limit);
  lua_pushstring(state, path.c_str());
  lua_setglobal(state, "PATH");
  const std::string got = RunScript(state, R"(
    kept = {}
    for i = 1, 40 do
      local ok, text = pcall(NativeAppUtils.ReadFile, PATH)
      if not ok then return i .. ' ' .. text end
      kept[i] = text
    end
    return 'all 40 read')");
  EXPECT_EQ(got, "11 NativeAppUtils.ReadFile: not enough memory");
  EXPECT_LE(lua::MemoryInUse(state), limit);
  EXPECT_EQ(RunScript(state, "return #kept .. ' ' .. #kept[10]"), "10 1048576");
  // What was dropped is room again.
  EXPECT_EQ(RunScript(state, "kept = nil collectgarbage() return #NativeAppUtils.ReadFile(PATH)"), "1048576");
  lua::SetMemoryLimit(state, lua::kDefaultMemoryLimit);
}

// A file larger than the room left is refused before it is read: the process's own memory does not
// grow by the file (a read would need 256 MiB where the process may take 16 more).
TEST(LuaMemory, AFileLargerThanTheRoomLeftIsNotRead) {
  lua::LuaState state;
  lua_api::RegisterEngine(state);
  RegisterHostApi(state);
  const std::string path = lua::BareTemporaryFolder() + "/sparse.bin";
  std::filesystem::remove(path);
  std::ofstream(path, std::ios::binary).close();
  std::filesystem::resize_file(path, std::size_t(256) << 20);  // sparse: no disk taken
  lua::SetMemoryLimit(state, lua::MemoryInUse(state) + (std::size_t(64) << 20));
  lua_pushstring(state, path.c_str());
  lua_setglobal(state, "PATH");
  const long long before = memory_test::Held();
  memory_test::LimitTo(16LL << 20);
  const std::string text = RunScript(state, "local ok, e = pcall(NativeAppUtils.ReadFile, PATH) return tostring(e)");
  const std::string binary = RunScript(state, "local ok, e = pcall(NativeAppUtils.ReadBinaryFile, PATH) return tostring(e)");
  const long long grown = memory_test::Held() - before;
  memory_test::Unlimit();
  EXPECT_EQ(text, "NativeAppUtils.ReadFile: not enough memory");
  EXPECT_EQ(binary, "NativeAppUtils.ReadBinaryFile: not enough memory");
  EXPECT_LT(grown, 1LL << 20);
  std::filesystem::remove(path);
  lua::SetMemoryLimit(state, lua::kDefaultMemoryLimit);
}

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

// A flood of GameObjects to the end of memory, then of Lua tables, then the names of the kept objects:
// once the scripts free what they held (Destroy of the objects, the references dropped, a collection)
// the next frame's calls work and the reserve is back. Destroy and collectgarbage run while memory is
// short; the frame's end destroys the objects with memory still full.
TEST(LuaMemory, AfterAFloodTheScriptsFreeWhatTheyHeldAndGoOn) {
  ExpectChildPasses([] {
    lua::SetSystemAllocator(memory_test::SystemResize);
    std::string got;
    got.reserve(4096);
    {
      FrameLoop loop;
      lua::LuaState state;
      lua_api::RegisterEngine(state);
      RunScript(state, R"(
        kept, read = {}, function(o) return o.name end
        GameObject('warm').name = 'w'
        function flood()
          local made = pcall(function() for i = 1, 1e8 do kept[i] = GameObject(string.rep('k', 200)) end end)
          local tables = pcall(function() local t = {} for i = 1, 1e9 do t[i] = {} end end)
          collectgarbage()
          return tostring(made) .. ' ' .. tostring(tables) .. ' ' .. tostring(#kept > 100)
        end
        function read_names()
          for i = 1, #kept do pcall(read, kept[i]) end
          return 'read'
        end
        -- Freeing while memory is short: never refused.
        function free_all()
          for i = 1, #kept do Object.Destroy(kept[i]) end
          kept = nil
          collectgarbage()
          return 'freed'
        end
        function after() local g = GameObject('after') g.name = g.name .. '!' return g.name end
      )");
      loop.Step(0.02f);
      std::string ignored;
      ignored.reserve(256);
      std::vector<void*> taken;
      taken.reserve(1 << 16);
      const auto take_all = [&taken] {
        for (std::size_t size = 64 << 10; size >= 64; size /= 4) {
          while (taken.size() < taken.capacity()) {
            void* p = memory_test::SystemResize(nullptr, size);
            if (p == nullptr) break;
            taken.push_back(p);
          }
        }
      };
      memory_test::LimitTo(12LL << 20);
      CallInto(state, "flood", got);
      // Not a byte more from here on.
      memory_test::LimitTo(0);
      // Each read is a name or a script error (this whole call may end in one): no result to judge.
      CallInto(state, "read_names", ignored);
      // A push of the client's own with memory full spends the reserve (a push cannot be refused), and
      // the frame's other work takes what that gave back, as a client's log lines do.
      take_all();
      lua_pushstring(state, "a value the client pushes, with memory full: the reserve pays for it");
      lua_pop(state, 1);
      take_all();
      got.append(lua::MemoryReserved() ? " 1|" : " 0|");
      CallInto(state, "free_all", got);
      loop.Step(0.02f);  // the frame's end destroys them
      // The next frame: ordinary calls work again, the reserve is back.
      got.append("|");
      CallInto(state, "after", got);
      got.append(lua::MemoryReserved() ? " 1" : " 0");
      for (void* p : taken) memory_test::SystemResize(p, 0);
      memory_test::Unlimit();
    }
    lua::SetSystemAllocator(nullptr);
    std::fprintf(stderr, "%s\n", got.c_str());
    return got == "false false true 0|freed|after! 1" ? 0 : 3;
  });
}

// A std::bad_alloc inside the C functions the runtime gives Lua (the break's hook saying its line, the
// warning function, the logged coroutine.resume) never leaves through Lua's frames: each ends as Lua
// would (the break, the warning, the resume's error result) and the state goes on.
TEST(LuaMemory, ABadAllocInsideTheRuntimesCFunctionsStaysThere) {
  ExpectChildPasses([] {
    std::string got;
    got.reserve(4096);
    {
      LuaRuntime runtime;  // the host's state: its coroutine.resume logs a coroutine's error
      lua_State* L = runtime.state();
      // The host's line functions copy what they are given, as the client's log does.
      SetDebugPrintFunc([](const char* text) { volatile std::size_t n = std::string(text).size(); (void)n; });
      RunScript(L, R"(
        W1, W2 = string.rep('w', 200), string.rep('v', 200)
        function loop() while true do end end
        function warned() warn(W1, W2) return 'warned' end
        function resumed()
          local ok, e = coroutine.resume(coroutine.create(function() error('in the coroutine') end))
          return tostring(ok) .. ' ' .. tostring(e)
        end
        function plain() return tostring(1 + 1) end
      )");
      std::thread breaker([L] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        lua::RequestBreak(L);
      });
      memory_test::LimitTo(0);  // no C++ allocation succeeds from here
      CallInto(L, "loop", got);
      got.append("|");
      CallInto(L, "plain", got);
      got.append("|");
      CallInto(L, "warned", got);
      got.append("|");
      CallInto(L, "resumed", got);
      got.append("|");
      CallInto(L, "plain", got);
      memory_test::Unlimit();
      breaker.join();
      SetDebugPrintFunc(nullptr);
    }
    std::fprintf(stderr, "%s\n", got.c_str());
    return got == std::string("error: ") + lua::kBreakMessage + "|2|warned|false run:6: in the coroutine|2" ? 0 : 3;
  });
}

// lz4.decompress left mid-way by a memory error (its output past the state's limit) frees its
// decompression context: many such calls leave the process's heap as it was.
TEST(LuaMemory, ADecompressionLeftByAMemoryErrorFreesItsContext) {
  lua::LuaState state;
  luaS_openextlibs(state);
  RunScript(state, "lz4 = require('lz4') FRAME = lz4.compress(string.rep('z', 8 << 20))");
  lua_gc(state, LUA_GCCOLLECT);
  lua::SetMemoryLimit(state, lua::MemoryInUse(state) + (1 << 20));
  const auto heap = [] { return HeapBytes(); };
  const std::string call = "local ok, e = pcall(lz4.decompress, FRAME) return tostring(ok) .. ' ' .. tostring(e)";
  EXPECT_EQ(RunScript(state, call), "false not enough memory");
  lua_gc(state, LUA_GCCOLLECT);
  const long long before = heap();
  for (int i = 0; i < 50; ++i) RunScript(state, call);
  lua_gc(state, LUA_GCCOLLECT);
  // A context holds its window and block buffers, some 100 KiB and more: 50 lost would be megabytes.
  EXPECT_LT(heap() - before, 1LL << 20);
  lua::SetMemoryLimit(state, lua::kDefaultMemoryLimit);
  EXPECT_EQ(RunScript(state, "return #lz4.decompress(FRAME)"), std::to_string(8 << 20));
}

}  // namespace
}  // namespace engine
