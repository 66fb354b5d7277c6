# The MIDI devices stand on the MIDI port layer.
target_link_libraries(yoreva_device PUBLIC platform_winmm)
