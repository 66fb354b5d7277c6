#pragma once
// The decoded picture of an icon, a block or an overlay: a still or animated PNG read from an
// entry of a container, with the canvas size and, per frame, its display time, a compact copy of
// its pixels and its texture.
//
// A frame keeps only its opaque area plus a margin of 2 pixels, with that area's place on the
// canvas. Frames with equal pixels share one compact copy through a process-wide cache keyed by
// the frame's image digest; the cache never keeps a copy alive, only the frames do.
//
// Loaded on the song loader's workers, by editing commands and by the recording; one resource
// is loaded by one thread at a time and read only after its load has finished. A load waits for
// each frame's texture, so it must never run on the texture manager's own thread.
#include "core/graphics/gl/ITexture.h"
#include "core/graphics/gl/ITextureManager.h"
#include "core/io/Resource.h"
#include "core/media/Image.h"

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace yoreva::core {

class ImageResource : public ResourceEntry, public std::enable_shared_from_this<ImageResource> {
 public:
  class Wrapper;

  struct CompactImage {
    cv::Mat4b image;   // the cropped pixels; empty for a fully transparent frame
    cv::Point offset;  // the top-left corner of the cropped area on the canvas
  };

  struct Frame {
    std::int64_t delay = 0;  // display time in microseconds
    ImageDigest digest{};
    std::shared_ptr<CompactImage> image;
    // Empty without a texture manager, when it did not run, or for a fully transparent frame.
    std::shared_ptr<ITexture> texture;
  };

  // A resource for `entry`, not yet decoded.
  static std::shared_ptr<ImageResource> make(const ResourceEntry& entry);
  // A resource for `entry` with the size, flag and frames of `source`; the frames share its
  // compact images and textures, so nothing is decoded again.
  static std::shared_ptr<ImageResource> clone(const ImageResource& source, const ResourceEntry& entry);

  ImageResource(const ImageResource&) = delete;
  ImageResource& operator=(const ImageResource&) = delete;
  virtual ~ImageResource();

  // Decodes the entry, pixels in R, G, B, A order. `work` is the caller's scratch memory, kept
  // for reuse between loads; `textures` may be empty. False, with the resource emptied, when the
  // entry cannot be read or decoded.
  bool load(std::vector<std::uint8_t>& work, const std::shared_ptr<ITextureManager>& textures);

  // Frame `index` on the full canvas, transparent outside its compact area; an empty picture for
  // an index out of range or an empty canvas.
  cv::Mat4b frame(std::size_t index) const;
  // The size of frame(index), without making it: the canvas, or 0 x 0 for an empty picture.
  cv::Size frame_size(std::size_t index) const;

  std::int32_t width = 0;
  std::int32_t height = 0;
  // The file is animated and its default image (frame 0) is not part of the animation.
  bool first_frame_hidden = false;
  std::vector<Frame> frames;

 protected:
  explicit ImageResource(const ResourceEntry& entry);

 private:
  void add_frame(std::size_t index, const cv::Mat4b& canvas, std::int64_t milliseconds,
                 const std::shared_ptr<ITextureManager>& textures);
};

class ImageResource::Wrapper final : public ImageResource {
 public:
  explicit Wrapper(const ResourceEntry& entry) : ImageResource(entry) {}
};

}  // namespace yoreva::core
