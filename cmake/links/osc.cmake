# The OSC transport stands on liblo.
target_link_libraries(yoreva_device PUBLIC yoreva::liblo)
