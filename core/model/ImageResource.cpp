/*
 * Decodes a still or animated PNG into frames that hold only their visible pixels, and rebuilds
 * the full canvas from such a frame on request. A load first takes the canvas size and frame count
 * from the decoder, then handles each frame in turn: digest, look-up in the shared cache, a crop
 * when no living copy exists, and the texture. The cache is shared by loads on different threads
 * and has its own mutex; a resource has none, so it must not be read before its load returns.
 */
#include "core/model/ImageResource.h"

#include "common/util/LockHolds.h"

#include <algorithm>
#include <future>
#include <map>
#include <mutex>

namespace yoreva::core {
namespace {

// Equal frames of all resources share one compact copy. Touched only under its mutex.
struct CompactCache {
  std::mutex mutex;
  std::uint32_t decoded = 0;
  // An entry whose frames are gone stays as a dead key until a purge removes it or the same digest
  // is decoded again.
  std::map<ImageDigest, std::weak_ptr<ImageResource::CompactImage>> entries;

  void purge() {
    for (auto it = entries.begin(); it != entries.end();) {
      if (it->second.expired())
        it = entries.erase(it);
      else
        ++it;
    }
  }
};

CompactCache& cache() {
  static CompactCache c;
  return c;
}

// The opaque area of `canvas` with a margin of 2 pixels inside the canvas; empty when nothing
// is opaque.
std::shared_ptr<ImageResource::CompactImage> make_compact(const cv::Mat4b& canvas, int width, int height) {
  auto compact = std::make_shared<ImageResource::CompactImage>();
  const cv::Rect bounds(0, 0, std::min(width, canvas.cols), std::min(height, canvas.rows));
  const cv::Rect opaque = find_opaque_rect(canvas) & bounds;
  if (opaque.width < 1 || opaque.height < 1) return compact;
  // The last opaque column is x + width - 1, so a margin of 2 ends at x + width + 1. With x = 10
  // and width = 5 the crop runs from column 8 to 16, 9 columns; at the canvas edge the margin is
  // cut short.
  const int left = std::max(opaque.x - 2, 0);
  const int top = std::max(opaque.y - 2, 0);
  const int right = std::min(opaque.x + opaque.width + 1, bounds.width - 1);
  const int bottom = std::min(opaque.y + opaque.height + 1, bounds.height - 1);
  // The clone gives the crop its own memory; a plain sub-matrix would share the pixels of the
  // whole canvas.
  compact->image = canvas(cv::Rect(left, top, right - left + 1, bottom - top + 1)).clone();
  compact->offset = {left, top};
  return compact;
}

bool is_power_of_two(std::size_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

ImageResource::ImageResource(const ResourceEntry& entry) : ResourceEntry(entry) {}
ImageResource::~ImageResource() = default;

std::shared_ptr<ImageResource> ImageResource::make(const ResourceEntry& entry) {
  return std::make_shared<Wrapper>(entry);
}

std::shared_ptr<ImageResource> ImageResource::clone(const ImageResource& source, const ResourceEntry& entry) {
  auto copy = make(entry);
  copy->width = source.width;
  copy->height = source.height;
  copy->first_frame_hidden = source.first_frame_hidden;
  copy->frames = source.frames;
  return copy;
}

bool ImageResource::load(std::vector<std::uint8_t>& work, const std::shared_ptr<ITextureManager>& textures) {
  width = 0;
  height = 0;
  frames.clear();
  auto stream = get_input_stream();
  if (!stream || stream->fail()) return false;

  const bool ok = LoadAPNG(
      *stream, work, LoadImageMode::RGBA,
      [this](cv::Size canvas, std::uint64_t frame_count, bool hidden) {
        width = canvas.width;
        height = canvas.height;
        frames.resize(static_cast<std::size_t>(frame_count));
        first_frame_hidden = hidden;
      },
      [this, &textures](std::uint64_t index, const cv::Mat4b& canvas, std::chrono::milliseconds delay) {
        add_frame(static_cast<std::size_t>(index), canvas, delay.count(), textures);
      });
  if (ok) return true;
  width = 0;
  height = 0;
  frames.clear();
  return false;
}

void ImageResource::add_frame(std::size_t index, const cv::Mat4b& canvas, std::int64_t milliseconds,
                              const std::shared_ptr<ITextureManager>& textures) {
  // A frame beyond the announced count is dropped, as there is no slot for it.
  if (index >= frames.size()) return;
  Frame& record = frames[index];
  record.digest = image_digest(canvas);
  {
    CompactCache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Counts handled frames, cached or not, so dead entries also go when no new keys arrive.
    if (++c.decoded == 1000) {
      c.decoded = 0;
      c.purge();
    }
    std::shared_ptr<CompactImage> compact;
    auto found = c.entries.find(record.digest);
    if (found != c.entries.end()) compact = found->second.lock();
    if (!compact) {
      // Cropped with the mutex held, so that two threads decoding equal frames end up sharing one
      // copy.
      compact = make_compact(canvas, width, height);
      // This purge follows growth: it runs at 256, 512, 1024 entries and so on, which keeps walks
      // over the whole map rare compared with insertions.
      if (c.entries.size() >= 256 && is_power_of_two(c.entries.size())) c.purge();
      c.entries[record.digest] = compact;
    }
    record.image = compact;
  }

  // Every frame gets a texture of its own, also when it shares its compact image.
  if (textures && !record.image->image.empty()) {
    auto texture = textures->CreateTexture(cv::Size(width, height), record.image->image, record.image->offset);
    if (texture.valid()) {
      try {
        // Blocks until the texture is made. The cache mutex is already released here, so other
        // loads can go on meanwhile.
        record.texture = texture.get();
      } catch (const std::future_error&) {
        // The manager went away before it made the texture: the frame stays without one.
      }
    }
  }
  record.delay = milliseconds * 1000;
}

cv::Mat4b ImageResource::frame(std::size_t index) const {
  lock_holds::note_work("making a picture's frame");
  const cv::Size size = frame_size(index);
  if (size.empty()) return {};
  cv::Mat4b canvas(size, cv::Vec4b(0, 0, 0, 0));
  const auto& compact = frames[index].image;
  if (compact && !compact->image.empty()) {
    // The area is in canvas coordinates; subtracting the offset gives the place in the crop. With
    // offset (8, 4), canvas pixel (8, 4) is crop pixel (0, 0).
    const cv::Rect area = cv::Rect(compact->offset, compact->image.size()) & cv::Rect(0, 0, width, height);
    if (area.width > 0 && area.height > 0)
      compact->image(cv::Rect(area.tl() - compact->offset, area.size())).copyTo(canvas(area));
  }
  return canvas;
}

cv::Size ImageResource::frame_size(std::size_t index) const {
  if (index >= frames.size() || width <= 0 || height <= 0) return {};
  return {width, height};
}

}  // namespace yoreva::core
