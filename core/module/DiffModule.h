#pragma once
// Movement in the camera picture. Once per frame the image layer hands the module the newest
// grey frame and its mask; the module smooths the frame, compares it with the smoothed frame
// before and keeps a difference image, bright where something moved inside the mask. Items ask
// it for their hit level: the mean of the difference under their mask, times 256.
//
// Everything but the gain runs on the engine thread, inside a frame, without locks. The gain is
// written by the settings page on the GUI thread.
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <atomic>
#include <cstdint>

namespace yoreva::core {

class DiffModule {
 public:
  DiffModule();
  ~DiffModule();
  DiffModule(const DiffModule&) = delete;
  DiffModule& operator=(const DiffModule&) = delete;

  // Seeds the module with `grey` (8-bit, 1 channel): the bands take its size, the difference is
  // black. An empty frame releases every image.
  void reset(const cv::Mat& grey, int smoothing);

  // Compares `grey` with the frame before, inside `mask` (8-bit, 1 channel, grey's size; 255
  // where the picture counts). An empty frame changes nothing. A frame of another size than the
  // bands re-seeds the module as reset does; a mask of another size or type changes nothing.
  void update_diff(const cv::Mat& grey, const cv::Mat& mask, int smoothing);

  // The mean of the difference image under `mask` (the item's mask, sized to the rectangle),
  // times 256: 0 to 65280. `rect` is in pixels of the difference picture, y counted from the
  // top; the picture is stored bottom-up, so row r of the rectangle lies on picture row
  // rows - 1 - y - r. 0 for an empty mask, no overlap or no set mask pixel.
  std::uint32_t hit_level(cv::Rect rect, const cv::Mat& mask) const;

  // The size of the difference picture (0 x 0 before a reset).
  cv::Size size() const { return output_.size(); }

  // The smoothed newest frame and the difference image.
  const cv::Mat& current() const { return current_; }
  const cv::Mat& output() const { return output_; }
  // A frame-sized colour picture for the debug view, painted by the image layer.
  cv::Mat& debug_image() { return debug_image_; }

  std::int32_t threshold() const { return threshold_; }
  float gain() const { return gain_.load(std::memory_order_relaxed); }
  // Callable from any thread; the next update reads it.
  void set_gain(float gain) { gain_.store(gain, std::memory_order_relaxed); }

 private:
  void smooth(const cv::Mat& grey, int radius);

  std::int32_t threshold_ = 10;
  std::atomic<float> gain_{0.5f};
  cv::Mat debug_image_;
  cv::Mat current_;   // band 0 of buffer_
  cv::Mat previous_;  // band 1
  cv::Mat output_;    // band 2
  cv::Mat buffer_;    // 3 x rows by cols, one allocation for the three bands
  cv::Mat kernel_;    // the Gaussian kernel of the last radius, one column
};

}  // namespace yoreva::core
