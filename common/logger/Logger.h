#pragma once
// The process-wide logger and the LOG statement.
//
//   LOG(log::Info, "[zip] Loading zip file: %s", path);
//
// The message is formatted (see common/util/Format.h) only when an installed sink accepts the
// record. Each record carries TimeStamp, ThreadID, Severity, RecordLine, SrcFile and
// CurrentFunction. A statement whose formatting or writing throws a standard exception writes
// "log error:<file>:<line>:<what>" to the standard error stream and logs nothing. On a real-time
// thread the statement only copies the record into a queue, and another thread formats and
// writes it (common/logger/Deferred.h).
#include "common/logger/Deferred.h"
#include "common/util/Format.h"
#include "common/util/Utf.h"

#include <boost/current_function.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/sources/global_logger_storage.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/log/sources/severity_logger.hpp>

#include <exception>
#include <iosfwd>
#include <string>

namespace yoreva::log {

enum LogSeverity : int {
  Verbose = 0,
  Debug = 1,
  Info = 2,
  Warning = 3,
  Error = 4,
};

// Writes the severity's name; a value outside 0 to 4 writes nothing.
std::ostream& operator<<(std::ostream& stream, LogSeverity severity);
std::wostream& operator<<(std::wostream& stream, LogSeverity severity);
// Reads one word: "verbose", "debug", "warning" or "error" in any case; every other word is Info.
std::istream& operator>>(std::istream& stream, LogSeverity& severity);

// The name of a severity ("" outside 0 to 4).
const char* severity_name(LogSeverity severity);

// The settings form: one word and nothing but white space after it. Returns false, leaving
// `out` as it was, for anything else.
bool parse_severity_setting(const std::string& text, LogSeverity& out);

// Writes the deferred records first, then removes every installed sink; afterwards records are
// dropped until a sink is installed again.
void remove_all_sinks();

BOOST_LOG_GLOBAL_LOGGER(glob_logger, boost::log::sources::severity_logger_mt<LogSeverity>)

namespace detail {

// Gives an opened record its call site and its message.
void fill_record(boost::log::record& record, int line, const char* file, const char* function,
                 const std::string& message);
void report_log_error(const char* file, int line, const char* what) noexcept;

inline const std::string& narrow(const std::string& text) { return text; }
inline std::string narrow(const std::wstring& text) { return to_utf8(text); }

template <class Ch, class... Args>
void defer(LogSeverity severity, int line, const char* file, const char* function, const Ch* text,
           const Args&... args) noexcept {
  static_assert(sizeof...(Args) <= DeferredRecord::kMaxArgs, "too many arguments for a deferred record");
  DeferredRecord record{};
  record.severity = static_cast<int>(severity);
  record.line = line;
  record.file = file;
  record.function = function;
  record.set_format(text);
  (record.add<Ch>(args), ...);
  enqueue(record);
}

template <class Ch, class... Args>
void write(LogSeverity severity, int line, const char* file, const char* function, const Ch* text,
           const Args&... args) {
  if (deferred_here()) {
    defer(severity, line, file, function, text, args...);
    return;
  }
  try {
    auto& logger = glob_logger::get();
    boost::log::record record = logger.open_record(boost::log::keywords::severity = severity);
    if (!record) return;
    fill_record(record, line, file, function, narrow(::yoreva::detail::format_text<Ch>(text, args...)));
    logger.push_record(boost::move(record));
  } catch (const std::exception& e) {
    report_log_error(file, line, e.what());
  }
}

}  // namespace detail
}  // namespace yoreva::log

#define LOG(severity, ...) \
  ::yoreva::log::detail::write((severity), __LINE__, __FILE__, BOOST_CURRENT_FUNCTION, __VA_ARGS__)
