# The application's update checks stand on the update checker's layer and compare the feed's
# versions with the program's own.
target_link_libraries(yoreva_app PUBLIC platform_winsparkle)
target_compile_definitions(yoreva_app PRIVATE YOREVA_VERSION_STRING="${YOREVA_VERSION_STRING}")
