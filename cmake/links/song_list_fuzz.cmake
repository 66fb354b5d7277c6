# libFuzzer target of the song library's index and requests (see yss_fuzz.cmake for the option):
# the library code is compiled into the target itself, over the core and common layers.
if(YOREVA_FUZZ)
  add_executable(fuzz_song_list ${PROJECT_SOURCE_DIR}/tests/app/webview/fuzz/song_list_fuzz.cpp
                                ${PROJECT_SOURCE_DIR}/app/webview/SongListEntry.cpp
                                ${PROJECT_SOURCE_DIR}/app/webview/FileDownloadClient.cpp)
  target_include_directories(fuzz_song_list PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_song_list PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_song_list PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_song_list PRIVATE yoreva_core)
endif()
