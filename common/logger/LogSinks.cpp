/*
 * Builds Boost.Log sinks and registers them with the process-wide logging core. An installer makes
 * a back-end, wraps it in a synchronous front-end, sets the formatter (and, for the main log, the
 * filter) and adds the sink to the core last, so that no record meets a half-configured sink. The
 * main sink is also kept in a mutex-guarded global, through which its threshold can be replaced
 * later.
 */
#include "common/logger/LogSinks.h"

#include <boost/core/null_deleter.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/expressions/formatters/date_time.hpp>
#include <boost/log/support/date_time.hpp>

#include <fstream>
#include <mutex>

namespace yoreva::log {

namespace expr = boost::log::expressions;
namespace keywords = boost::log::keywords;
namespace sinks = boost::log::sinks;

namespace {

// Guards the handle g_main_sink only; the logging core and the sinks do their own locking.
std::mutex g_main_sink_mutex;
boost::shared_ptr<FileSink> g_main_sink;

auto time_stamp() {
  return expr::format_date_time<boost::posix_time::ptime>("TimeStamp", kTimeStampFormat);
}

auto severity_attr() { return expr::attr<LogSeverity>("Severity"); }

boost::shared_ptr<FileSink> make_file_sink(const boost::filesystem::path& file, bool auto_flush) {
  // The back-end opens (and truncates) its file only with the first record it writes; a run that
  // writes none would leave the last run's log to be read as this one's.
  std::ofstream(file.string(), std::ios::out | std::ios::trunc);
  auto backend = boost::make_shared<sinks::text_file_backend>(
      keywords::file_name = file.string(), keywords::open_mode = std::ios::out | std::ios::trunc,
      keywords::auto_flush = auto_flush);
  return boost::make_shared<FileSink>(backend);
}

// The threshold is captured by value, so changing it takes a new filter. With Warning (3) an Error
// (4) passes and an Info (2) does not; a record without a Severity value is rejected.
boost::log::filter threshold_filter(LogSeverity threshold) {
  return [threshold](const boost::log::attribute_value_set& values) {
    auto severity = boost::log::extract<LogSeverity>("Severity", values);
    return severity && static_cast<int>(*severity) >= static_cast<int>(threshold);
  };
}

}  // namespace

boost::shared_ptr<StreamSink> install_stdout_sink(std::ostream& stream) {
  flush();
  auto backend = boost::make_shared<sinks::text_ostream_backend>();
  // The null deleter keeps the shared pointer from deleting a stream it does not own, such as
  // std::cout. The stream must outlive the sink.
  backend->add_stream(boost::shared_ptr<std::ostream>(&stream, boost::null_deleter()));
  backend->auto_flush(true);
  auto sink = boost::make_shared<StreamSink>(backend);
  sink->set_formatter(expr::stream << expr::smessage);
  boost::log::core::get()->add_sink(sink);
  return sink;
}

boost::shared_ptr<FileSink> install_boot_sink(const boost::filesystem::path& folder) {
  flush();
  auto sink = make_file_sink(folder / kBootLogName, true);
  sink->set_formatter(expr::format(kBootLogFormat) % time_stamp() % severity_attr() % expr::smessage);
  boost::log::core::get()->add_sink(sink);
  return sink;
}

boost::shared_ptr<FileSink> install_main_sink(const boost::filesystem::path& folder, LogSeverity threshold,
                                              bool auto_flush) {
  flush();
  auto sink = make_file_sink(folder / kMainLogName, auto_flush);
  // The value type named for ThreadID must match the attribute the logger adds under that name, or
  // the field comes out empty.
  sink->set_formatter(expr::format(kMainLogFormat) % time_stamp() %
                      expr::attr<boost::log::attributes::current_thread_id::value_type>("ThreadID") %
                      severity_attr() % expr::smessage);
  sink->set_filter(threshold_filter(threshold));
  {
    std::lock_guard<std::mutex> lock(g_main_sink_mutex);
    // A second install takes the earlier main sink out of the core, so that records are not
    // written by both.
    if (g_main_sink) boost::log::core::get()->remove_sink(g_main_sink);
    g_main_sink = sink;
  }
  boost::log::core::get()->add_sink(sink);
  return sink;
}

boost::shared_ptr<FileSink> main_sink() {
  std::lock_guard<std::mutex> lock(g_main_sink_mutex);
  return g_main_sink;
}

void set_main_sink_threshold(LogSeverity threshold) {
  flush();
  // Works on its own reference, so a removal on another thread cannot destroy the sink during the
  // call. Without a main sink only the flush happens.
  if (auto sink = main_sink()) sink->set_filter(threshold_filter(threshold));
}

void remove_sink(const boost::shared_ptr<sinks::sink>& sink) {
  if (!sink) return;
  flush();
  boost::log::core::get()->remove_sink(sink);
  // Writes out what the file stream still buffers, which matters for a sink made without
  // auto_flush.
  sink->flush();
  std::lock_guard<std::mutex> lock(g_main_sink_mutex);
  if (g_main_sink == sink) g_main_sink.reset();
}

}  // namespace yoreva::log
