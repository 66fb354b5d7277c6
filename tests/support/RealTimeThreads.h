#pragma once
// Marks the threads of an executable that ask for a real-time policy (SCHED_FIFO or SCHED_RR) for
// themselves, granted or not, so that support/CountedAllocations.h counts what they allocate and
// free together while `realtime_on` is set. Include it in exactly one source file of the
// executable, beside CountedAllocations.h: it defines pthread_setschedparam and
// sched_setscheduler for the whole executable, which call the real ones.
#include "support/CountedAllocations.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace yoreva::testing::realtime_threads {

// How many threads asked.
inline std::atomic<int> asked{0};

// The calling thread asked for `policy` for itself.
inline void ask(int policy) {
  namespace counted = counted_allocations;
  if ((policy != SCHED_FIFO && policy != SCHED_RR) || counted::t_realtime) return;
  counted::t_realtime = true;
  ++asked;
}

}  // namespace yoreva::testing::realtime_threads

extern "C" int pthread_setschedparam(pthread_t thread, int policy, const sched_param* param) {
  using Set = int (*)(pthread_t, int, const sched_param*);
  static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pthread_setschedparam"));
  if (pthread_equal(thread, pthread_self())) yoreva::testing::realtime_threads::ask(policy);
  return real(thread, policy, param);
}

extern "C" int sched_setscheduler(pid_t pid, int policy, const sched_param* param) {
  using Set = int (*)(pid_t, int, const sched_param*);
  static const Set real = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "sched_setscheduler"));
  if (pid == 0 || pid == static_cast<pid_t>(::syscall(SYS_gettid))) yoreva::testing::realtime_threads::ask(policy);
  return real(pid, policy, param);
}
