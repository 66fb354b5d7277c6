#include "core/audio/ReleaseQueue.h"

#include "core/audio/AudioThread.h"

#include "common/util/BoundedQueue.h"

#include <atomic>
#include <new>
#include <utility>

namespace yoreva::core {
namespace audio_thread {
namespace {
thread_local bool t_marked = false;
}  // namespace

void mark() { t_marked = true; }
bool here() { return t_marked; }

}  // namespace audio_thread

namespace release {
namespace {

// One object as a cell of the queue holds it, in place, with the kind that moves and destroys
// it; empty when it holds none. Moving it moves the object; nothing is allocated or freed.
class Held {
 public:
  Held() noexcept = default;
  Held(void* object, const detail::Kind& kind) noexcept : kind_(&kind) { kind.move(object, room_); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  Held& operator=(Held&& other) noexcept {
    if (this == &other) return *this;
    reset();
    if (other.kind_) {
      other.kind_->move(other.room_, room_);
      other.kind_->destroy(other.room_);
      kind_ = std::exchange(other.kind_, nullptr);
    }
    return *this;
  }
  ~Held() { reset(); }

  // Destroys the object held, on the calling thread.
  void reset() noexcept {
    if (kind_) std::exchange(kind_, nullptr)->destroy(room_);
  }

 private:
  const detail::Kind* kind_ = nullptr;
  alignas(std::max_align_t) unsigned char room_[kRoom];
};

// Room for the objects of a few scene switches with many trailing items, far more than a drain
// every frame leaves behind.
using ReleaseRing = BoundedQueue<Held, 4096>;

// Built in static storage before main and never destroyed: the audio thread may hand over until
// the process ends, and what is left then stays reachable.
alignas(ReleaseRing) unsigned char g_storage[sizeof(ReleaseRing)];
ReleaseRing& g_queue = *new (g_storage) ReleaseRing();
std::atomic<std::int64_t> g_overflows{0};

}  // namespace

namespace detail {

bool push(void* object, const Kind& kind) noexcept {
  // Past a full queue the object is destroyed here, on the spot.
  Held held(object, kind);
  return g_queue.push(held);
}

void count_overflow() noexcept { g_overflows.fetch_add(1, std::memory_order_relaxed); }

}  // namespace detail

void let_go(std::shared_ptr<void> object) { let_go<std::shared_ptr<void>>(std::move(object)); }

std::size_t drain() {
  std::size_t dropped = 0;
  // The cell is free again before the object is destroyed.
  Held object;
  while (g_queue.pop(object)) {
    object.reset();
    ++dropped;
  }
  return dropped;
}

std::int64_t overflows() { return g_overflows.load(std::memory_order_relaxed); }

}  // namespace release
}  // namespace yoreva::core
