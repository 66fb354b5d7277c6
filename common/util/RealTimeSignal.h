#pragma once
// A signal that a real-time thread emits: its slots sit in a table of fixed size, made with the
// signal, and an emission walks the table with atomic operations alone. It takes no lock,
// allocates nothing and frees nothing, also right after a slot was disconnected: the thread that
// disconnects a slot waits until the calls of that slot under way have returned, then destroys the
// slot itself. A slot that disconnects itself from within its own call leaves its destruction to
// the next connect, or to the signal's end.
//
// Connecting copies the slot (which may allocate) and may run on any thread but one that must not
// allocate; so may disconnecting, which may wait for a call under way. Slots are called in no set
// order. A connection outlives its signal safely: disconnecting it then does nothing. A table that
// is full refuses a new slot with std::length_error.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <utility>

namespace yoreva::realtime {

namespace detail {

// The table of a signal, as a connection sees it.
class Slots {
 public:
  virtual ~Slots() = default;
  virtual void disconnect(std::size_t index, std::uint32_t generation) noexcept = 0;
  virtual bool connected(std::size_t index, std::uint32_t generation) const noexcept = 0;
};

// The state of a slot's place, in one word: the generation of the slot that holds it (the upper
// half), whether it is connected, claimed (by a slot, connected or not yet) or dead (disconnected
// within its own call, its slot not yet destroyed), and how many of its calls are under way.
inline constexpr std::uint64_t kConnected = std::uint64_t{1} << 31;
inline constexpr std::uint64_t kClaimed = std::uint64_t{1} << 30;
inline constexpr std::uint64_t kDead = std::uint64_t{1} << 29;
inline constexpr std::uint64_t kCalls = kDead - 1;

inline std::uint32_t generation_of(std::uint64_t state) { return static_cast<std::uint32_t>(state >> 32); }

// The place whose slot the calling thread is calling, innermost; null for none.
inline thread_local const void* t_calling = nullptr;

}  // namespace detail

// One slot's connection to its signal: a value, copied freely; every copy disconnects the one slot.
class Connection {
 public:
  Connection() = default;

  void disconnect() const {
    if (const std::shared_ptr<detail::Slots> slots = slots_.lock()) slots->disconnect(index_, generation_);
  }
  bool connected() const {
    const std::shared_ptr<detail::Slots> slots = slots_.lock();
    return slots && slots->connected(index_, generation_);
  }

 private:
  template <class, std::size_t>
  friend class Signal;
  Connection(std::weak_ptr<detail::Slots> slots, std::size_t index, std::uint32_t generation)
      : slots_(std::move(slots)), index_(index), generation_(generation) {}

  std::weak_ptr<detail::Slots> slots_;
  std::size_t index_ = 0;
  std::uint32_t generation_ = 0;
};

// A connection that disconnects its slot when it goes, or when another takes its place.
class ScopedConnection {
 public:
  ScopedConnection() = default;
  // Implicit, as the connection it takes over.
  ScopedConnection(const Connection& connection) : connection_(connection) {}
  ~ScopedConnection() { connection_.disconnect(); }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;
  ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, Connection())) {}
  ScopedConnection& operator=(ScopedConnection&& other) noexcept {
    if (this != &other) {
      connection_.disconnect();
      connection_ = std::exchange(other.connection_, Connection());
    }
    return *this;
  }
  ScopedConnection& operator=(const Connection& connection) {
    connection_.disconnect();
    connection_ = connection;
    return *this;
  }

  void disconnect() const { connection_.disconnect(); }
  bool connected() const { return connection_.connected(); }

 private:
  Connection connection_;
};

template <class Signature, std::size_t Places = 32>
class Signal;

template <class... Args, std::size_t Places>
class Signal<void(Args...), Places> {
 public:
  using slot_type = std::function<void(Args...)>;

  Signal() = default;
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  // Not on a thread that must not allocate. Throws std::length_error when every place is taken.
  Connection connect(slot_type slot) {
    Table& table = *table_;
    for (std::size_t i = 0; i < Places; ++i) {
      Place& place = table.places[i];
      std::uint64_t state = place.state.load(std::memory_order_acquire);
      const bool free = (state & detail::kClaimed) == 0;
      const bool dead = (state & detail::kDead) != 0 && (state & detail::kCalls) == 0;
      if (!free && !dead) continue;
      const std::uint32_t generation = detail::generation_of(state) + 1;
      const std::uint64_t claimed = (std::uint64_t{generation} << 32) | detail::kClaimed;
      if (!place.state.compare_exchange_strong(state, claimed, std::memory_order_acq_rel)) continue;
      // A dead place's slot goes here.
      place.slot = std::move(slot);
      place.state.store(claimed | detail::kConnected, std::memory_order_release);
      std::size_t end = table.end.load(std::memory_order_relaxed);
      while (end < i + 1 && !table.end.compare_exchange_weak(end, i + 1, std::memory_order_release)) {
      }
      return Connection(table_, i, generation);
    }
    throw std::length_error("every place of a real-time signal's slots is taken");
  }

  // Calls every connected slot. Any thread; takes no lock, allocates and frees nothing.
  void operator()(Args... args) const {
    Table& table = *table_;
    const std::size_t end = table.end.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < end; ++i) {
      Place& place = table.places[i];
      std::uint64_t state = place.state.load(std::memory_order_acquire);
      while ((state & detail::kConnected) != 0) {
        if (place.state.compare_exchange_weak(state, state + 1, std::memory_order_acquire, std::memory_order_acquire)) {
          const Call call(place);
          place.slot(args...);
          break;
        }
      }
    }
  }

  // How many slots are connected.
  std::size_t num_slots() const {
    std::size_t n = 0;
    for (const Place& place : table_->places)
      n += (place.state.load(std::memory_order_acquire) & detail::kConnected) != 0;
    return n;
  }
  bool empty() const { return num_slots() == 0; }

 private:
  static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "an emission may not lock");

  struct Place {
    std::atomic<std::uint64_t> state{0};
    slot_type slot;
  };

  // One call of a place's slot under way, from its count's increment on.
  class Call {
   public:
    explicit Call(Place& place) noexcept : place_(place), saved_(detail::t_calling) { detail::t_calling = &place; }
    ~Call() {
      detail::t_calling = saved_;
      place_.state.fetch_sub(1, std::memory_order_release);
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    Place& place_;
    const void* const saved_;
  };

  struct Table final : detail::Slots {
    std::array<Place, Places> places;
    // The places ever claimed are those before it.
    std::atomic<std::size_t> end{0};

    void disconnect(std::size_t index, std::uint32_t generation) noexcept override {
      Place& place = places[index];
      const bool own_call = detail::t_calling == &place;
      std::uint64_t state = place.state.load(std::memory_order_acquire);
      for (;;) {
        if (detail::generation_of(state) != generation || (state & detail::kConnected) == 0) return;
        const std::uint64_t off = (state & ~detail::kConnected) | (own_call ? detail::kDead : 0);
        if (place.state.compare_exchange_weak(state, off, std::memory_order_acq_rel)) break;
      }
      if (own_call) return;
      while ((place.state.load(std::memory_order_acquire) & detail::kCalls) != 0) std::this_thread::yield();
      place.slot = nullptr;
      place.state.store(std::uint64_t{generation} << 32, std::memory_order_release);
    }

    bool connected(std::size_t index, std::uint32_t generation) const noexcept override {
      const std::uint64_t state = places[index].state.load(std::memory_order_acquire);
      return detail::generation_of(state) == generation && (state & detail::kConnected) != 0;
    }
  };

  const std::shared_ptr<Table> table_ = std::make_shared<Table>();
};

}  // namespace yoreva::realtime
