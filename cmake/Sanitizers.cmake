if(YOREVA_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(YOREVA_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT YOREVA_SANITIZE STREQUAL "")
  message(FATAL_ERROR "YOREVA_SANITIZE must be empty, address or thread")
endif()
if(NOT YOREVA_SANITIZE STREQUAL "")
  # GCC 12's flow analysis gives false maybe-uninitialized reports inside libstdc++ under sanitizers.
  add_compile_options(-Wno-maybe-uninitialized)
endif()

# Build time. Debug information keeps functions and lines for stack traces, but no tracking of
# local variables through the optimiser, which takes a large share of each compile. Under the
# sanitizers the code is optimised one level less, as the sanitizers advise: at -O2 the
# undefined-behaviour checks make each source several times slower to compile.
add_compile_options(-fno-var-tracking-assignments)
if(NOT YOREVA_SANITIZE STREQUAL "")
  foreach(lang C CXX)
    string(REPLACE "-O2" "-O1" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
endif()

# Disk. Every test executable links the layers it tests whole, so without this the three build
# trees take over 25 GB together. Relative relocations are packed (glibc 2.36 applies them), and
# debug information is compressed in every object and archive as well as when it is linked (gdb,
# valgrind and the sanitizers' stack traces read it compressed).
add_compile_options(-gz)
add_link_options(LINKER:-z,pack-relative-relocs LINKER:--compress-debug-sections=zlib)
