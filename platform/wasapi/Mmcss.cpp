#include "platform/wasapi/Mmcss.h"
#include "platform/wasapi/Internal.h"

#include <pthread.h>
#include <sched.h>

#include <cwchar>

namespace platform::wasapi {
namespace {

struct Registration {
  pthread_t thread;
  int policy;
  sched_param param;
};

// Real-time priorities of the tasks; "Pro Audio" above "Audio", both well below the kernel's own
// threaded interrupt handlers (50) so that the sound card's interrupts still come first.
int task_priority(LPCWSTR task) {
  if (task != nullptr && std::wcscmp(task, L"Pro Audio") == 0) return 40;
  return 30;
}

}  // namespace

HANDLE AvSetMmThreadCharacteristicsW(LPCWSTR task, DWORD* task_index) {
  HRESULT injected;
  if (detail::injected("AvSetMmThreadCharacteristics", &injected)) return nullptr;
  auto* r = new Registration{pthread_self(), 0, {}};
  if (pthread_getschedparam(r->thread, &r->policy, &r->param) != 0) {
    delete r;
    return nullptr;
  }
  sched_param rt{};
  rt.sched_priority = task_priority(task);
  if (pthread_setschedparam(r->thread, SCHED_FIFO, &rt) != 0) {
    delete r;  // not allowed here: the thread keeps its scheduling
    return nullptr;
  }
  if (task_index) *task_index = 1;
  return r;
}

BOOL AvRevertMmThreadCharacteristics(HANDLE registration) {
  if (registration == nullptr) return 0;
  auto* r = static_cast<Registration*>(registration);
  const bool ok = pthread_setschedparam(r->thread, r->policy, &r->param) == 0;
  delete r;
  return ok ? 1 : 0;
}

}  // namespace platform::wasapi
