# libFuzzer target of the pack index reader (see yss_fuzz.cmake for the option): the index code
# is compiled into the target itself, over the core and common layers.
if(YOREVA_FUZZ)
  add_executable(fuzz_pack_index ${PROJECT_SOURCE_DIR}/tests/app/creator/fuzz/pack_index_fuzz.cpp
                                 ${PROJECT_SOURCE_DIR}/app/creator/LibraryApi.cpp)
  target_include_directories(fuzz_pack_index PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_pack_index PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_pack_index PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_pack_index PRIVATE yoreva_core)
endif()
