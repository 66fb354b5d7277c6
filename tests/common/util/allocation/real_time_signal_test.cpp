// The real-time signal: an emission takes no lock, allocates nothing and frees nothing, whatever
// was connected or disconnected before it; a disconnect returns only once the slot's calls under
// way have returned; the table of slots is fixed.
//
// This executable replaces the global allocation operators (support/CountedAllocations.h) and
// intercepts the mutex calls of the thread that counts (support/MutexCalls.h).
#include "common/util/RealTimeSignal.h"

#include "support/CountedAllocations.h"
#include "support/MutexCalls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::realtime {
namespace {

namespace mutex_calls = yoreva::testing::mutex_calls;

thread_local bool t_counting = false;
bool Counting() { return t_counting; }

// What one emission did on the calling thread.
struct Cost {
  std::size_t allocations = 0;
  std::size_t frees = 0;
  std::int64_t locks = 0;
};

template <class F>
Cost Measure(F&& emit) {
  mutex_calls::watch(&Counting);
  mutex_calls::reset();
  Cost cost;
  {
    const yoreva::testing::ThreadAllocations counted;
    t_counting = true;
    emit();
    t_counting = false;
    cost.allocations = counted.allocations();
    cost.frees = counted.frees();
  }
  mutex_calls::watch(nullptr);
  const mutex_calls::Report report = mutex_calls::report();
  cost.locks = report.counted + report.uncounted;
  return cost;
}

// Runs `f` on a thread of its own and waits for it to return; a call that does not return within
// a generous time (a failure guard only: it would never return) ends the test executable.
template <class F>
void Returns(const char* what, F&& f) {
  std::promise<void> done;
  std::thread([&] {
    f();
    done.set_value();
  }).detach();
  if (done.get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    ADD_FAILURE() << what << " never returned";
    std::abort();
  }
}

// A slot whose function is too large to sit inside std::function: connecting it allocates, and
// destroying it frees.
std::function<void(int)> Adder(std::vector<int>& calls, int id) {
  return [&calls, id, name = std::string(64, 'x')](int value) {
    static_cast<void>(name);
    calls.push_back(id * 100 + value);
  };
}

TEST(RealTimeSignal, AnEmissionTakesNoLockAllocatesAndFreesNothingWhateverWasDisconnectedBefore) {
  struct Case {
    const char* name;
    // Connects and disconnects; the slots that the emission then calls, by id.
    std::function<std::vector<int>(Signal<void(int)>&, std::vector<int>&)> prepare;
  };
  const std::vector<Case> cases{
      {"three slots connected",
       [](Signal<void(int)>& signal, std::vector<int>& calls) {
         for (int id = 1; id <= 3; ++id) signal.connect(Adder(calls, id));
         return std::vector<int>{1, 2, 3};
       }},
      {"right after a disconnect",
       [](Signal<void(int)>& signal, std::vector<int>& calls) {
         signal.connect(Adder(calls, 1));
         signal.connect(Adder(calls, 2)).disconnect();
         signal.connect(Adder(calls, 3));
         return std::vector<int>{1, 3};
       }},
      {"right after a scoped connection went",
       [](Signal<void(int)>& signal, std::vector<int>& calls) {
         { const ScopedConnection scoped = signal.connect(Adder(calls, 1)); }
         signal.connect(Adder(calls, 2));
         return std::vector<int>{2};
       }},
      {"right after the last slot went",
       [](Signal<void(int)>& signal, std::vector<int>& calls) {
         signal.connect(Adder(calls, 1)).disconnect();
         return std::vector<int>{};
       }},
      {"a place taken again after a disconnect",
       [](Signal<void(int)>& signal, std::vector<int>& calls) {
         signal.connect(Adder(calls, 1)).disconnect();
         signal.connect(Adder(calls, 2));
         return std::vector<int>{2};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Signal<void(int)> signal;
    std::vector<int> calls;
    std::vector<int> expected = c.prepare(signal, calls);
    calls.reserve(16);  // the slots' own pushes allocate nothing in the emission
    const Cost cost = Measure([&] { signal(7); });
    EXPECT_EQ(cost.allocations, 0u);
    EXPECT_EQ(cost.frees, 0u);
    EXPECT_EQ(cost.locks, 0);
    std::sort(calls.begin(), calls.end());
    for (int& id : expected) id = id * 100 + 7;
    EXPECT_EQ(calls, expected) << "the connected slots, each once";
    EXPECT_EQ(signal.num_slots(), expected.size());
  }
}

// The emitting thread is inside the slot when another thread disconnects it: the disconnect
// returns only after the slot has returned, and then the slot is destroyed, on the disconnecting
// thread.
TEST(RealTimeSignal, ADisconnectReturnsOnceTheCallUnderWayHasReturned) {
  Signal<void()> signal;
  std::promise<void> entered;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> returned{false};
  // The slot's state lives as long as the slot: its destruction is seen.
  auto alive = std::make_shared<int>(1);
  std::weak_ptr<int> watch = alive;
  const Connection connection = signal.connect([&, alive] {
    entered.set_value();
    released.wait();
    returned = true;
  });
  alive.reset();
  std::thread emitter([&] { signal(); });
  entered.get_future().wait();
  bool returned_first = false;
  bool destroyed_after = false;
  std::thread disconnector([&] {
    connection.disconnect();
    returned_first = returned.load();
    destroyed_after = watch.expired();
  });
  // The disconnect has begun: the slot counts as disconnected while its call still runs.
  Returns("waiting for the disconnect to begin", [&] {
    while (connection.connected()) std::this_thread::yield();
  });
  release.set_value();
  disconnector.join();
  emitter.join();
  EXPECT_TRUE(returned_first) << "the disconnect returned while its slot still ran";
  EXPECT_TRUE(destroyed_after) << "the slot was not destroyed by the disconnect";
  EXPECT_EQ(signal.num_slots(), 0u);
}

// A slot that disconnects itself within its call: the call returns, the slot is never called
// again, and its place is taken by the next slot connected.
TEST(RealTimeSignal, ASlotThatDisconnectsItselfReturnsAndItsPlaceIsTakenAgain) {
  Signal<void(), 1> signal;
  int calls = 0;
  Connection self;
  self = signal.connect([&] {
    ++calls;
    self.disconnect();
  });
  Returns("the emission of a slot that disconnects itself", [&] { signal(); });
  signal();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(self.connected());
  int others = 0;
  const Connection other = signal.connect([&] { ++others; });  // the only place, free again
  signal();
  EXPECT_EQ(others, 1);
  EXPECT_EQ(calls, 1);
}

TEST(RealTimeSignal, AFullTableRefusesASlotAndAStaleConnectionDisconnectsNoOther) {
  Signal<void(), 2> signal;
  int a = 0;
  int b = 0;
  int c = 0;
  const Connection first = signal.connect([&] { ++a; });
  const Connection second = signal.connect([&] { ++b; });
  EXPECT_THROW(signal.connect([&] { ++c; }), std::length_error);
  first.disconnect();
  const Connection third = signal.connect([&] { ++c; });  // in the first's place
  first.disconnect();  // a copy of the first's connection: its place holds another slot now
  signal();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(c, 1);
  EXPECT_TRUE(third.connected());
  EXPECT_FALSE(first.connected());
}

TEST(RealTimeSignal, AConnectionOutlivesItsSignal) {
  Connection kept;
  ScopedConnection scoped;
  {
    Signal<void()> signal;
    kept = signal.connect([] {});
    scoped = signal.connect([] {});
    EXPECT_TRUE(kept.connected());
  }
  EXPECT_FALSE(kept.connected());
  kept.disconnect();
  scoped.disconnect();
}

}  // namespace
}  // namespace yoreva::realtime
