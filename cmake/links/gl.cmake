# The graphics of the core draw through OpenGL (entry points from GLEW); the GLX layer gives
# offscreen contexts to whatever needs one without a window (the tests, the benchmarks).
target_link_libraries(yoreva_core PUBLIC yoreva::glew platform_glx)
