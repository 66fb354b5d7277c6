#pragma once
// The background decoding of the image palette's thumbnails: one worker thread runs packaged
// decoding tasks strictly in posting order, each with the same reusable work buffer, and calls
// the notification callback after each. Tasks see nothing but their own entry copy, box size,
// the work buffer and their result.
#include "app/creator/SourceData.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace yoreva::app {

using ImageDecodeTask = std::packaged_task<ImageSourceData::Entity(std::vector<std::uint8_t>&)>;

class ImageSourceLoader {
 public:
  virtual void Post(ImageDecodeTask task) = 0;

 protected:
  ~ImageSourceLoader() = default;
};

class ImageSourceLoaderThread final : public ImageSourceLoader {
 public:
  ImageSourceLoaderThread();
  // Finishes the running task, then drops the queued ones: their futures report a broken promise.
  ~ImageSourceLoaderThread();
  ImageSourceLoaderThread(const ImageSourceLoaderThread&) = delete;
  ImageSourceLoaderThread& operator=(const ImageSourceLoaderThread&) = delete;

  void Post(ImageDecodeTask task) override;
  // Called on the worker after every task; may be replaced while the worker runs.
  void SetNotify(std::function<void()> notify);

 private:
  void Run();

  std::deque<ImageDecodeTask> queue_;
  std::mutex mutex_;
  std::condition_variable condition_;
  bool running_ = true;
  std::function<void()> notify_;
  std::thread worker_;
};

// Decodes a picture (".png"), or the picture of an icon (".yicn") or block (".yblc") container,
// into frames fitted into `box`: the longer side takes the box's, the other follows the aspect
// ratio and is at least 3 pixels. Empty for anything else or anything that cannot be read.
ImageSourceData::Entity load_entity(const core::ResourceEntry& entry, cv::Size box, std::vector<std::uint8_t>& work);

}  // namespace yoreva::app
