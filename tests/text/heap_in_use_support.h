#pragma once
// The bytes of heap the process holds now (live allocations), for tests that check what a result keeps.
#include <cstddef>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEXT_TESTS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TEXT_TESTS_ASAN 1
#endif

#ifdef TEXT_TESTS_ASAN
#include <sanitizer/allocator_interface.h>
inline size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }
#else
#include <malloc.h>
inline size_t HeapInUse() { return mallinfo2().uordblks; }
#endif
