# The web pages' windows run on the browser layer.
target_link_libraries(yoreva_app PUBLIC platform_cef)
