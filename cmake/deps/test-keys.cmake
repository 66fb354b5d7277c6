# The X server's test extension, through which the tests type keys at the program's windows.
find_package(X11 REQUIRED)
add_library(yoreva_xtst INTERFACE)
add_library(yoreva::xtst ALIAS yoreva_xtst)
target_include_directories(yoreva_xtst SYSTEM INTERFACE ${X11_XTest_INCLUDE_PATH})
target_link_libraries(yoreva_xtst INTERFACE X11::Xtst X11::X11)
