#pragma once
// The audio thread, as the engine's audio callback marks it. Code that may run there and must
// not free or allocate asks whether it does.
namespace yoreva::core::audio_thread {

// The calling thread is the audio thread from now on.
void mark();
bool here();

}  // namespace yoreva::core::audio_thread
