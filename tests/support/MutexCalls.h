#pragma once
// The mutex calls of one thread of a test executable, intercepted: every pthread_mutex_lock and
// pthread_mutex_trylock, and every read and write lock and try of a pthread_rwlock, that a
// watched thread makes (the program's code, its libraries' and the C++ library's own, such as the
// locks that guard atomic shared pointers). Each is told by LockHolds.h's calling() to be a call
// of a counted lock's own mutex, or not: a lock that nothing counts.
//
// Link the library yoreva_mutex_calls into the executable (tests/CMakeLists.txt): it defines those
// functions for the whole process. On a thread that is not watched a call goes straight on to the
// real one, which sees its own caller (the thread sanitizer's interceptor among them, which leaves
// the libraries it is told to ignore alone by that caller). Noting a call neither allocates nor
// frees nor takes a lock; it keeps the names of the counted locks and the call stacks of the first
// few uncounted calls in fixed tables.
#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::testing::mutex_calls {

// From now on the calls of every thread for which `watched` answers true are noted (the engine's
// audio_thread::here, say); null watches none. Call it before the watched thread runs.
void watch(bool (*watched)());

struct Report {
  // Calls of counted locks' own mutexes, and the names of those locks, each once.
  std::int64_t counted = 0;
  std::vector<std::string> counted_locks;
  // Calls of any other mutex, and the call stacks of the first of them, one text each.
  std::int64_t uncounted = 0;
  std::vector<std::string> uncounted_stacks;
};

// What the watched threads' calls were since the last reset. Not on a watched thread while it
// runs: read it once they are done (joined, or waited for).
Report report();
void reset();

}  // namespace yoreva::testing::mutex_calls
