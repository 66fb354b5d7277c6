# mruby 3.1: Debian ships only static libraries, and no CMake or pkg-config file. libmruby.a
# holds the core with its standard gems (libmruby_core.a does not link alone). Its headers lie
# in the default include folder; the library is built without precomputed symbols.
find_path(MRUBY_INCLUDE_DIR mruby.h REQUIRED)
find_library(MRUBY_LIB NAMES libmruby.a REQUIRED)
add_library(yoreva_mruby INTERFACE)
add_library(yoreva::mruby ALIAS yoreva_mruby)
target_link_libraries(yoreva_mruby INTERFACE ${MRUBY_LIB} m)
target_compile_definitions(yoreva_mruby INTERFACE MRB_NO_PRESYM)
