# Open Sound Control over UDP (the OSC output and input).
pkg_check_modules(liblo REQUIRED IMPORTED_TARGET liblo)
add_library(yoreva_liblo INTERFACE)
add_library(yoreva::liblo ALIAS yoreva_liblo)
target_include_directories(yoreva_liblo SYSTEM INTERFACE ${liblo_INCLUDE_DIRS})
target_link_libraries(yoreva_liblo INTERFACE ${liblo_LINK_LIBRARIES})
