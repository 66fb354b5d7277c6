/*
 * Runs thumbnail decoding on one worker thread and turns a picture file, or the picture inside an
 * icon or block container, into small frames ready for painting. Post queues a task under the
 * mutex and wakes Run, which takes one task at a time, runs it outside the lock and then calls the
 * notification. load_entity does the decoding itself: the decoder's header callback allocates all
 * frames, and its frame callback fills them one by one.
 */
#include "app/creator/ImageSourceLoader.h"

#include "app/component/StageDataObjects.h"
#include "core/io/ResourceLocator.h"
#include "core/media/Image.h"
#include "core/model/yss/yss.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <utility>

namespace yoreva::app {

// The thread starts inside this initialiser. worker_ is the last member declared, so the queue,
// mutex, condition and flag already exist when Run first touches them.
ImageSourceLoaderThread::ImageSourceLoaderThread() : worker_([this] { Run(); }) {}

ImageSourceLoaderThread::~ImageSourceLoaderThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
  }
  condition_.notify_all();
  // After the join no other thread runs Run, so the queue and callback can be dropped without the
  // lock.
  worker_.join();
  notify_ = nullptr;
  queue_.clear();
}

void ImageSourceLoaderThread::Post(ImageDecodeTask task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::move(task));
  }
  condition_.notify_all();
}

void ImageSourceLoaderThread::SetNotify(std::function<void()> notify) {
  std::lock_guard<std::mutex> lock(mutex_);
  notify_ = std::move(notify);
}

void ImageSourceLoaderThread::Run() {
  std::vector<std::uint8_t> work;
  for (;;) {
    ImageDecodeTask task;
    std::function<void()> notify;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      condition_.wait(lock, [this] { return !running_ || !queue_.empty(); });
      // Tested before the queue is read, so a stop request wins over tasks still waiting.
      if (!running_) return;
      task = std::move(queue_.front());
      queue_.pop_front();
      // Copied under the lock, so SetNotify may replace the callback while this copy runs, and the
      // callback may itself call Post or SetNotify without deadlock.
      notify = notify_;
    }
    // A packaged task stores an exception in its future, so a failing decode does not end the
    // worker.
    task(work);
    if (notify) notify();
  }
}

namespace {

// With a 60x60 box, a 200x100 picture gives 60x30, and a 1000x20 one gives 60x1, raised to 60x3.
// Square pictures take the second branch.
cv::Size thumbnail_size(cv::Size image, cv::Size box) {
  cv::Size size;
  if (image.width > image.height) {
    size.width = box.width;
    size.height = image.width > 0 ? box.height * image.height / image.width : 0;
  } else {
    size.height = box.height;
    size.width = image.height > 0 ? box.width * image.width / image.height : 0;
  }
  size.width = std::max(size.width, 3);
  size.height = std::max(size.height, 3);
  return size;
}

std::unique_ptr<std::istream> picture_stream(const core::ResourceEntry& entry) {
  if (IsImageFile(entry.path)) return entry.get_input_stream();
  if (IsIconFile(entry.path) || IsBlockFile(entry.path)) {
    const std::shared_ptr<core::Resource> container = core::open_resource(entry);
    if (!container) return nullptr;
    std::wstring image;
    if (IsIconFile(entry.path)) {
      core::model::YorevaSoundSet::Icon icon;
      if (core::model::yss::load_icon(container, icon) != 0) return nullptr;
      image = icon.image;
    } else {
      core::model::YorevaSoundSet::Block block;
      if (core::model::yss::load_block(container, block) != 0) return nullptr;
      image = block.image;
    }
    return container->get_input_stream(image);
  }
  return nullptr;
}

}  // namespace

ImageSourceData::Entity load_entity(const core::ResourceEntry& entry, cv::Size box, std::vector<std::uint8_t>& work) {
  ImageSourceData::Entity entity;
  if (!entry.resource) return entity;
  const std::unique_ptr<std::istream> stream = picture_stream(entry);
  if (!stream || stream->fail()) return entity;
  cv::Mat4b strip;
  cv::Size thumb;
  const auto on_header = [&](cv::Size image, std::uint64_t count, bool) {
    thumb = thumbnail_size(image, box);
    entity.frames.resize(count);
    entity.durations.assign(count, 0);
    // One buffer holds all frames stacked vertically: three frames of 60x30 make a strip 60 wide
    // and 90 high, with frame 1 in rows 30 to 59. Each frame is a view that shares ownership of
    // the buffer, so it outlives the local strip.
    strip.create(static_cast<int>(count) * thumb.height, thumb.width);
    strip.setTo(cv::Scalar::all(80));
    for (std::uint64_t i = 0; i < count; ++i) {
      entity.frames[i] = strip.rowRange(static_cast<int>(i) * thumb.height, static_cast<int>(i + 1) * thumb.height);
    }
  };
  const auto on_frame = [&](std::uint64_t index, const cv::Mat4b& canvas, std::chrono::milliseconds delay) {
    if (index >= entity.frames.size()) return;
    cv::Mat4b& band = entity.frames[index];
    if (canvas.size() == band.size()) {
      canvas.copyTo(band);
    } else {
      // The band already has the requested size and type, so resize writes into the strip instead
      // of allocating a new matrix.
      cv::resize(canvas, band, band.size(), 0, 0, cv::INTER_AREA);
    }
    for (int y = 0; y < band.rows; ++y) {
      cv::Vec4b* row = band.ptr<cv::Vec4b>(y);
      for (int x = 0; x < band.cols; ++x) {
        // Colours are premultiplied by alpha, as cairo's ARGB32 format expects: 200 at alpha 128
        // becomes 100.
        const unsigned a = row[x][3];
        for (int c = 0; c < 3; ++c) row[x][c] = static_cast<uchar>(row[x][c] * a / 255);
      }
    }
    entity.durations[index] = delay.count();
  };
  core::LoadAPNG(*stream, work, core::LoadImageMode::BGRA, on_header, on_frame);
  return entity;
}

}  // namespace yoreva::app
