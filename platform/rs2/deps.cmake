# The installed depth-camera library, when pkg-config finds one; otherwise the layer's own
# simulated cameras are built.
pkg_check_modules(realsense2 QUIET IMPORTED_TARGET realsense2)
if(realsense2_FOUND)
  if(NOT TARGET yoreva_realsense2)
    add_library(yoreva_realsense2 INTERFACE)
    target_link_libraries(yoreva_realsense2 INTERFACE PkgConfig::realsense2)
    target_compile_definitions(yoreva_realsense2 INTERFACE YOREVA_HAVE_REALSENSE2)
  endif()
  list(APPEND deps yoreva_realsense2)
endif()
