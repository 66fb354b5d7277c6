# libFuzzer target of the OSC input's dispatch (see yss_fuzz.cmake for the option): the dispatch
# code is compiled into the target itself, over the core and common layers and liblo.
if(YOREVA_FUZZ)
  add_executable(fuzz_osc_dispatch ${PROJECT_SOURCE_DIR}/tests/device/osc/fuzz/osc_dispatch_fuzz.cpp
                                   ${PROJECT_SOURCE_DIR}/device/osc/OscInput.cpp
                                   ${PROJECT_SOURCE_DIR}/device/osc/OscDispatch.cpp)
  target_include_directories(fuzz_osc_dispatch PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_osc_dispatch PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_osc_dispatch PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_osc_dispatch PRIVATE yoreva_core yoreva::liblo)
endif()
