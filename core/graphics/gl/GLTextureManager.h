#pragma once
// Makes textures on a thread of its own, whose OpenGL context shares its objects with the
// stage's, so that neither the GUI thread nor the engine thread waits for uploads. A texture it
// hands out deletes its name on that thread when its last reference goes.
//
// The owner sets `activate` (and `deactivate`), starts the manager, and stops it before it
// releases its last shared pointer; the manager must be owned by a shared pointer.
#include "core/graphics/gl/GL.h"
#include "core/graphics/gl/GLTexture.h"
#include "core/graphics/gl/ITextureManager.h"

#include <boost/signals2/signal.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace yoreva::core {

class GLTextureManager : public ITextureManager, public std::enable_shared_from_this<GLTextureManager> {
 public:
  using NameSignal = boost::signals2::signal<void(std::uint32_t)>;

  GLTextureManager() = default;
  // Stops the thread if the owner did not.
  ~GLTextureManager() override;
  GLTextureManager(const GLTextureManager&) = delete;
  GLTextureManager& operator=(const GLTextureManager&) = delete;

  // Starts the texture thread; a second call does nothing.
  void start();
  // Runs the jobs still queued, deletes every texture name still alive, ends the thread and
  // joins it. Afterwards requests get empty textures at once.
  void stop();

  // Texture thread: a texture of `image`, padded to powers of two, mipmapped, upright, at
  // `offset` on a canvas of `canvas` pixels. Ready at once with an empty pointer when the
  // manager does not run.
  std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size canvas, cv::Mat image, cv::Point offset) override;
  void Post(std::function<void()> job) override;

  // Runs first on the texture thread: makes the shared context current there.
  std::function<bool()> activate;
  // Runs last on the texture thread, after the final deletions: leaves the context.
  std::function<void()> deactivate;
  // Emitted on the texture thread with each name the manager generates, and deletes.
  NameSignal created;
  NameSignal deleted;

 private:
  struct GLCreateTextureTask;
  struct GLTextureDeleter {
    std::weak_ptr<GLTextureManager> manager;
    void operator()(GLTexture* texture) const;
  };
  using Job = std::function<void(GLTextureManager&)>;

  void run();
  void queue(Job job);
  void create_texture(GLCreateTextureTask& task);
  void delete_name(std::uint32_t name);

  std::mutex mutex_;
  std::thread thread_;
  std::condition_variable condition_;
  bool running_ = false;
  std::deque<Job> jobs_;
  // Names made and not yet deleted; texture thread only.
  std::set<std::uint32_t> live_textures_;
};

}  // namespace yoreva::core
