#pragma once
// A picture for an icon or a block together with the alpha mask of each of its frames (what
// the item measures movement under). The audio thread fires the items under their locks, so a
// picture that an edit brings is made first, with no item's lock held, and setting it on an item
// then only stores it.
#include <cstddef>
#include <limits>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <vector>

namespace yoreva::core {

class ImageResource;

struct ItemPicture {
  std::shared_ptr<ImageResource> image;
  // Per frame: its alpha channel, 8-bit single channel at the canvas size; empty for a frame
  // without pixels.
  std::vector<cv::Mat> masks;
};

// `image` (may be empty) with the masks of its first `frames` frames (all of them by default).
ItemPicture make_item_picture(std::shared_ptr<ImageResource> image,
                              std::size_t frames = std::numeric_limits<std::size_t>::max());

// Makes `scaled` the item's `mask` at `size`, the size of the item's area of the camera picture
// (nearest neighbour, as the hit level reads it), unless it has that size already or there is no
// mask.
void fit_mask(const cv::Mat& mask, cv::Mat& scaled, const cv::Size& size);

// A mask fitted to the camera picture with the item's lock released, when the item's area changed
// size (a new camera, a moved item): what to fit is taken under the lock, the scaling runs without
// it, and the result is stored under the lock again only if the item still has that mask.
class MaskFitting {
 public:
  // Nothing to fit.
  MaskFitting() = default;
  // Under the item's lock: `mask` to fit to `size`, unless `scaled` fits it already.
  MaskFitting(const cv::Mat& mask, const cv::Mat& scaled, const cv::Size& size);

  // Without the lock: scales the mask.
  void run();
  // Under the lock again: stores the result in `scaled` when `mask` is still the one it was
  // scaled from.
  void keep(const cv::Mat& mask, cv::Mat& scaled) const;

 private:
  // Shares the item's pixels; empty when there is nothing to fit.
  cv::Mat mask_;
  cv::Size size_;
  cv::Mat scaled_;
};

}  // namespace yoreva::core
