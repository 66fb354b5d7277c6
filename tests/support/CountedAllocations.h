#pragma once
// Counts what a test executable allocates through operator new, to show what a piece of work
// costs in memory, and what one thread allocates and frees. Include it in exactly one source file
// of an executable: it replaces the global operator new and delete of that executable (forwarding
// to malloc and free; the deletes are kept out of line, so that the compiler does not see free()
// meet a new expression).
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace yoreva::testing {

namespace counted_allocations {
inline std::atomic<bool> on{false};
inline std::atomic<std::size_t> total{0};
inline std::atomic<std::size_t> largest{0};
inline std::atomic<std::size_t> allocations{0};
inline std::atomic<std::size_t> frees{0};
// The allocations and frees of the thread that counts its own.
inline thread_local bool t_on = false;
inline thread_local std::size_t t_allocations = 0;
inline thread_local std::size_t t_frees = 0;
// The threads that a test marks as real-time ones (as they ask for real-time scheduling), counted
// together while `realtime_on` is set.
inline thread_local bool t_realtime = false;
inline std::atomic<bool> realtime_on{false};
inline std::atomic<std::size_t> realtime_allocations{0};
inline std::atomic<std::size_t> realtime_frees{0};

inline void* allocate(std::size_t size) noexcept {
  if (t_on) ++t_allocations;
  if (t_realtime && realtime_on.load(std::memory_order_relaxed))
    realtime_allocations.fetch_add(1, std::memory_order_relaxed);
  if (on.load(std::memory_order_relaxed)) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    total.fetch_add(size, std::memory_order_relaxed);
    std::size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
  }
  return std::malloc(size ? size : 1);
}

inline void release(void* p) noexcept {
  if (p && t_on) ++t_frees;
  if (p && t_realtime && realtime_on.load(std::memory_order_relaxed)) realtime_frees.fetch_add(1, std::memory_order_relaxed);
  if (p && on.load(std::memory_order_relaxed)) frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
}  // namespace counted_allocations

// Counts every allocation made on any thread while it lives: their sum (which bounds the peak of
// what was held at once), the largest, how many, and how many frees.
class CountedAllocations {
 public:
  CountedAllocations() {
    counted_allocations::total = 0;
    counted_allocations::largest = 0;
    counted_allocations::allocations = 0;
    counted_allocations::frees = 0;
    counted_allocations::on = true;
  }
  ~CountedAllocations() { counted_allocations::on = false; }
  CountedAllocations(const CountedAllocations&) = delete;
  CountedAllocations& operator=(const CountedAllocations&) = delete;

  std::size_t total() const { return counted_allocations::total; }
  std::size_t largest() const { return counted_allocations::largest; }
  std::size_t allocations() const { return counted_allocations::allocations; }
  std::size_t frees() const { return counted_allocations::frees; }
};

// Counts the allocations and the frees of the calling thread alone while it lives.
class ThreadAllocations {
 public:
  ThreadAllocations() {
    counted_allocations::t_allocations = 0;
    counted_allocations::t_frees = 0;
    counted_allocations::t_on = true;
  }
  ~ThreadAllocations() { counted_allocations::t_on = false; }
  ThreadAllocations(const ThreadAllocations&) = delete;
  ThreadAllocations& operator=(const ThreadAllocations&) = delete;

  std::size_t allocations() const { return counted_allocations::t_allocations; }
  std::size_t frees() const { return counted_allocations::t_frees; }
};

}  // namespace yoreva::testing

void* operator new(std::size_t size) {
  if (void* p = yoreva::testing::counted_allocations::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = yoreva::testing::counted_allocations::allocate(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return yoreva::testing::counted_allocations::allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return yoreva::testing::counted_allocations::allocate(size);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { yoreva::testing::counted_allocations::release(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { yoreva::testing::counted_allocations::release(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  yoreva::testing::counted_allocations::release(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
  yoreva::testing::counted_allocations::release(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
  yoreva::testing::counted_allocations::release(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
  yoreva::testing::counted_allocations::release(p);
}
