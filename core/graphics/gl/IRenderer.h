#pragma once
// The stage's drawing surface as the engine sees it. Every operation runs on the engine thread.
// The `state` argument of the frame operations is the image layer's state, read at the start of
// the frame.

namespace yoreva::core {

class IGraphicsContext;

class IRenderer {
 public:
  virtual ~IRenderer() = default;
  // Makes the stage's context current on the calling thread and sets up its OpenGL objects;
  // true when the context is usable.
  virtual bool Initialize() = 0;
  // Releases the stage's OpenGL objects; the last call of an engine thread.
  virtual void ReleaseGL() = 0;
  // The main view's context to draw into, or null when it cannot be made current.
  virtual IGraphicsContext* BeginFrame(int state) = 0;
  // Presents the main view; true when the buffers were swapped.
  virtual bool EndFrame(int state) = 0;
  // The context of the secondary views, or null when there are none.
  virtual IGraphicsContext* BeginSecondaryFrame(int state) = 0;
  virtual void EndSecondaryFrame(int state) = 0;
};

}  // namespace yoreva::core
