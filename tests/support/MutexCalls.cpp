// The interceptor of MutexCalls.h. Built on its own (tests/CMakeLists.txt), optimised and without
// the sanitizers' instrumentation, so that each interposed function ends in a jump to the real one:
// the real one then sees the original caller as its own.
#include "support/MutexCalls.h"

#include "common/util/LockHolds.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace yoreva::testing::mutex_calls {
namespace {

constexpr std::size_t kLocks = 64;
// The stacks of uncounted calls from this many callers, each to this depth, this many frames of it
// shown (the interceptor's own two first).
constexpr std::size_t kStacks = 8;
constexpr int kFrames = 16;
constexpr int kShownFrames = 8;

std::atomic<bool (*)()> g_watched{nullptr};
std::atomic<std::int64_t> g_counted{0};
std::array<std::atomic<const char*>, kLocks> g_locks{};
std::atomic<std::int64_t> g_uncounted{0};

struct Stack {
  std::atomic<int> depth{0};
  void* frames[kFrames];
};
std::array<Stack, kStacks> g_stacks;
std::atomic<std::size_t> g_stored{0};

// The thread is noting a call: the calls that noting makes (the unwinder's) are not noted.
thread_local bool t_noting = false;

void note_lock(const char* name) {
  for (std::atomic<const char*>& slot : g_locks) {
    const char* seen = slot.load(std::memory_order_acquire);
    if (!seen && slot.compare_exchange_strong(seen, name, std::memory_order_acq_rel)) return;
    if (seen == name) return;
  }
}

[[gnu::noinline]] void note_call() {
  t_noting = true;
  if (const char* name = lock_holds::calling()) {
    g_counted.fetch_add(1, std::memory_order_relaxed);
    note_lock(name);
  } else {
    g_uncounted.fetch_add(1, std::memory_order_relaxed);
    void* frames[kFrames];
    const int depth = backtrace(frames, kFrames);
    // One stack for each caller of the lock.
    bool seen = depth <= 2;
    const std::size_t stored = std::min(g_stored.load(std::memory_order_acquire), kStacks);
    for (std::size_t i = 0; i < stored && !seen; ++i) {
      const Stack& stack = g_stacks[i];
      seen = stack.depth.load(std::memory_order_acquire) > 2 && stack.frames[2] == frames[2];
    }
    const std::size_t i = seen ? kStacks : g_stored.fetch_add(1, std::memory_order_acq_rel);
    if (i < kStacks) {
      std::copy(frames, frames + depth, g_stacks[i].frames);
      g_stacks[i].depth.store(depth, std::memory_order_release);
    }
  }
  t_noting = false;
}

inline void note() {
  bool (*watched)() = g_watched.load(std::memory_order_relaxed);
  if (watched && !t_noting && watched()) note_call();
}

template <class F>
F real(std::atomic<F>& cache, const char* name) {
  F f = cache.load(std::memory_order_relaxed);
  if (!f) {
    f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    cache.store(f, std::memory_order_relaxed);
  }
  return f;
}

using MutexCall = int (*)(pthread_mutex_t*);
using RwlockCall = int (*)(pthread_rwlock_t*);
std::atomic<MutexCall> g_lock{nullptr};
std::atomic<MutexCall> g_trylock{nullptr};
std::atomic<RwlockCall> g_rdlock{nullptr};
std::atomic<RwlockCall> g_wrlock{nullptr};
std::atomic<RwlockCall> g_tryrdlock{nullptr};
std::atomic<RwlockCall> g_trywrlock{nullptr};

// One frame: its function and where it lies, read from the file's debug information.
std::string frame_text(void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return "?";
  // A return address: the call lies one byte before it.
  const auto offset = reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1;
  std::string text;
  char command[4096];
  std::snprintf(command, sizeof command, "addr2line -C -f -e '%s' 0x%zx 2>/dev/null", info.dli_fname,
                static_cast<std::size_t>(offset));
  if (std::FILE* out = popen(command, "r")) {
    char line[2048];
    while (std::fgets(line, sizeof line, out)) {
      std::string part(line);
      if (!part.empty() && part.back() == '\n') part.pop_back();
      // Names of templates run long: their start says enough.
      constexpr std::size_t kLongest = 160;
      if (part.size() > kLongest) part = part.substr(0, kLongest) + "...";
      if (!text.empty()) text += " at ";
      text += part;
    }
    pclose(out);
  }
  if (text.empty() || text.rfind("??", 0) == 0) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        info.dli_sname ? abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status) : nullptr, &std::free);
    text = demangled ? demangled.get() : info.dli_sname ? info.dli_sname : "?";
    text += std::string(" in ") + info.dli_fname;
  }
  return text;
}

}  // namespace

void watch(bool (*watched)()) {
  // The unwinder loads its library at its first use: here, not on the watched thread.
  void* frames[2];
  backtrace(frames, 2);
  g_watched.store(watched, std::memory_order_release);
}

Report report() {
  Report r;
  r.counted = g_counted.load(std::memory_order_acquire);
  for (const std::atomic<const char*>& slot : g_locks) {
    if (const char* name = slot.load(std::memory_order_acquire)) {
      if (std::find(r.counted_locks.begin(), r.counted_locks.end(), name) == r.counted_locks.end())
        r.counted_locks.emplace_back(name);
    }
  }
  r.uncounted = g_uncounted.load(std::memory_order_acquire);
  const std::size_t stored = std::min(g_stored.load(std::memory_order_acquire), kStacks);
  for (std::size_t i = 0; i < stored; ++i) {
    const Stack& stack = g_stacks[i];
    std::string text;
    const int depth = std::min(stack.depth.load(std::memory_order_acquire), 2 + kShownFrames);
    // The first two frames are the interceptor's own.
    for (int f = 2; f < depth; ++f) text += "\n    " + frame_text(stack.frames[f]);
    r.uncounted_stacks.push_back(text);
  }
  return r;
}

void reset() {
  g_counted.store(0, std::memory_order_relaxed);
  for (std::atomic<const char*>& slot : g_locks) slot.store(nullptr, std::memory_order_relaxed);
  for (Stack& stack : g_stacks) stack.depth.store(0, std::memory_order_relaxed);
  g_stored.store(0, std::memory_order_relaxed);
  g_uncounted.store(0, std::memory_order_release);
}

}  // namespace yoreva::testing::mutex_calls

using yoreva::testing::mutex_calls::g_lock;
using yoreva::testing::mutex_calls::g_rdlock;
using yoreva::testing::mutex_calls::g_trylock;
using yoreva::testing::mutex_calls::g_tryrdlock;
using yoreva::testing::mutex_calls::g_trywrlock;
using yoreva::testing::mutex_calls::g_wrlock;
using yoreva::testing::mutex_calls::note;
using yoreva::testing::mutex_calls::real;

// Each interposed function notes the call, then jumps to the real one.
#define YOREVA_INTERPOSE(name, Lock, cache)      \
  extern "C" int name(Lock* lock) {              \
    note();                                      \
    return real(cache, #name)(lock);             \
  }

YOREVA_INTERPOSE(pthread_mutex_lock, pthread_mutex_t, g_lock)
YOREVA_INTERPOSE(pthread_mutex_trylock, pthread_mutex_t, g_trylock)
YOREVA_INTERPOSE(pthread_rwlock_rdlock, pthread_rwlock_t, g_rdlock)
YOREVA_INTERPOSE(pthread_rwlock_wrlock, pthread_rwlock_t, g_wrlock)
YOREVA_INTERPOSE(pthread_rwlock_tryrdlock, pthread_rwlock_t, g_tryrdlock)
YOREVA_INTERPOSE(pthread_rwlock_trywrlock, pthread_rwlock_t, g_trywrlock)
