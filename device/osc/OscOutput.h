#pragma once
// The OSC output: a sender thread of its own takes the performance's events (PerformanceEvents)
// and sends them over UDP to one host and port, every address under /yoreva:
//   /yoreva/hit ,iiss scene_index item_index scene_name item_name   an item fired
//   /yoreva/beat ,ii bar beat                                       a beat of the loop's grid
//   /yoreva/scene ,is index name                                    a scene switch, and a start
//   /yoreva/tempo ,f bpm                                            a tempo change
//   /yoreva/state ,s "play" | "stop"                                a start, a stop
//   /yoreva/level ,iif scene_index item_index level                 every item, once a frame
// Bars and beats count from 1, indexes from 0 (the items of a scene: its icons in order, then
// its blocks). Hits and beats go out in bundles whose time tag is the moment their frame is heard
// (NTP time of the system clock); the other messages in bundles tagged "immediately", the levels
// of one frame in one bundle. The names come from the song of the current session.
//
// start and stop run on the GUI thread; the status changes on the sender's thread.
#include "core/engine/PerformanceEvents.h"
#include "device/osc/OscStatus.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace yoreva::device::osc {

class OscOutput {
 public:
  explicit OscOutput(std::shared_ptr<core::PerformanceEvents> events);
  ~OscOutput();
  OscOutput(const OscOutput&) = delete;
  OscOutput& operator=(const OscOutput&) = delete;

  // Sends to `host`:`port` from now on (stopping what ran before). The host is resolved on the
  // sender's thread; one that cannot be resolved fails the status, with an Error in the log.
  void start(const std::string& host, int port);
  // Stops sending: the performance reports nothing more.
  void stop();

  OscStatus status() const { return status_.get(); }
  boost::signals2::connection connect_status(const OscStatusSignal::slot_type& slot) { return status_.connect(slot); }

  // Messages sent since the program started, and events the queue dropped.
  std::int64_t sent() const { return sent_.load(std::memory_order_relaxed); }
  std::int64_t dropped() const { return events_->dropped(); }

 private:
  class Sender;
  void set_status(const OscStatus& status) { status_.set(status); }

  std::shared_ptr<core::PerformanceEvents> events_;
  std::atomic<std::int64_t> sent_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  OscStatusHolder status_;
};

}  // namespace yoreva::device::osc
