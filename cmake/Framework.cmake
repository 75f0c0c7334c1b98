# Helpers that keep each folder's CMakeLists.txt to a few lines.

set(FRAMEWORK_WARNINGS -Wall -Wextra)
add_compile_options(${FRAMEWORK_WARNINGS})
# lld links the sanitized test binaries in a fraction of the time and memory of the default linker.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  find_program(FRAMEWORK_LLD ld.lld)
  if(FRAMEWORK_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
if(FRAMEWORK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  # clang 14's function sanitizer cannot emit C++20 coroutines ("Cannot represent a difference across sections").
  add_compile_options(-fno-sanitize=function)
  add_link_options(-fsanitize=address,undefined)
endif()
if(FRAMEWORK_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FRAMEWORK_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  # clang 14 can't emit C++20 coroutines with UBSan's function check next to fuzzer coverage.
  add_compile_options(-fno-sanitize=function)
endif()

# framework_library(<name> [DEPS ...]): one static library of every source below the folder.
function(framework_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT srcs)
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${stub} "// This folder has no sources yet.\n")
    set(srcs ${stub})
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# framework_test(<folder> [DEPS ...]): one GoogleTest binary of tests/<folder>/**/*_test.cpp.
function(framework_test folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/tests/${folder}/*_test.cpp ${PROJECT_SOURCE_DIR}/tests/${folder}/*_support.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target ${folder}_tests)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    FRAMEWORK_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    FRAMEWORK_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/${folder}/data"
    FRAMEWORK_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Listing a large sanitized binary's tests can take longer than the default 5 s on a busy machine.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()

# framework_bench(<folder> [DEPS ...]): one Google Benchmark binary of bench/<folder>/*.cpp.
function(framework_bench folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/bench/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target ${folder}_bench)
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${target} PRIVATE FRAMEWORK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endfunction()

# framework_fuzz(<name> SOURCES ... DEPS ... SEEDS <dir> [SECONDS n]): a libFuzzer target,
# registered as a test that fuzzes for a bounded time from the seed folder.
function(framework_fuzz name)
  cmake_parse_arguments(ARG "" "SEEDS;SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT FRAMEWORK_FUZZ)
    return()
  endif()
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME ${name}
           COMMAND $<TARGET_FILE:${name}> -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 ${corpus} ${ARG_SEEDS})
  set_tests_properties(${name} PROPERTIES TIMEOUT 600)
endfunction()
