#pragma once
// The engine as the application and the song model hold it. The application starts and stops
// it and hands it the stage's drawing surface; the model follows its audio format, loads its
// pictures into the stage's textures, compiles effect shaders on its thread and passes commands
// of items on to the current session through it.
#include "core/audio/AudioInfo.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace yoreva::core {

class IRenderer;
class ITextureManager;

class ICore {
 public:
  using AudioInfoSignal = boost::signals2::signal<void(const AudioInfo&)>;

  virtual ~ICore() = default;
  // Starts the engine thread; returns once its OpenGL set-up is done. A second call does nothing.
  virtual void start() = 0;
  // Stops the engine thread and joins it. Does nothing when it does not run.
  virtual void stop() = 0;
  // The stage's drawing surface (not owned); null for none.
  virtual void setRenderer(IRenderer* renderer) = 0;
  // The stage's texture manager, handed on to items and effects.
  virtual void setShared(std::shared_ptr<ITextureManager> manager) = 0;
  virtual std::shared_ptr<ITextureManager> getShared() = 0;

  // Queues `task` for the engine thread; tasks run in the order they were posted, before the
  // next frame. Callable from any thread, before start() and from a task. An empty function is
  // not queued.
  virtual void post(const std::function<void()>& task) = 0;
  // The id of the engine thread while it runs, 0 otherwise. Code that may already run on the
  // engine thread compares it with current_thread_id() to run work directly instead of posting.
  virtual std::uint32_t engine_thread_id() = 0;
  static std::uint32_t current_thread_id();

  // Calls `slot` at once with the current audio format, then connects it to the format's change
  // signal; the slot later runs on whichever thread changes the format.
  virtual boost::signals2::connection ConnectWithCurrent(const AudioInfoSignal::slot_type& slot) = 0;

  // The folder of working containers and temporary files from the settings; empty when unset.
  virtual std::wstring temp_dir() const = 0;

  // Posts to the engine thread a step of the current session to the next part of the
  // performance; nothing happens when there is no session by then. Callable from any thread.
  virtual void post_next() = 0;
};

}  // namespace yoreva::core
