#pragma once
// A count of the units, keys and entries text/'s parsers and mesh passes look at, so a test can check
// that a pass is linear in its input by its steps rather than by a clock. Main thread only, like them.
#include <cstdint>

namespace text_steps {

inline uint64_t count = 0;
inline void Add(uint64_t n) { count += n; }

}  // namespace text_steps
