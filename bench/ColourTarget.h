#pragma once
// An offscreen frame buffer with one colour render buffer, which the benchmarks draw their
// frames into. Made, bound and destroyed with an OpenGL context current.
#include "core/graphics/gl/GL.h"

namespace bench_stage {

struct ColourTarget {
  void create(int w, int h) {
    width = w;
    height = h;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    bind();
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  }
  void bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
  }
  void destroy() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    framebuffer = colour = 0;
  }

  GLuint framebuffer = 0;
  GLuint colour = 0;
  int width = 0;
  int height = 0;
};

}  // namespace bench_stage
