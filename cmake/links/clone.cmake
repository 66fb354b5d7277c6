# The clone window's tests read its decorations and pointer through GTK. The test targets are
# made after this file is read, so the link is added once the whole tree is configured.
function(yoreva_link_clone_window_tests)
  if(TARGET test_app_component_gui)
    target_link_libraries(test_app_component_gui PRIVATE yoreva::gtk3)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL yoreva_link_clone_window_tests)
