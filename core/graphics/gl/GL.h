#pragma once
// OpenGL for the graphics of the engine: GLEW's header and entry points. Include this before
// any other OpenGL or toolkit GL header.
#include <GL/glew.h>

namespace yoreva::core {

// Loads the OpenGL entry points through GLEW (in its experimental mode, which a core profile
// needs) with a context current on the calling thread, and clears the error GLEW's loading
// leaves behind in a core profile. The entry points belong to the process: every thread that
// draws calls this once its context is current, before its first OpenGL call. True when the
// entry points are loaded.
bool load_gl_entry_points();

}  // namespace yoreva::core
