# libFuzzer target of the library list readers (see yss_fuzz.cmake for the option): the list code
# is compiled into the target itself, over the core and common layers.
if(YOREVA_FUZZ)
  add_executable(fuzz_library_lists ${PROJECT_SOURCE_DIR}/tests/app/creator/fuzz/library_lists_fuzz.cpp
                                    ${PROJECT_SOURCE_DIR}/app/creator/LibraryList.cpp)
  target_include_directories(fuzz_library_lists PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_library_lists PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_library_lists PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_library_lists PRIVATE yoreva_core)
endif()
