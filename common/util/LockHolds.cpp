#include "common/util/LockHolds.h"

#include <atomic>

namespace yoreva::lock_holds {
namespace {

std::atomic<std::int64_t> g_count{0};
// Written by the first record after a reset, once its count is in; read once the work is over.
std::atomic<const char*> g_work{nullptr};
std::atomic<const char*> g_lock{nullptr};

}  // namespace

namespace detail {

void record(const char* work, const char* lock) noexcept {
  if (g_count.fetch_add(1, std::memory_order_acq_rel) != 0) return;
  g_lock.store(lock, std::memory_order_release);
  g_work.store(work, std::memory_order_release);
}

}  // namespace detail

Record record() noexcept {
  Record r;
  r.count = g_count.load(std::memory_order_acquire);
  r.work = g_work.load(std::memory_order_acquire);
  r.lock = g_lock.load(std::memory_order_acquire);
  return r;
}

void reset() noexcept {
  g_work.store(nullptr, std::memory_order_release);
  g_lock.store(nullptr, std::memory_order_release);
  g_count.store(0, std::memory_order_release);
}

}  // namespace yoreva::lock_holds
