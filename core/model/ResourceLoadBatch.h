#pragma once
// The requests for media (pictures, sounds, effect shaders) that items make while a song or an
// imported item is built. Each distinct entry is held once with every callback waiting for it,
// in the order they were registered; draining the batch loads each entry once and hands the
// resource to all its callbacks. Entries are the same medium only when they name the same
// container object and the same path.
//
// Several threads may register and drain at once: the batch's mutex is held only to add or take
// requests, never while a medium loads or a callback runs.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/io/Resource.h"

namespace yoreva::core {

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

}  // namespace yoreva::core
