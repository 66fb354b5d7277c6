#pragma once
// The state of one side of the OSC transport (output or input), for the settings page and the
// log: off, running at an address, or failed with the system's words.
#include <boost/signals2/signal.hpp>

#include <mutex>
#include <string>

namespace yoreva::device::osc {

struct OscStatus {
  enum class State { Off, Starting, Running, Failed };
  enum class Error {
    None,
    Host,  // the output's host could not be resolved
    Port,  // the port could not be bound (or no socket was had for it)
  };
  State state = State::Off;
  Error error = Error::None;
  // Where the side sends or listens ("127.0.0.1:9000"), or what failed (a host, a port).
  std::string address;
  // The system's description of the failure.
  std::string detail;
};

inline bool operator==(const OscStatus& a, const OscStatus& b) {
  return a.state == b.state && a.error == b.error && a.address == b.address && a.detail == b.detail;
}

using OscStatusSignal = boost::signals2::signal<void(const OscStatus&)>;

// A side's status behind its mutex, and its signal: a change is emitted on the thread that made
// it, without the mutex held.
class OscStatusHolder {
 public:
  OscStatus get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
  }
  void set(const OscStatus& status) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (status_ == status) return;
      status_ = status;
    }
    changed_(status);
  }
  boost::signals2::connection connect(const OscStatusSignal::slot_type& slot) { return changed_.connect(slot); }

 private:
  mutable std::mutex mutex_;
  OscStatus status_;
  OscStatusSignal changed_;
};

}  // namespace yoreva::device::osc
