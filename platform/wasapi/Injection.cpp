// Failures that tests inject at the layer's named calls.
#include "platform/wasapi/Internal.h"

#include <mutex>
#include <string>
#include <vector>

namespace platform::wasapi {
namespace {

struct Injection {
  std::string call;
  HRESULT hr;
  int count;  // negative: until cleared
};

std::mutex g_mutex;
// Guarded by g_mutex, with at most one entry per call name, since inject_failure removes the old
// entry before adding one.
std::vector<Injection> g_injections;
std::atomic<int> g_armed{0};  // entries in g_injections

}  // namespace

namespace detail {
bool injected(const char* call, HRESULT* hr) {
  if (g_armed.load(std::memory_order_acquire) == 0) return false;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_injections.begin(); it != g_injections.end(); ++it) {
    if (it->call != call) continue;
    *hr = it->hr;
    // A count of 2 fails this call and the next, then the entry goes. A negative count is never
    // lowered and stays until cleared or replaced.
    if (it->count > 0 && --it->count == 0) {
      g_injections.erase(it);
      g_armed.store(static_cast<int>(g_injections.size()));
    }
    return true;
  }
  return false;
}
}  // namespace detail

namespace testing {
void inject_failure(const std::string& call, HRESULT hr, int count) {
  std::lock_guard<std::mutex> lock(g_mutex);
  for (auto it = g_injections.begin(); it != g_injections.end(); ++it) {
    if (it->call == call) {
      g_injections.erase(it);
      break;
    }
  }
  // A count of 0 only removes the failure set before.
  if (count != 0) g_injections.push_back({call, hr, count});
  // Stored while the mutex is still held, so g_armed cannot end up with an older size than the
  // list has.
  g_armed.store(static_cast<int>(g_injections.size()));
}
void clear_failures() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_injections.clear();
  g_armed.store(0);
}
}  // namespace testing

}  // namespace platform::wasapi
