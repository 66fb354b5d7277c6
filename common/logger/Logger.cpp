/*
 * Creates the global logger, converts severities to and from text, and completes the records that
 * the LOG statement opens. A null sink is registered when the logger is made and again after all
 * sinks are removed, so the core is not left without one. The attribute names set here are the
 * ones the sinks' formatters and filters look up, so both sides must change together.
 */
#include "common/logger/Logger.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/log/attributes/clock.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include <iostream>
#include <sstream>

namespace yoreva::log {

namespace attrs = boost::log::attributes;

namespace {

// Boost.Log writes to std::clog while no sink is installed. A sink that accepts nothing keeps the
// core from doing so: before the program installs its sinks, records are dropped in silence.
struct NullBackend : boost::log::sinks::basic_sink_backend<boost::log::sinks::concurrent_feeding> {
  void consume(const boost::log::record_view&) {}
};

// The sink is a single static object, and the core ignores a sink it already holds, so repeated
// calls add it once.
void install_null_sink() {
  static const auto sink = [] {
    auto s = boost::make_shared<boost::log::sinks::synchronous_sink<NullBackend>>();
    // Rejecting here means that opening a record yields an empty one when no other sink accepts
    // it, and the message is never formatted.
    s->set_filter([](const boost::log::attribute_value_set&) { return false; });
    return s;
  }();
  boost::log::core::get()->add_sink(sink);
}

}  // namespace

void remove_all_sinks() {
  flush();
  boost::log::core::get()->remove_all_sinks();
  install_null_sink();
}

// Runs once, at the first glob_logger::get(). Severity is not added here because
// severity_logger_mt supplies it with each record.
BOOST_LOG_GLOBAL_LOGGER_INIT(glob_logger, boost::log::sources::severity_logger_mt<LogSeverity>) {
  install_null_sink();
  boost::log::sources::severity_logger_mt<LogSeverity> logger;
  logger.add_attribute("TimeStamp", attrs::local_clock());
  logger.add_attribute("ThreadID", attrs::current_thread_id());
  return logger;
}

const char* severity_name(LogSeverity severity) {
  // Indexed by the enumerator's value, so the order must follow LogSeverity.
  static const char* const kNames[] = {"Verbose", "Debug", "Info", "Warning", "Error"};
  const int value = static_cast<int>(severity);
  return value >= 0 && value <= 4 ? kNames[value] : "";
}

std::ostream& operator<<(std::ostream& stream, LogSeverity severity) {
  return stream << severity_name(severity);
}

std::wostream& operator<<(std::wostream& stream, LogSeverity severity) {
  return stream << severity_name(severity);
}

// With no word left to read, the severity becomes Info but the stream stays failed;
// parse_severity_setting relies on this to reject an empty text.
std::istream& operator>>(std::istream& stream, LogSeverity& severity) {
  std::string word;
  stream >> word;
  if (boost::iequals(word, "Verbose")) {
    severity = Verbose;
  } else if (boost::iequals(word, "Debug")) {
    severity = Debug;
  } else if (boost::iequals(word, "Warning")) {
    severity = Warning;
  } else if (boost::iequals(word, "Error")) {
    severity = Error;
  } else {
    severity = Info;
  }
  if (stream.fail() && !word.empty()) stream.clear(stream.rdstate() & ~std::ios::failbit);
  return stream;
}

bool parse_severity_setting(const std::string& text, LogSeverity& out) {
  std::istringstream stream(text);
  LogSeverity value = Info;
  if (!(stream >> value)) return false;
  stream >> std::ws;
  // Tests for the end, not for failure, because std::ws may set the fail bit when the word already
  // reached the end. "Debug " passes, "Debug x" stops at the x and is refused, and "loud" gives
  // Info.
  if (!stream.eof()) return false;
  out = value;
  return true;
}

namespace {
// The global logger is made while the program starts, on one thread, so that threads logging
// for the first time never race to construct it.
const bool g_logger_ready = (glob_logger::get(), true);
}  // namespace

namespace detail {

// These values differ per statement, so they go into the record itself. They arrive after the
// sinks' filters have judged it, so a filter cannot test them.
void fill_record(boost::log::record& record, int line, const char* file, const char* function,
                 const std::string& message) {
  auto& values = record.attribute_values();
  values.insert("RecordLine", attrs::make_attribute_value(line));
  values.insert("SrcFile", attrs::make_attribute_value(std::string(file)));
  values.insert("CurrentFunction", attrs::make_attribute_value(std::string(function)));
  boost::log::record_ostream stream(record);
  stream << message;
  stream.flush();
}

// Writes straight to std::cerr, not through the logger that has just failed. It runs inside an
// exception handler, so an exception of its own is swallowed.
void report_log_error(const char* file, int line, const char* what) noexcept {
  try {
    std::cerr << "log error:" << file << ":" << line << ":" << what << std::endl;
  } catch (...) {
  }
}

}  // namespace detail
}  // namespace yoreva::log
