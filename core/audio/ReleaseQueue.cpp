#include "core/audio/ReleaseQueue.h"

#include "core/audio/AudioThread.h"

#include <array>
#include <atomic>
#include <new>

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

// A bounded queue of many producers and many consumers: each cell carries a sequence number
// that says whose turn it is, so a producer claims a cell with one compare-and-swap and never
// waits for a consumer, nor the other way round. A cell holds its object in place, with the
// kind that moves and destroys it.
class ReleaseRing {
 public:
  // Room for the objects of a few scene switches with many trailing items, far more than a
  // drain every frame leaves behind.
  static constexpr std::size_t kCells = 4096;
  static_assert((kCells & (kCells - 1)) == 0, "a power of two");

  // Storage for one object, as a cell holds it.
  struct Room {
    alignas(std::max_align_t) unsigned char bytes[kRoom];
  };

  ReleaseRing() {
    for (std::size_t i = 0; i < kCells; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }

  bool push(void* object, const detail::Kind& kind) noexcept {
    std::size_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & (kCells - 1)];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
      if (difference == 0) {
        if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          kind.move(object, cell.room.bytes);
          cell.kind = &kind;
          cell.sequence.store(position + 1, std::memory_order_release);
          return true;
        }
      } else if (difference < 0) {
        return false;
      } else {
        position = tail_.load(std::memory_order_relaxed);
      }
    }
  }

  // Moves the next object out into `out`: its kind, or null when the queue is empty. The cell
  // is free again before the caller destroys the object.
  const detail::Kind* pop(Room& out) noexcept {
    std::size_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & (kCells - 1)];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
      if (difference == 0) {
        if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          const detail::Kind* kind = cell.kind;
          kind->move(cell.room.bytes, out.bytes);
          kind->destroy(cell.room.bytes);
          cell.sequence.store(position + kCells, std::memory_order_release);
          return kind;
        }
      } else if (difference < 0) {
        return nullptr;
      } else {
        position = head_.load(std::memory_order_relaxed);
      }
    }
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    const detail::Kind* kind = nullptr;
    Room room;
  };
  std::array<Cell, kCells> cells_;
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::atomic<std::size_t> head_{0};
};

// Built in static storage before main and never destroyed: the audio thread may hand over until
// the process ends, and what is left then stays reachable.
alignas(ReleaseRing) unsigned char g_storage[sizeof(ReleaseRing)];
ReleaseRing& g_queue = *new (g_storage) ReleaseRing();
std::atomic<std::int64_t> g_overflows{0};

}  // namespace

namespace detail {

bool push(void* object, const Kind& kind) noexcept { return g_queue.push(object, kind); }

void count_overflow() noexcept { g_overflows.fetch_add(1, std::memory_order_relaxed); }

}  // namespace detail

void let_go(std::shared_ptr<void> object) { let_go<std::shared_ptr<void>>(std::move(object)); }

std::size_t drain() {
  std::size_t dropped = 0;
  ReleaseRing::Room object;
  while (const detail::Kind* kind = g_queue.pop(object)) {
    kind->destroy(object.bytes);
    ++dropped;
  }
  return dropped;
}

std::int64_t overflows() { return g_overflows.load(std::memory_order_relaxed); }

}  // namespace release
}  // namespace yoreva::core
