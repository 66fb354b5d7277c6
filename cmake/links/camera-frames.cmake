# The camera-frame tests and benchmark decode reference frames with TurboJPEG. Their targets
# are made after this file is read, so the links are added once the whole tree is configured.
function(yoreva_link_camera_frame_references)
  foreach(target test_core_module_camera bench_camera_frames)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE yoreva::turbojpeg)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL yoreva_link_camera_frame_references)
