#pragma once
// What the audio thread lets go of without freeing it: the last reference to a scene it played,
// to an item whose sound ended, to a sound's samples. On the audio thread the reference goes to
// a queue of fixed size, and another thread drops what the queue holds (the engine thread
// between its frames, and the engine when it ends); elsewhere it is dropped at once. Handing a
// reference over neither allocates nor frees nor waits.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace yoreva::core::release {

// Lets go of `object` (a reference of any type, moved in: `let_go(std::move(scene))`). When the
// queue is full, the reference is dropped on the spot, and counted.
void let_go(std::shared_ptr<void> object);
// Drops every reference in the queue (the objects whose last reference it held are freed on the
// calling thread, which is never the audio thread); the number dropped.
std::size_t drain();
// How many references the audio thread had to drop itself because the queue was full.
std::int64_t overflows();

}  // namespace yoreva::core::release
