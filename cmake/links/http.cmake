# The HTTP client of the foundation stands on the Internet layer.
target_link_libraries(yoreva_common PUBLIC platform_wininet)
