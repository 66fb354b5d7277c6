# The JACK driver stands on libjack; so do the tests' server fixture and recording client, made
# once the whole tree is configured (the test targets come after this file is read).
target_link_libraries(yoreva_device PUBLIC yoreva::jack)
function(yoreva_link_jack_tests)
  if(TARGET yoreva_test_support)
    target_link_libraries(yoreva_test_support PUBLIC yoreva::jack)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL yoreva_link_jack_tests)
