#pragma once
// The OSC input: a UDP port on 127.0.0.1 (on every address of the machine when messages from
// other computers are taken) whose packets liblo's server thread decodes. Each message it
// understands (OscDispatch.h) goes to the handler, on that thread; whoever acts on it checks the
// indexes against the song and refuses what does not fit. A refused message (an unknown address,
// wrong arguments, an index out of range, a malformed packet) changes nothing; it is counted and
// logged, at most once a second, with its address and sender.
//
// start and stop run on the GUI thread.
#include "device/osc/OscDispatch.h"
#include "device/osc/OscStatus.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace yoreva::device::osc {

class OscInput {
 public:
  // A message understood: what it asks, its address and its sender ("host:port").
  using Handler = std::function<void(const OscCommand& command, const std::string& address, const std::string& sender)>;

  explicit OscInput(Handler handler);
  ~OscInput();
  OscInput(const OscInput&) = delete;
  OscInput& operator=(const OscInput&) = delete;

  // Listens on `port` (stopping what listened before); a port that cannot be bound fails the
  // status, with an Error in the log.
  void start(int port, bool network);
  void stop();

  OscStatus status() const { return status_.get(); }
  boost::signals2::connection connect_status(const OscStatusSignal::slot_type& slot) { return status_.connect(slot); }

  // Counts a refused message and logs it when the last report is a second old. Any thread.
  void refuse(const std::string& address, const std::string& sender, const char* reason);
  std::int64_t refused() const { return refused_.load(); }

  // One packet through the same decoding and dispatch as the port's, on the calling thread,
  // without a port (for tests and the fuzz target). Not while the port is being started or
  // stopped.
  void dispatch_packet(const void* data, std::size_t size);

 private:
  struct Server;
  friend int HandleOscMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message,
                              void* self);
  void handle(const char* path, const char* types, lo_arg** argv, int argc, lo_message message);
  void set_status(const OscStatus& status) { status_.set(status); }

  Handler handler_;
  std::unique_ptr<Server> server_;
  std::unique_ptr<Server> loose_;  // dispatch_packet's, made on first use
  std::atomic<std::int64_t> refused_{0};
  std::mutex refuse_mutex_;
  std::chrono::steady_clock::time_point last_report_{};
  bool reported_ = false;
  std::int64_t unreported_ = 0;
  OscStatusHolder status_;
};

}  // namespace yoreva::device::osc
