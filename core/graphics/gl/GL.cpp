/*
 * Loads the OpenGL entry points once per process; later calls return at once.
 */
#include "core/graphics/gl/GL.h"

#include "common/logger/Logger.h"

#include <mutex>

namespace yoreva::core {
namespace {
// Guards loaded and keeps two drawing threads from running glewInit at the same time.
std::mutex load_mutex;
bool loaded = false;
}  // namespace

bool load_gl_entry_points() {
  std::lock_guard<std::mutex> lock(load_mutex);
  if (loaded) return true;
  // Must be set before glewInit, which reads it.
  glewExperimental = GL_TRUE;
  const GLenum result = glewInit();
  if (result != GLEW_OK) {
    LOG(log::Error, "[gl] glewInit failed: %s", reinterpret_cast<const char*>(glewGetErrorString(result)));
    // The flag stays false, so the next call tries again.
    return false;
  }
  // glewInit asks for the extension string the old way, which a core profile refuses.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  LOG(log::Info, "[gl] OpenGL %s, GLSL %s, %s", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
      reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)),
      reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  loaded = true;
  return true;
}

}  // namespace yoreva::core
