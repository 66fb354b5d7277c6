#pragma once
// The camera picture seen through water that the performer stirs. Every frame marks the depth
// pixels near the camera, runs a small damped wave simulation in which they push the water up,
// and turns the slope of the water into a displacement field; the module's program then draws
// the camera picture with every texel shifted by it, slightly darker outside the near area.
//
// The module works at 320 x 240; its height buffers carry a one-pixel border (322 x 242). All of
// it runs on the engine thread and locks nothing; initialize, draw and release_gl need the
// stage's OpenGL context current.
#include <opencv2/core/mat.hpp>

#include <cstdint>

namespace yoreva::core {
class ITexture;
}

namespace yoreva::core::module {

class Wave {
 public:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  // The images at their sizes, not cleared: reset() clears them before the first update.
  Wave();
  ~Wave();
  Wave(const Wave&) = delete;
  Wave& operator=(const Wave&) = delete;

  // The program and the two textures; nothing without OpenGL entry points (the module then
  // never draws).
  void initialize();
  // Deletes the program and the textures that exist.
  void release_gl();

  // A still surface: the near mask and the heights cleared. The buffers keep their rotation.
  void reset(const cv::Mat& depth);
  // One frame of the simulation from the camera's newest depth picture (16-bit, 1 channel, any
  // size; empty: nothing changes), then the warp and mask textures uploaded.
  void update(const cv::Mat& depth);
  // Draws the camera texture through the displacement over the quad (a vertex array of four
  // positions at attribute 0, drawn as a triangle strip). Nothing for a texture that is not a
  // GLTexture or without a program.
  void draw(std::uint32_t quad, const ITexture& camera_texture);

  // 255 where the depth is near, after the opening.
  const cv::Mat& near_mask() const { return near_mask_; }
  // The newest heights as bytes (127 for a still surface).
  const cv::Mat& height_image() const { return height_image_; }
  // Displacement per pixel, two channels, 0.5 meaning none.
  const cv::Mat& warp_field() const { return warp_field_; }
  // The height buffers: previous, current and next.
  const cv::Mat& heights(int which) const { return heights_[which]; }
  int current_index() const { return cur_index_; }

  std::uint32_t program() const { return program_; }
  std::uint32_t warp_texture() const { return warp_texture_; }
  std::uint32_t mask_texture() const { return mask_texture_; }

 private:
  void simulate_step();
  void make_warp_field();
  // The warp field and the near mask into their textures, where they exist.
  void upload();

  std::int32_t steps_ = 2;
  cv::Mat near_mask_;
  cv::Mat height_image_;
  std::int32_t prev_index_ = 0;
  std::int32_t cur_index_ = 1;
  std::int32_t next_index_ = 2;
  // One unit in the last place below the float nearest 0.4595.
  float neighbour_weight_ = 0.4594999849796295f;
  float centre_weight_ = 4e-8f;
  float damping_ = 0.081f;
  cv::Mat depth_image_;
  cv::Mat heights_[3];
  cv::Mat warp_field_;
  std::uint32_t warp_texture_ = 0;
  std::uint32_t mask_texture_ = 0;
  std::uint32_t program_ = 0;
  std::int32_t camera_tex_mat_location_ = -1;
  std::int32_t image_location_ = -1;
  std::int32_t warp_location_ = -1;
  std::int32_t mask_location_ = -1;
};

}  // namespace yoreva::core::module
