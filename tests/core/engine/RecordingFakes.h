#pragma once
// A drawing context that keeps the textures the recording's mark draws, with their matrices and
// alphas; each interface picture is a texture of its own, so that calls tell which was drawn.
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/graphics/gl/ITextureManager.h"

#include <array>
#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

namespace yoreva::core::testing {

class TextureCalls : public IGraphicsContext {
 public:
  struct Picture : ITexture {};
  struct Call {
    const ITexture* texture;
    Matrix3 matrix;
    float alpha;
  };

  cv::Size size() const override { return cv::Size(1920, 1080); }
  void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3&, float alpha) const override {
    calls.push_back({texture, matrix, alpha});
  }
  void draw_gray_texture(ITexture*, const Matrix3&, const Matrix3&, float) const override {}
  void draw_edge(const Matrix3&, const Color&, float, int) const override {}
  void draw_rect(const Matrix3&, const Color&, float) const override {}
  void draw_rect_points(const Matrix3&, const Color&, float, float) const override {}
  void fill_rect(const Matrix3&, const Color&) const override {}
  void draw_background(bool) const override {}
  void draw_grab(std::shared_ptr<GrabAction>) const override {}
  void draw_hand(const Matrix3&, const Hand&) const override {}
  ITexture* texture(unsigned id) const override { return id < builtin.size() ? &builtin[id] : nullptr; }

  const ITexture* builtin_picture(unsigned id) const { return &builtin[id]; }

  mutable std::array<Picture, 30> builtin;
  mutable std::vector<Call> calls;
};

// Gives every picture frame a texture at once; while held, each request waits until let go (a
// texture thread that is busy), and `waiting` tells that a request is waiting.
class ReadyTextures : public ITextureManager {
 public:
  struct Texture : ITexture {};

  std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size, cv::Mat, cv::Point) override {
    std::unique_lock<std::mutex> lock(mutex_);
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !held_; });
    --waiting_;
    std::promise<std::shared_ptr<ITexture>> made;
    made.set_value(std::make_shared<Texture>());
    return made.get_future();
  }
  void Post(std::function<void()> job) override { job(); }

  void hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = true;
  }
  void let_go() {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits up to a few seconds for a request to wait; false when none came.
  bool request_waits() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return waiting_ > 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int waiting_ = 0;
};

}  // namespace yoreva::core::testing
