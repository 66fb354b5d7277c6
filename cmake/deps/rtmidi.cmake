# RtMidi on the ALSA sequencer (Debian's build also carries JACK, which the program never uses).
pkg_check_modules(rtmidi REQUIRED IMPORTED_TARGET rtmidi)
add_library(yoreva_rtmidi INTERFACE)
add_library(yoreva::rtmidi ALIAS yoreva_rtmidi)
target_include_directories(yoreva_rtmidi SYSTEM INTERFACE ${rtmidi_INCLUDE_DIRS})
target_compile_definitions(yoreva_rtmidi INTERFACE __LINUX_ALSA__)
target_link_libraries(yoreva_rtmidi INTERFACE ${rtmidi_LINK_LIBRARIES} Threads::Threads)
