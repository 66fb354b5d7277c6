# The audio devices stand on the audio session layer.
get_target_property(device_type yoreva_device TYPE)
if(device_type STREQUAL "INTERFACE_LIBRARY")
  target_link_libraries(yoreva_device INTERFACE platform_wasapi)
else()
  target_link_libraries(yoreva_device PUBLIC platform_wasapi)
endif()
