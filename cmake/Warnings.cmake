# Warnings for the project's own targets; third-party headers come in as SYSTEM.
add_library(yoreva_warnings INTERFACE)
target_compile_options(yoreva_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow=local -Wnon-virtual-dtor -Wcast-align
  -Wno-unused-parameter)
if(YOREVA_WERROR)
  target_compile_options(yoreva_warnings INTERFACE -Werror)
endif()
