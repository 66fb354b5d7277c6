# OpenGL through GLX, its entry points through GLEW, and the X11 client library.
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_package(GLEW REQUIRED)
find_package(X11 REQUIRED)

add_library(yoreva_gl INTERFACE)
add_library(yoreva::gl ALIAS yoreva_gl)
target_link_libraries(yoreva_gl INTERFACE OpenGL::OpenGL OpenGL::GLX)

add_library(yoreva_glew INTERFACE)
add_library(yoreva::glew ALIAS yoreva_glew)
target_link_libraries(yoreva_glew INTERFACE GLEW::GLEW yoreva_gl)

add_library(yoreva_x11 INTERFACE)
add_library(yoreva::x11 ALIAS yoreva_x11)
target_include_directories(yoreva_x11 SYSTEM INTERFACE ${X11_INCLUDE_DIR})
target_link_libraries(yoreva_x11 INTERFACE X11::X11)
