#pragma once
// Makes textures on a worker thread of its own, with an OpenGL context that shares its objects
// with the stage's, and hands them back through futures. Callable from any thread except the
// worker itself (a caller that waits there would wait for ever).
#include "core/graphics/gl/ITexture.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <functional>
#include <future>
#include <memory>

namespace yoreva::core {

class ITextureManager {
 public:
  virtual ~ITextureManager() = default;
  // A texture of `image` placed at `offset` on a canvas of `canvas` pixels. The future holds an
  // empty pointer when the manager does not run.
  virtual std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size canvas, cv::Mat image,
                                                               cv::Point offset) = 0;
  // Runs `job` on the worker thread, after the work queued before it.
  virtual void Post(std::function<void()> job) = 0;
};

}  // namespace yoreva::core
