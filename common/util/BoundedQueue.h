#pragma once
// A queue of fixed size for many producers and many consumers, that neither allocates nor waits:
// each cell carries a sequence number that says whose turn it is, so a producer claims a cell with
// one compare-and-swap and never waits for a consumer, nor the other way round. A full queue
// refuses the value; an empty one gives none.
#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace yoreva {

template <class T, std::size_t Cells>
class BoundedQueue {
 public:
  static_assert((Cells & (Cells - 1)) == 0, "a power of two");

  BoundedQueue() {
    for (std::size_t i = 0; i < Cells; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
  }
  BoundedQueue(const BoundedQueue&) = delete;
  BoundedQueue& operator=(const BoundedQueue&) = delete;

  // Moves `value` into the queue; false, leaving it as it was, when the queue is full.
  bool push(T& value) {
    std::size_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & (Cells - 1)];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
      if (difference == 0) {
        if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          cell.value = std::move(value);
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

  // Moves the oldest value out into `value`; false when the queue is empty.
  bool pop(T& value) {
    std::size_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
      Cell& cell = cells_[position & (Cells - 1)];
      const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
      const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
      if (difference == 0) {
        if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
          value = std::move(cell.value);
          cell.sequence.store(position + Cells, std::memory_order_release);
          return true;
        }
      } else if (difference < 0) {
        return false;
      } else {
        position = head_.load(std::memory_order_relaxed);
      }
    }
  }

 private:
  struct Cell {
    std::atomic<std::size_t> sequence{0};
    T value;
  };
  std::array<Cell, Cells> cells_;
  alignas(64) std::atomic<std::size_t> tail_{0};
  alignas(64) std::atomic<std::size_t> head_{0};
};

}  // namespace yoreva
