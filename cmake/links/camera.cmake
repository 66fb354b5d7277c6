# The webcam driver stands on the capture layer.
target_link_libraries(yoreva_device PUBLIC platform_dshow)
