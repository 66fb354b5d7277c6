# The depth cameras: the devices stand on the two depth-camera layers, and the engine reads the
# legacy SDK's hand data.
target_link_libraries(yoreva_core PUBLIC platform_rssdk)
target_link_libraries(yoreva_device PUBLIC platform_rs2 platform_rssdk)
