/*
 * Extracts alpha masks from picture frames and scales them to a requested size. A MaskFitting is
 * used in order: construction shares the source pixels, run() scales into a private matrix, and
 * keep() hands that result over.
 */
#include "core/model/ItemPicture.h"

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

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
    // A frame without pixels keeps its empty slot, so masks[i] still belongs to frame i.
    if (!rgba.empty()) cv::extractChannel(rgba, picture.masks[i], 3);
  }
  return picture;
}

void fit_mask(const cv::Mat& mask, cv::Mat& scaled, const cv::Size& size) {
  if (mask.empty() || size.empty() || scaled.size() == size) return;
  lock_holds::note_work("fitting an item's mask to the camera picture");
  cv::resize(mask, scaled, size, 0, 0, cv::INTER_NEAREST);
}

MaskFitting::MaskFitting(const cv::Mat& mask, const cv::Mat& scaled, const cv::Size& size) {
  if (mask.empty() || size.empty() || scaled.size() == size) return;
  mask_ = mask;
  size_ = size;
}

void MaskFitting::run() { fit_mask(mask_, scaled_, size_); }

void MaskFitting::keep(const cv::Mat& mask, cv::Mat& scaled) const {
  // Equal data pointers mean the same pixels: mask_ still holds its buffer, so a newer mask cannot
  // have reused the address.
  if (scaled_.empty() || mask.data != mask_.data) return;
  scaled = scaled_;
}

}  // namespace yoreva::core
