#pragma once
// The sinks of the program's logs: standard output (every message, unfiltered), the boot log
// "yorevaboot.log" (kept from start-up until the settings are read) and the main log "yoreva.log"
// (filtered by a severity threshold that can be replaced while running). Installing, removing or
// filtering a sink writes the deferred records first (common/logger/Deferred.h), so that each
// record reaches the sinks that were there, as they were, when it was logged.
#include "common/logger/Logger.h"

#include <boost/filesystem/path.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/log/sinks/text_file_backend.hpp>
#include <boost/log/sinks/text_ostream_backend.hpp>
#include <boost/shared_ptr.hpp>

#include <iostream>

namespace yoreva::log {

using StreamSink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_ostream_backend>;
using FileSink = boost::log::sinks::synchronous_sink<boost::log::sinks::text_file_backend>;

inline constexpr const char* kBootLogName = "yorevaboot.log";
inline constexpr const char* kMainLogName = "yoreva.log";
inline constexpr const char* kBootLogFormat = "%1% [%2%] %3%";
inline constexpr const char* kMainLogFormat = "%1% (%2%) [%3%] %4%";
inline constexpr const char* kTimeStampFormat = "%Y-%m-%d %H:%M:%S.%f";

// The message alone, one line per record, flushed after each; no filter.
boost::shared_ptr<StreamSink> install_stdout_sink(std::ostream& stream = std::cout);

// "yorevaboot.log" in `folder`, truncated, flushed per record, no filter.
boost::shared_ptr<FileSink> install_boot_sink(const boost::filesystem::path& folder);

// "yoreva.log" in `folder`, truncated, passing records whose severity is at least `threshold`,
// flushed per record only with `auto_flush`. Kept as the process-wide main sink.
boost::shared_ptr<FileSink> install_main_sink(const boost::filesystem::path& folder, LogSeverity threshold,
                                              bool auto_flush);

// The process-wide handle of the main sink (empty before install_main_sink).
boost::shared_ptr<FileSink> main_sink();

// Replaces the main sink's filter; the next record is judged by the new threshold.
void set_main_sink_threshold(LogSeverity threshold);

// Flushes and removes a sink from the logging core; the main sink's handle is cleared with it.
void remove_sink(const boost::shared_ptr<boost::log::sinks::sink>& sink);

}  // namespace yoreva::log
