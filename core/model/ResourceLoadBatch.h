#pragma once
// The requests for media (pictures, sounds, effect shaders) that items make while a song or an
// imported item is built. Each distinct entry is held once with every callback waiting for it,
// in the order they were registered; draining the batch loads each entry once and hands the
// resource to all its callbacks. Entries are the same medium only when they name the same
// container object and the same path.
//
// Several threads may register and drain at once: the batch's mutex is held only to add or take
// requests, never while a medium loads or a callback runs.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/io/Resource.h"

namespace yoreva::core {

class ITextureManager;
class ImageResource;
class Model;
class ShaderResource;
class SoundResource;

template <class T>
class ResourceLoadBatch {
 public:
  using Callback = std::function<void(std::shared_ptr<T>)>;
  using CallbackList = std::vector<Callback>;

  ResourceLoadBatch() = default;
  ResourceLoadBatch(const ResourceLoadBatch&) = delete;
  ResourceLoadBatch& operator=(const ResourceLoadBatch&) = delete;

  // Registers `callback` for `entry`, after the callbacks already waiting for it.
  void request(const ResourceEntry& entry, const Callback& callback) {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_[entry].push_back(callback);
  }

  // The number of distinct entries still to load.
  std::size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.size();
  }

  // Takes the first entry in key order with its callbacks out of the batch; false when the
  // batch is empty.
  bool take(ResourceEntry& entry, CallbackList& callbacks) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requests_.empty()) return false;
    auto first = requests_.begin();
    entry = first->first;
    callbacks = std::move(first->second);
    requests_.erase(first);
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<ResourceEntry, CallbackList> requests_;
};

// Drains `batch`: for each entry, `load` (entry) makes the resource with no lock held, every
// non-empty callback gets it in registration order, then `progress` (if any) is called. A medium
// that failed to load is still handed out, as whatever `load` returned.
template <class T, class Load>
void load_requests(ResourceLoadBatch<T>& batch, Load&& load, const std::function<void()>& progress) {
  ResourceEntry entry;
  typename ResourceLoadBatch<T>::CallbackList callbacks;
  while (batch.take(entry, callbacks)) {
    const std::shared_ptr<T> resource = load(entry);
    for (const auto& callback : callbacks) {
      if (callback) callback(resource);
    }
    if (progress) progress();
  }
}

// The drains of the three kinds of media. Each may run on several threads at once, each thread
// with its own arguments; `progress` (may be empty) is called once per medium handed out. A
// medium that cannot be read or decoded is logged and still handed out: a picture without
// frames, a sound without audio, an effect shader without texts.

// Pictures, decoded with the caller's scratch memory `work` (it only grows, so a worker that
// keeps it allocates again only for a larger picture); `textures` may be empty.
void load_image_requests(ResourceLoadBatch<ImageResource>& batch, std::vector<std::uint8_t>& work,
                         const std::shared_ptr<ITextureManager>& textures, const std::function<void()>& progress);
// Effect shaders; `model` is only held, so that the model outlives the callbacks that compile.
void load_shader_requests(ResourceLoadBatch<ShaderResource>& batch, const std::shared_ptr<Model>& model,
                          const std::function<void()>& progress);
// Sounds, decoded at their files' own rates.
void load_sound_requests(ResourceLoadBatch<SoundResource>& batch, const std::function<void()>& progress);

}  // namespace yoreva::core
