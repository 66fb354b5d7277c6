/*
 * Runs texture work as a queue of jobs on one thread, so requests from other threads cross over
 * through `jobs_`, under `mutex_`. CreateTexture() queues a job and hands back a future, which
 * create_texture() fills after the upload. When the last reference to a texture goes, its deleter
 * queues the name for delete_name() on the same thread. stop() lets run() empty the queue, delete
 * the names left in `live_textures_` and leave the context before it joins.
 */
#include "core/graphics/gl/GLTextureManager.h"

#include <utility>

namespace yoreva::core {

struct GLTextureManager::GLCreateTextureTask {
  std::promise<std::shared_ptr<ITexture>> promise;
  cv::Size canvas;
  cv::Mat image;
  cv::Point offset;
};

GLTextureManager::~GLTextureManager() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) stop();
}

void GLTextureManager::start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (running_) return;
  running_ = true;
  thread_ = std::thread([this] { run(); });
}

void GLTextureManager::stop() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!running_) return;
  running_ = false;
  condition_.notify_all();
  // run() needs the mutex to wake, drain the queue and see `running_` false, so joining with it
  // held would never end.
  lock.unlock();
  thread_.join();
}

std::future<std::shared_ptr<ITexture>> GLTextureManager::CreateTexture(cv::Size canvas, cv::Mat image,
                                                                       cv::Point offset) {
  // The job must be copyable to fit in a std::function, and a promise can only be moved, so the
  // task is shared.
  auto task = std::make_shared<GLCreateTextureTask>();
  task->canvas = canvas;
  task->image = std::move(image);
  task->offset = offset;
  std::future<std::shared_ptr<ITexture>> result = task->promise.get_future();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the lock that guards the push: a request either enters the queue before stop()
    // clears `running_`, and is still served, or gets its null answer here.
    if (!running_) {
      task->promise.set_value(nullptr);
      return result;
    }
    jobs_.push_back([task](GLTextureManager& manager) { manager.create_texture(*task); });
  }
  condition_.notify_all();
  return result;
}

void GLTextureManager::Post(std::function<void()> job) {
  queue([job = std::move(job)](GLTextureManager&) { job(); });
}

void GLTextureManager::queue(Job job) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  condition_.notify_all();
}

void GLTextureManager::run() {
  if (activate) activate();
  load_gl_entry_points();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    condition_.wait(lock, [this] { return !running_ || !jobs_.empty(); });
    while (!jobs_.empty()) {
      Job job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job(*this);
      // What the job captured is released while the mutex is free. If that drops the last
      // reference to a texture, its deleter calls queue(), which takes the same mutex.
      job = nullptr;
      lock.lock();
    }
    if (!running_) break;
  }
  lock.unlock();
  for (const std::uint32_t name : live_textures_) {
    const GLuint id = name;
    glDeleteTextures(1, &id);
    deleted(name);
  }
  live_textures_.clear();
  glFlush();
  if (deactivate) deactivate();
}

void GLTextureManager::create_texture(GLCreateTextureTask& task) {
  std::shared_ptr<GLTexture> texture(new GLTexture, GLTextureDeleter{weak_from_this()});
  GLuint name = 0;
  glGenTextures(1, &name);
  live_textures_.insert(name);
  created(name);
  texture->id = name;
  GLTexture::TextureParams params;
  params.power_of_two = true;
  params.mipmap = true;
  // 2 sets bit 1 alone: the placement is mirrored upside down, not left to right.
  params.flip = 2;
  texture->Create(task.canvas, task.image, task.offset, params);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The engine thread's context sees the texture complete only after the upload has gone out.
  glFlush();
  task.promise.set_value(std::move(texture));
}

void GLTextureManager::delete_name(std::uint32_t name) {
  // The set decides, so a name is deleted, and `deleted` emitted, once per generated name.
  if (live_textures_.erase(name) == 0) return;
  const GLuint id = name;
  glDeleteTextures(1, &id);
  deleted(name);
}

void GLTextureManager::GLTextureDeleter::operator()(GLTexture* texture) const {
  if (const std::shared_ptr<GLTextureManager> owner = manager.lock()) {
    // The name is copied out because the job runs later, when the texture object is already gone.
    const std::uint32_t name = texture->id;
    owner->queue([name](GLTextureManager& m) { m.delete_name(name); });
  }
  delete texture;
}

}  // namespace yoreva::core
