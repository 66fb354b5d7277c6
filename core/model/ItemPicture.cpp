#include "core/model/ItemPicture.h"

#include <algorithm>
#include <opencv2/core.hpp>

#include "common/util/LockHolds.h"
#include "core/model/ImageResource.h"

namespace yoreva::core {

ItemPicture make_item_picture(std::shared_ptr<ImageResource> image, std::size_t frames) {
  lock_holds::note_work("making an item's masks");
  ItemPicture picture;
  picture.image = std::move(image);
  const std::size_t n = picture.image ? std::min(frames, picture.image->frames.size()) : 0;
  picture.masks.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const cv::Mat4b rgba = picture.image->frame(i);
    if (!rgba.empty()) cv::extractChannel(rgba, picture.masks[i], 3);
  }
  return picture;
}

}  // namespace yoreva::core
