#include "common/logger/Deferred.h"

#include "common/logger/Logger.h"
#include "common/util/BoundedQueue.h"
#include "common/util/Utf.h"

#include <boost/date_time/gregorian/gregorian_types.hpp>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/attributes/attribute_set.hpp>
#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/current_thread_id.hpp>
#include <boost/log/core.hpp>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale>
#include <mutex>
#include <new>
#include <thread>

namespace yoreva::log {

using detail::ArgKind;
using detail::DeferredRecord;

namespace {

namespace attrs = boost::log::attributes;
using ThreadId = attrs::current_thread_id::value_type;

thread_local bool t_deferred = false;
thread_local ThreadId::native_type t_thread = 0;

// The calling thread's id as Boost.Log's ThreadID attribute has it: on POSIX its value is the
// thread's pthread_t. Read here, it allocates nothing (Boost.Log's own first read on a thread
// allocates its storage).
static_assert(std::is_integral_v<pthread_t>, "pthread_t is a number");
ThreadId::native_type this_thread_id() noexcept { return static_cast<ThreadId::native_type>(pthread_self()); }

// Room for about seven seconds of a playing scene's records (about 300 a second, mostly the loop
// tracker's: measured over a minute of a 150 bpm scene rendered through the engine's audio
// callback), far more than the log thread leaves between its passes; under a mebibyte.
constexpr std::size_t kCells = 2048;
using RecordQueue = BoundedQueue<DeferredRecord, kCells>;

// Built in static storage before main and never destroyed: a real-time thread may log until the
// process ends.
alignas(RecordQueue) unsigned char g_storage[sizeof(RecordQueue)];
RecordQueue& g_queue = *new (g_storage) RecordQueue();

std::atomic<std::int64_t> g_logged{0};
std::atomic<std::int64_t> g_dropped{0};
// Drops not yet told: the next record that gets into the queue takes them along.
std::atomic<std::uint64_t> g_untold{0};

// One writer at a time, so that each thread's records reach the sinks in the order it logged them.
std::mutex g_flush_mutex;

// The local time of a wall-clock instant, as Boost.Log's local clock gives it (microseconds).
boost::posix_time::ptime local_time(std::int64_t seconds, std::int32_t nanoseconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm parts{};
  localtime_r(&time, &parts);
  return boost::posix_time::ptime(
      boost::gregorian::date(static_cast<unsigned short>(parts.tm_year + 1900),
                             static_cast<unsigned short>(parts.tm_mon + 1), static_cast<unsigned short>(parts.tm_mday)),
      boost::posix_time::time_duration(parts.tm_hour, parts.tm_min, parts.tm_sec) +
          boost::posix_time::microseconds(nanoseconds / 1000));
}

void stamp(DeferredRecord& record, ThreadId::native_type thread) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  record.seconds = now.tv_sec;
  record.nanoseconds = static_cast<std::int32_t>(now.tv_nsec);
  record.thread = thread;
}

template <class Ch>
void feed(boost::basic_format<Ch>& format, const DeferredRecord& record, std::size_t index) {
  const DeferredRecord::Value& v = record.values[index];
  switch (record.kinds[index]) {
    case ArgKind::Bool: format % static_cast<bool>(v.u); break;
    case ArgKind::Char: format % static_cast<char>(v.i); break;
    case ArgKind::SignedChar: format % static_cast<signed char>(v.i); break;
    case ArgKind::UnsignedChar: format % static_cast<unsigned char>(v.u); break;
    case ArgKind::WideChar: format % static_cast<wchar_t>(v.i); break;
    case ArgKind::Short: format % static_cast<short>(v.i); break;
    case ArgKind::UnsignedShort: format % static_cast<unsigned short>(v.u); break;
    case ArgKind::Int: format % static_cast<int>(v.i); break;
    case ArgKind::UnsignedInt: format % static_cast<unsigned>(v.u); break;
    case ArgKind::Long: format % static_cast<long>(v.i); break;
    case ArgKind::UnsignedLong: format % static_cast<unsigned long>(v.u); break;
    case ArgKind::LongLong: format % v.i; break;
    case ArgKind::UnsignedLongLong: format % v.u; break;
    case ArgKind::Float: format % static_cast<float>(v.d); break;
    case ArgKind::Double: format % v.d; break;
    case ArgKind::Pointer: format % v.p; break;
    case ArgKind::Text:
      // A narrow text in a wide format was a C string, which the wide stream widens.
      if constexpr (std::is_same_v<Ch, char>) {
        format % std::string(record.text_of(v.text));
      } else {
        format % (record.text + v.text.offset);
      }
      break;
    case ArgKind::WideText:
      if constexpr (std::is_same_v<Ch, wchar_t>) {
        format % from_utf8(record.text_of(v.text));
      } else {
        format % std::string(record.text_of(v.text));
      }
      break;
    case ArgKind::NullText: format % static_cast<const char*>(nullptr); break;
    case ArgKind::NullWideText: format % static_cast<const wchar_t*>(nullptr); break;
  }
}

template <class Ch>
std::basic_string<Ch> message_of(const DeferredRecord& record) {
  std::basic_string<Ch> text;
  if constexpr (std::is_same_v<Ch, char>) {
    text = record.text_of(record.format);
  } else {
    text = from_utf8(record.text_of(record.format));
  }
  boost::basic_format<Ch> format = ::yoreva::detail::make_format(text.c_str());
  for (std::size_t i = 0; i < record.arg_count; ++i) feed(format, record, i);
  return format.str();
}

// Opens the record as the logger would have, with the time stamp and thread id it was logged
// with, and writes it to the sinks that accept it.
void write_record(const DeferredRecord& record) noexcept {
  try {
    const auto core = boost::log::core::get();
    boost::log::attribute_set attributes;
    attributes.insert("Severity", attrs::constant<LogSeverity>(static_cast<LogSeverity>(record.severity)));
    attributes.insert("TimeStamp", attrs::constant<boost::posix_time::ptime>(local_time(record.seconds, record.nanoseconds)));
    attributes.insert("ThreadID", attrs::constant<ThreadId>(ThreadId(record.thread)));
    boost::log::record opened = core->open_record(attributes);
    if (!opened) return;
    detail::fill_record(opened, record.line, record.file, record.function,
                        record.wide ? to_utf8(message_of<wchar_t>(record)) : message_of<char>(record));
    core->push_record(boost::move(opened));
  } catch (const std::exception& e) {
    detail::report_log_error(record.file, record.line, e.what());
  }
}

// A Warning of the drops, with the time stamp and thread of the record it comes before (or the
// writer's own at the end of a flush).
void write_dropped(std::uint64_t count, const DeferredRecord* next) {
  DeferredRecord warning{};
  warning.severity = Warning;
  warning.line = __LINE__;
  warning.file = __FILE__;
  warning.function = BOOST_CURRENT_FUNCTION;
  warning.set_format("[log] %d records of the real-time threads were dropped: the log queue was full");
  warning.add<char>(static_cast<unsigned long long>(count));
  if (next) {
    warning.seconds = next->seconds;
    warning.nanoseconds = next->nanoseconds;
    warning.thread = next->thread;
  } else {
    stamp(warning, this_thread_id());
  }
  write_record(warning);
}

// --- the log thread ----------------------------------------------------------------------------

// How often the log thread looks into the queue: records show within a few frames, and an idle
// program wakes fifty times a second.
constexpr auto kPass = std::chrono::milliseconds(20);

struct Worker {
  std::mutex mutex;
  std::condition_variable wake;
  bool stop = false;
  std::thread thread;
};

// In static storage and never destroyed, so that a forked child can make it anew (see below).
alignas(Worker) unsigned char g_worker_storage[sizeof(Worker)];
Worker& g_worker = *new (g_worker_storage) Worker();
alignas(std::thread) unsigned char g_gone_thread_storage[sizeof(std::thread)];

std::mutex g_holders_mutex;
int g_holders = 0;

void run_worker() {
  std::unique_lock<std::mutex> lock(g_worker.mutex);
  while (!g_worker.stop) {
    lock.unlock();
    flush();
    lock.lock();
    g_worker.wake.wait_for(lock, kPass, [] { return g_worker.stop; });
  }
}

// A fork must not find the queue's writer half-way through a sink (the child would wait on the
// sink's lock for ever), nor a holder half-way through starting or stopping the log thread. The
// child has no log thread: its handle is let go of without a join, and the next holder starts a
// new one; what the child defers meanwhile is written by its flushes. The records that were in
// the queue are the parent's, which writes them: the child lets them go, or its sinks (the same
// files) would have them twice.
void before_fork() {
  g_holders_mutex.lock();
  g_flush_mutex.lock();
}

void after_fork_in_parent() {
  g_flush_mutex.unlock();
  g_holders_mutex.unlock();
}

void after_fork_in_child() {
  new (g_gone_thread_storage) std::thread(std::move(g_worker.thread));
  new (&g_worker) Worker();
  DeferredRecord parents;
  while (g_queue.pop(parents)) {
  }
  g_untold.store(0);
  g_flush_mutex.unlock();
  g_holders_mutex.unlock();
}

const int g_fork_handlers = pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);

// What the marked threads log once the last holder of the log thread is gone (a stream's thread
// that ends after the engine, a program or test without an engine) waits in the queue: it is
// written when the process exits. Registered when the first thread is marked, after the logging
// core was made and before the sinks were installed, so that it runs while both are still there.
void flush_at_exit() { flush(); }

// The streams of a thread in thread-local storage that needs no destructor (a destructor of a
// thread-local object is registered with an allocation): they hold no resource, and a thread's
// storage goes with it.
template <class Ch>
struct ThreadTextStream {
  alignas(detail::TextStream<Ch>) unsigned char storage[sizeof(detail::TextStream<Ch>)];
  bool made;
};
thread_local ThreadTextStream<char> t_narrow_stream;
thread_local ThreadTextStream<wchar_t> t_wide_stream;

template <class Ch>
detail::TextStream<Ch>& made_stream(ThreadTextStream<Ch>& at) noexcept {
  if (!at.made) {
    new (at.storage) detail::TextStream<Ch>();
    at.made = true;
  }
  return *std::launder(reinterpret_cast<detail::TextStream<Ch>*>(at.storage));
}

}  // namespace

void defer_on_this_thread() {
  if (t_deferred) return;
  static const bool exit_flush = std::atexit(flush_at_exit) == 0;
  (void)exit_flush;
  made_stream(t_narrow_stream);
  made_stream(t_wide_stream);
  t_thread = this_thread_id();
  t_deferred = true;
}

bool deferred_here() noexcept { return t_deferred; }

std::size_t flush() {
  std::lock_guard<std::mutex> lock(g_flush_mutex);
  std::size_t written = 0;
  DeferredRecord record;
  while (g_queue.pop(record)) {
    if (record.dropped_before != 0) write_dropped(record.dropped_before, &record);
    write_record(record);
    ++written;
  }
  if (const std::uint64_t untold = g_untold.exchange(0)) write_dropped(untold, nullptr);
  return written;
}

std::int64_t deferred_records() { return g_logged.load(std::memory_order_relaxed); }

std::int64_t dropped_records() { return g_dropped.load(std::memory_order_relaxed); }

LogThread::LogThread() {
  std::lock_guard<std::mutex> lock(g_holders_mutex);
  ++g_holders;
  if (g_worker.thread.joinable()) return;
  g_worker.stop = false;
  g_worker.thread = std::thread(run_worker);
}

LogThread::~LogThread() {
  std::lock_guard<std::mutex> lock(g_holders_mutex);
  if (--g_holders != 0) return;
  if (g_worker.thread.joinable()) {
    {
      std::lock_guard<std::mutex> stop(g_worker.mutex);
      g_worker.stop = true;
    }
    g_worker.wake.notify_all();
    g_worker.thread.join();
  }
  // What came in after the thread's last pass.
  flush();
}

namespace detail {

template <class Ch>
TextStream<Ch>& text_stream() noexcept {
  if constexpr (std::is_same_v<Ch, char>) {
    return made_stream(t_narrow_stream);
  } else {
    return made_stream(t_wide_stream);
  }
}

template <class Ch>
TextStream<Ch>::TextStream() {
  stream.imbue(std::locale::classic());
}

template <class Ch>
void TextStream<Ch>::restart() noexcept {
  buffer.restart();
  stream.clear();
  stream.flags(std::ios_base::skipws | std::ios_base::dec);
  stream.precision(6);
  stream.width(0);
  stream.fill(stream.widen(' '));
}

template struct TextStream<char>;
template struct TextStream<wchar_t>;
template TextStream<char>& text_stream<char>() noexcept;
template TextStream<wchar_t>& text_stream<wchar_t>() noexcept;

namespace {

// Cuts `size` bytes of UTF-8 back to a whole character.
std::size_t whole_characters(const char* text, std::size_t size, std::size_t room) {
  if (size <= room) return size;
  std::size_t cut = room;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

DeferredRecord::TextRef DeferredRecord::copy_text(std::string_view value) noexcept {
  // Each text ends in a NUL, for a C string in a wide format; a text past the room is the last NUL.
  if (text_used >= kTextBytes) return {static_cast<std::uint16_t>(kTextBytes - 1), 0};
  const std::size_t size = whole_characters(value.data(), value.size(), kTextBytes - text_used - 1);
  const TextRef ref{text_used, static_cast<std::uint16_t>(size)};
  std::memcpy(text + text_used, value.data(), size);
  text[text_used + size] = '\0';
  text_used = static_cast<std::uint16_t>(text_used + size + 1);
  return ref;
}

DeferredRecord::TextRef DeferredRecord::copy_text(std::wstring_view value) noexcept {
  if (text_used >= kTextBytes) return {static_cast<std::uint16_t>(kTextBytes - 1), 0};
  const std::size_t size = to_utf8(value, text + text_used, kTextBytes - text_used - 1);
  const TextRef ref{text_used, static_cast<std::uint16_t>(size)};
  text[text_used + size] = '\0';
  text_used = static_cast<std::uint16_t>(text_used + size + 1);
  return ref;
}

void DeferredRecord::set_format(const char* format_text) noexcept {
  wide = false;
  format = copy_text(format_text ? std::string_view(format_text) : std::string_view());
}

void DeferredRecord::set_format(const wchar_t* format_text) noexcept {
  wide = true;
  format = copy_text(format_text ? std::wstring_view(format_text) : std::wstring_view());
}

void DeferredRecord::add_text(std::string_view value) noexcept {
  Value v{};
  v.text = copy_text(value);
  add_value(ArgKind::Text, v);
}

void DeferredRecord::add_text(std::wstring_view value) noexcept {
  Value v{};
  v.text = copy_text(value);
  add_value(ArgKind::WideText, v);
}

void DeferredRecord::add_value(ArgKind kind, const Value& value) noexcept {
  if (arg_count >= kMaxArgs) return;
  kinds[arg_count] = kind;
  values[arg_count] = value;
  ++arg_count;
}

void submit(DeferredRecord& record) noexcept {
  if (t_deferred) {
    enqueue(record);
    return;
  }
  stamp(record, this_thread_id());
  write_record(record);
}

void enqueue(DeferredRecord& record) noexcept {
  g_logged.fetch_add(1, std::memory_order_relaxed);
  stamp(record, t_thread);
  record.dropped_before = g_untold.exchange(0);
  if (g_queue.push(record)) return;
  g_untold.fetch_add(record.dropped_before + 1);
  g_dropped.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace detail
}  // namespace yoreva::log
