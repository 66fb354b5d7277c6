#pragma once
// The locks each thread holds, counted, and a record of the slow work done while one is held.
//
// The audio thread takes the items' locks (to fire them), the scenes' locks (to walk their items)
// and the sessions' locks (for every buffer, tick and loop end), so whatever another thread does
// while it holds one of them, the audio thread may have to wait for. Those locks are Counted: each
// take on a thread adds one to that thread's count (a recursive take and a try that succeeds too),
// each release takes one off, on the thread that took it (as the mutexes themselves ask). Work that
// must never run under such a lock (decoding a sound or a picture, resampling, making a picture or
// its masks, drawing, laying out a panel) says so with note_work(): run while its thread holds a
// counted lock, it is recorded with that lock. The tests expect the record to stay empty, whatever
// the timing. While a thread calls a counted lock's own mutex, it says so (calling()), so that a
// test that intercepts the audio thread's mutex calls tells those of counted locks from a lock
// that nothing counts. A show pays a few thread-local writes per hold and a thread-local read per
// piece of such work.
#include <cstdint>

namespace yoreva::lock_holds {

namespace detail {

struct Thread {
  int holds = 0;
  // The name of the lock that took the count from 0 to 1.
  const char* first = nullptr;
  // Exempt scopes alive on the thread.
  int exempt = 0;
  // The name of the counted lock whose own mutex the thread is calling, null outside such a call.
  const char* calling = nullptr;
};
inline thread_local Thread t_thread;

// While it lives, the calling thread is inside a call of the mutex of the counted lock `name`.
class Calling {
 public:
  explicit Calling(const char* name) noexcept : saved_(t_thread.calling) { t_thread.calling = name; }
  ~Calling() { t_thread.calling = saved_; }
  Calling(const Calling&) = delete;
  Calling& operator=(const Calling&) = delete;

 private:
  const char* const saved_;
};

void record(const char* work, const char* lock) noexcept;

}  // namespace detail

// The calling thread took a counted lock named `name` (a static text: "icon", "scene"...).
inline void took(const char* name) noexcept {
  detail::Thread& t = detail::t_thread;
  if (t.holds++ == 0) t.first = name;
}
// The calling thread released a counted lock. A release on a thread that holds none (the lock was
// taken on another) is recorded as work of its own, since the counts of both threads are wrong.
inline void released() noexcept {
  detail::Thread& t = detail::t_thread;
  if (--t.holds < 0) {
    t.holds = 0;
    detail::record("a release of a lock taken on another thread", nullptr);
  }
}
// How many holds of counted locks the calling thread has.
inline int held() noexcept { return detail::t_thread.holds; }
// The name of the counted lock whose own mutex the calling thread is calling right now (to take
// it, try it, release it or change its mode), null outside such a call: a test that intercepts a
// thread's mutex calls tells by it the calls of counted locks from any other.
inline const char* calling() noexcept { return detail::t_thread.calling; }

// `work` (a static text naming it) runs on the calling thread: recorded when the thread holds a
// counted lock, outside an Exempt scope.
inline void note_work(const char* work) noexcept {
  const detail::Thread& t = detail::t_thread;
  if (t.holds > 0 && t.exempt == 0) detail::record(work, t.first);
}

// The work noted under a counted lock since the last reset: how often, and the first piece of it
// with the lock its thread took first (null for none).
struct Record {
  std::int64_t count = 0;
  const char* work = nullptr;
  const char* lock = nullptr;
};
Record record() noexcept;
void reset() noexcept;

// While it lives, work on its thread is not recorded: for a place that holds counted locks over
// slow work by design, where the audio thread never takes them (it says why).
class Exempt {
 public:
  Exempt() noexcept { ++detail::t_thread.exempt; }
  ~Exempt() { --detail::t_thread.exempt; }
  Exempt(const Exempt&) = delete;
  Exempt& operator=(const Exempt&) = delete;
};

// Which holds of a Counted mutex count.
enum class Holds {
  // Every hold, in every mode.
  every,
  // The exclusive holds only: for a shared mutex that the audio thread takes shared and that the
  // other threads take exclusively only through an upgrade. boost::shared_mutex lets shared takes
  // in beside a shared or upgradable hold, and while an upgrade waits for the shared holders to
  // leave, so the exclusive holds are the only ones the audio thread can wait for.
  exclusive,
};

// `Mutex` (std::recursive_mutex, boost::shared_mutex...) with its holds counted under `name`, in
// every mode it has (exclusive, shared and upgradable), or in the exclusive mode alone. A change
// of mode (an upgrade, a downgrade) keeps the one hold, or, counting the exclusive holds only,
// takes it or gives it back. The lock types of std and boost take it as they take the mutex; only
// the members they call are made.
template <class Mutex, Holds counts = Holds::every>
class Counted {
 public:
  explicit Counted(const char* name) noexcept : name_(name) {}
  Counted(const Counted&) = delete;
  Counted& operator=(const Counted&) = delete;

  void lock() {
    call([this] { mutex_.lock(); });
    took(name_);
  }
  bool try_lock() { return counted(call([this] { return mutex_.try_lock(); })); }
  void unlock() {
    released();
    call([this] { mutex_.unlock(); });
  }

  void lock_shared() {
    call([this] { mutex_.lock_shared(); });
    took_shared();
  }
  bool try_lock_shared() { return counted_shared(call([this] { return mutex_.try_lock_shared(); })); }
  void unlock_shared() {
    released_shared();
    call([this] { mutex_.unlock_shared(); });
  }

  void lock_upgrade() {
    call([this] { mutex_.lock_upgrade(); });
    took_shared();
  }
  bool try_lock_upgrade() { return counted_shared(call([this] { return mutex_.try_lock_upgrade(); })); }
  void unlock_upgrade() {
    released_shared();
    call([this] { mutex_.unlock_upgrade(); });
  }

  void unlock_upgrade_and_lock() {
    call([this] { mutex_.unlock_upgrade_and_lock(); });
    if constexpr (kExclusiveOnly) took(name_);
  }
  bool try_unlock_upgrade_and_lock() {
    const bool taken = call([this] { return mutex_.try_unlock_upgrade_and_lock(); });
    return kExclusiveOnly ? counted(taken) : taken;
  }
  void unlock_and_lock_upgrade() {
    if constexpr (kExclusiveOnly) released();
    call([this] { mutex_.unlock_and_lock_upgrade(); });
  }
  void unlock_and_lock_shared() {
    if constexpr (kExclusiveOnly) released();
    call([this] { mutex_.unlock_and_lock_shared(); });
  }
  void unlock_upgrade_and_lock_shared() {
    call([this] { mutex_.unlock_upgrade_and_lock_shared(); });
  }

 private:
  static constexpr bool kExclusiveOnly = counts == Holds::exclusive;

  // Runs a call of the mutex's own, marked as this lock's (calling()).
  template <class F>
  decltype(auto) call(F&& f) {
    const detail::Calling marked(name_);
    return f();
  }

  bool counted(bool taken) noexcept {
    if (taken) took(name_);
    return taken;
  }
  // A shared or upgradable hold.
  void took_shared() noexcept {
    if constexpr (!kExclusiveOnly) took(name_);
  }
  bool counted_shared(bool taken) noexcept { return kExclusiveOnly ? taken : counted(taken); }
  void released_shared() noexcept {
    if constexpr (!kExclusiveOnly) released();
  }

  Mutex mutex_;
  const char* const name_;
};

}  // namespace yoreva::lock_holds
