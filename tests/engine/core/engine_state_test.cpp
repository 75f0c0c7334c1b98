// The engine's state when memory runs out: objects destroyed while no allocation succeeds still go, and
// the engine's reset (the client's quit) ends without aborting.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <new>
#include <string>

#include "engine/core/frame_loop.h"
#include "engine/core/game_object.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ENGINE_STATE_TEST_ASAN 1
#endif
#endif

namespace engine {
namespace {

// The address space the process holds now, in bytes.
long long AddressSpace() {
  long long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%lld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  return pages * ::sysconf(_SC_PAGESIZE);
}

// A child fills a limited address space with objects of long names until an allocation fails, then
// the frame loop's end destroys them all with memory still full.
TEST(EngineState, ObjectsDestroyedWithMemoryFullStillGoAndTheResetEnds) {
#ifdef ENGINE_STATE_TEST_ASAN
  GTEST_SKIP() << "the address sanitizer ends the process on a failed allocation instead of throwing "
                  "std::bad_alloc, so the fault cannot be shown in this build (the release build runs it)";
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int made = 0;
    {
      FrameLoop loop;
      loop.Step(0.02f);
      const rlimit limit{static_cast<rlim_t>(AddressSpace() + (256LL << 20)),
                         static_cast<rlim_t>(AddressSpace() + (256LL << 20))};
      ::setrlimit(RLIMIT_AS, &limit);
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
  EXPECT_TRUE(WIFEXITED(status)) << "the child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
#endif
}

}  // namespace
}  // namespace engine
