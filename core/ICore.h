#pragma once
// The engine as the application holds it.
#include <memory>

namespace yoreva::core {

class IRenderer;
class ITextureManager;

class ICore {
 public:
  virtual ~ICore() = default;
  // Starts the engine thread; returns once its OpenGL set-up is done. A second call does nothing.
  virtual void start() = 0;
  // Stops the engine thread and joins it. Does nothing when it does not run.
  virtual void stop() = 0;
  // The stage's drawing surface (not owned); null for none.
  virtual void setRenderer(IRenderer* renderer) = 0;
  // The stage's texture manager, handed on to items and effects.
  virtual void setShared(std::shared_ptr<ITextureManager> manager) = 0;
  virtual std::shared_ptr<ITextureManager> getShared() = 0;
};

}  // namespace yoreva::core
