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

}  // namespace yoreva::core
