#pragma once
// Collects the messages logged while it lives, one line per record.
#include "common/logger/LogSinks.h"

#include <sstream>
#include <string>

namespace yoreva::testing {

class LogCapture {
 public:
  LogCapture() : sink_(log::install_stdout_sink(out_)) {}
  ~LogCapture() { log::remove_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  // Safe while other threads log: the sink's backend lock is held for the read. The deferred
  // records are written first.
  std::string text() const {
    log::flush();
    auto backend = sink_->locked_backend();
    return out_.str();
  }
  bool has(const std::string& message) const { return text().find(message) != std::string::npos; }

 private:
  std::ostringstream out_;
  boost::shared_ptr<log::StreamSink> sink_;
};

}  // namespace yoreva::testing
