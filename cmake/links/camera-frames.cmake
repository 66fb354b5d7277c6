# The camera-frame tests and benchmark decode reference frames with TurboJPEG, and the benchmark
# with OpenCV's imdecode too. Their targets are made after this file is read, so the links are
# added once the whole tree is configured.
function(yoreva_link_camera_frame_references)
  foreach(target test_core_module_camera bench_camera_frames)
    if(TARGET ${target})
      target_link_libraries(${target} PRIVATE yoreva::turbojpeg)
    endif()
  endforeach()
  if(TARGET bench_camera_frames)
    target_link_libraries(bench_camera_frames PRIVATE yoreva::opencv_imgcodecs)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL yoreva_link_camera_frame_references)
