#pragma once
// What the audio thread lets go of without freeing it: the last reference to a scene it played,
// to an item whose sound ended, to a sound's samples, and the functions of a sampler's track that
// ended. On the audio thread the object goes to a queue of fixed size, whose cells hold it in
// place, and another thread destroys what the queue holds (the engine thread between its frames,
// and the engine when it ends); elsewhere it is destroyed at once. Handing an object over neither
// allocates nor frees nor waits.
#include "core/audio/AudioThread.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace yoreva::core::release {

// The room of a cell: a std::function fits (they are all of one size, whatever their call), and
// so does a reference.
inline constexpr std::size_t kRoom = sizeof(std::function<void()>);

namespace detail {

// How a cell moves in and destroys the object it holds, whatever its type.
struct Kind {
  // Makes the object at `to` out of the one at `from`, which is left to be destroyed.
  void (*move)(void* from, void* to) noexcept;
  void (*destroy)(void* object) noexcept;
};

template <class T>
struct KindOf {
  static void move(void* from, void* to) noexcept { new (to) T(std::move(*static_cast<T*>(from))); }
  static void destroy(void* object) noexcept { static_cast<T*>(object)->~T(); }
  static constexpr Kind kind{&move, &destroy};
};

// Moves the object at `object` (left to be destroyed by its owner) into a free cell of the queue;
// false when the queue is full, and then the object is destroyed on the spot.
bool push(void* object, const Kind& kind) noexcept;
void count_overflow() noexcept;

}  // namespace detail

// Lets go of `object`, any object of at most kRoom bytes that moves without throwing (a
// reference, a std::function), moved in: `let_go(std::move(scene))`. An empty one (one that
// tests false) is not queued. When the queue is full, the object is destroyed on the spot, and
// counted.
template <class T, std::enable_if_t<!std::is_lvalue_reference_v<T> && !std::is_const_v<T>, int> = 0>
void let_go(T&& object) {
  static_assert(sizeof(T) <= kRoom && alignof(T) <= alignof(std::max_align_t), "a cell holds it");
  static_assert(std::is_nothrow_move_constructible_v<T>, "a cell takes it without throwing");
  T taken(std::move(object));
  if constexpr (std::is_constructible_v<bool, const T&>) {
    if (!static_cast<bool>(taken)) return;
  }
  if (!audio_thread::here()) return;
  if (!detail::push(&taken, detail::KindOf<T>::kind)) detail::count_overflow();
}

// The same for a reference of any type; a copy of an lvalue's reference goes.
void let_go(std::shared_ptr<void> object);
// Destroys every object in the queue (the objects whose last reference it held are freed on the
// calling thread, which is never the audio thread); the number destroyed.
std::size_t drain();
// How many objects the audio thread had to destroy itself because the queue was full.
std::int64_t overflows();

}  // namespace yoreva::core::release
