#pragma once
// The entries of the creator's palettes: an image of the image library (a picture, an icon file
// or a block file) with its decoded thumbnail frames, a sound of the sound library, and an effect
// of the effect palette. The palettes hold them by shared pointer and register the dragged one for
// the drag (see the stage's data objects); a drop reads their `entry`.
#include "common/ui/CairoRenderer.h"
#include "core/io/Resource.h"

#include <opencv2/core.hpp>

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {

class ImageSourceLoader;
class ImageSourceModel;

struct ImageSourceData {
  // One decoding: the thumbnail frames, equal row bands of one strip of blue, green, red and
  // alpha with premultiplied colour, and each frame's display time in milliseconds. No frames:
  // not decoded yet, or nothing decodable.
  struct Entity {
    std::vector<cv::Mat4b> frames;
    std::vector<std::int64_t> durations;
  };

  // The decoded frames, fitted into a `size` x `size` box. The first call queues the decoding on
  // the loader; later calls take the result over once it is there (a failed decoding is logged
  // and queued again by the next call). Empty until then. GUI thread.
  const Entity& entity(int size, ImageSourceLoader& loader);
  // The same at the model panel's thumbnail size (60 times its content scale) on the model's loader.
  const Entity& GetEntity();

  std::weak_ptr<ImageSourceModel> model;
  core::ResourceEntry entry;
  // The panel's picture of the current frame.
  ui::CairoImage thumbnail;
  // The panel's layout and animation state: -2 not shown yet, -1 still, 0 and up playing.
  std::int32_t cell[4] = {0, 0, 0, 0};
  std::int32_t frame = -2;
  std::int64_t next_frame_time = 0;
  // 0 nothing requested, 1 decoding queued, 2 decoded.
  std::int32_t state = 0;
  Entity entity_;
  std::future<Entity> pending;
};

struct SoundSourceData {
  // The display name: the bracketed part of the file name, or the whole name.
  std::wstring name;
  core::ResourceEntry entry;
};

// An effect of the effect palette: the path of its effect file, or a "res:" path.
struct VisualEffectSourceItem {
  std::wstring path;
};

}  // namespace yoreva::app
