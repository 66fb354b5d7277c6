# libFuzzer target of the song-set readers (needs clang, which the install script leaves out): -DYOREVA_FUZZ=ON, usually together with
# -DYOREVA_SANITIZE=address. The core and common layers get the fuzzer's coverage instrumentation.
option(YOREVA_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
if(YOREVA_FUZZ)
  target_compile_options(yoreva_core PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(yoreva_common PRIVATE -fsanitize=fuzzer-no-link)
  add_executable(fuzz_yss_readers ${PROJECT_SOURCE_DIR}/tests/core/model/yss/fuzz/yss_readers_fuzz.cpp)
  target_compile_options(fuzz_yss_readers PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_yss_readers PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_yss_readers PRIVATE yoreva_core)
endif()
