#pragma once
// The records of the real-time threads (the audio thread, the MIDI input thread). A thread marked
// with defer_on_this_thread() neither formats nor writes what it logs: LOG copies the severity,
// the call site, the format text and the arguments as they are (numbers as numbers, texts into the
// record's own room), with the time stamp and the thread's id, into a queue of fixed size made
// before main. The log thread, and whoever calls flush(), formats those records and hands them to
// the sinks, each thread's in the order it logged them, with the time stamp and thread id they were
// logged with. Handing a record over allocates, frees, formats and locks nothing and makes no
// system call. A full queue drops the record and counts it; the next record written is preceded
// by a Warning that says how many were dropped. What a marked thread logs after the last holder
// of the log thread is gone is written when the process exits.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

namespace yoreva::log {

// The calling thread's records are deferred from now on. Cheap once the thread is marked, so a
// callback may mark its thread every time it runs; the first time it makes the thread's streams
// for the arguments without a kind of their own (see DeferredRecord::add), which takes the global
// locale's lock once.
void defer_on_this_thread();
bool deferred_here() noexcept;

// Formats and writes, on the calling thread, every deferred record in the queue, then reports the
// records dropped since the last one written; returns how many records it took from the queue.
std::size_t flush();

// How many records the deferred threads logged (written or dropped), and how many of them were
// dropped because the queue was full.
std::int64_t deferred_records();
std::int64_t dropped_records();

// Holds the log thread, which flushes the queue every few milliseconds: the first holder starts
// it, the last one stops it and writes what is left. The engine holds it (core/engine/Core.h), since
// the real-time threads log only from its callbacks.
class LogThread {
 public:
  LogThread();
  ~LogThread();
  LogThread(const LogThread&) = delete;
  LogThread& operator=(const LogThread&) = delete;
};

namespace detail {

enum class ArgKind : unsigned char {
  Bool,
  Char,
  SignedChar,
  UnsignedChar,
  WideChar,
  Short,
  UnsignedShort,
  Int,
  UnsignedInt,
  Long,
  UnsignedLong,
  LongLong,
  UnsignedLongLong,
  Float,
  Double,
  Pointer,
  Text,          // narrow text, as it was
  WideText,      // wide text, held as UTF-8
  NullText,      // a null narrow C string
  NullWideText,  // a null wide C string
};

// One deferred record as LOG copied it. Plain bytes, so that it travels through the queue by copy.
struct DeferredRecord {
  // The most arguments of a LOG statement in the program.
  static constexpr std::size_t kMaxArgs = 16;
  // The room of the format text and the texts among the arguments, which are cut to what fits.
  static constexpr std::size_t kTextBytes = 240;

  struct TextRef {
    std::uint16_t offset;
    std::uint16_t size;
  };
  union Value {
    long long i;
    unsigned long long u;
    double d;
    const void* p;
    TextRef text;
  };

  int severity;
  int line;
  const char* file;      // __FILE__ and BOOST_CURRENT_FUNCTION: static texts
  const char* function;
  bool wide;             // the format text was wide (it is held as UTF-8)
  std::uint8_t arg_count;
  std::uint16_t text_used;
  TextRef format;
  std::int64_t seconds;  // the wall clock when it was logged
  std::int32_t nanoseconds;
  std::uintmax_t thread;  // the logging thread's id, as the ThreadID attribute has it
  std::uint64_t dropped_before;  // records dropped since the one written before this one
  ArgKind kinds[kMaxArgs];
  Value values[kMaxArgs];
  char text[kTextBytes];

  void set_format(const char* format_text) noexcept;
  void set_format(const wchar_t* format_text) noexcept;
  // Copies the text (cut at a whole UTF-8 character; wide text as UTF-8) as an argument.
  void add_text(std::string_view value) noexcept;
  void add_text(std::wstring_view value) noexcept;
  void add_value(ArgKind kind, const Value& value) noexcept;
  std::string_view text_of(TextRef ref) const noexcept { return {text + ref.offset, ref.size}; }

  // One argument of a record whose format text is of `Ch`, kept as the formatter would take it.
  template <class Ch, class T>
  void add(const T& value) noexcept;

 private:
  TextRef copy_text(std::string_view value) noexcept;
  TextRef copy_text(std::wstring_view value) noexcept;
  template <class Ch, class T>
  void add_streamed(const T& value) noexcept;
};

static_assert(std::is_trivially_copyable_v<DeferredRecord>, "records are copied as bytes");
static_assert(sizeof(DeferredRecord) <= 448, "a record of the queue stays small");

// Takes the record's time stamp and the thread's id and hands it to the queue (or counts it dropped).
void enqueue(DeferredRecord& record) noexcept;

// Logs a record that its caller filled in (severity, call site, format text and arguments), for a
// layer below the logger that hands its arguments over at run time: queued on a marked thread;
// elsewhere formatted and written at once, when a sink takes it.
void submit(DeferredRecord& record) noexcept;

template <class T, class... Of>
constexpr bool is_one_of = (std::is_same_v<T, Of> || ...);

// Writes into a fixed array; what does not fit is cut off.
template <class Ch>
class FixedStreamBuffer : public std::basic_streambuf<Ch> {
 public:
  static constexpr std::size_t kRoom = 96;
  FixedStreamBuffer() { restart(); }
  void restart() { this->setp(room_, room_ + kRoom); }
  std::basic_string_view<Ch> text() const {
    return {this->pbase(), static_cast<std::size_t>(this->pptr() - this->pbase())};
  }

 private:
  Ch room_[kRoom];
};

// A marked thread's stream for the arguments without a kind of its own, made once per thread.
// Made anew for each record, a stream would copy the global locale, and copying any locale but
// the classic one locks a process-wide mutex (libstdc++ shares the classic one without a lock):
// the program sets a locale of its own. This one writes under the classic locale, whose numbers
// the program's locale keeps (app/App.cpp), so a record's text reads as one logged directly; it
// holds no copy of the program's locale, which outlives no thread.
template <class Ch>
struct TextStream {
  TextStream();
  FixedStreamBuffer<Ch> buffer;
  std::basic_ostream<Ch> stream{&buffer};
  // Empty, with the format of a new stream.
  void restart() noexcept;
};
extern template struct TextStream<char>;
extern template struct TextStream<wchar_t>;
// The calling thread's streams, made on its first call (defer_on_this_thread makes them).
template <class Ch>
TextStream<Ch>& text_stream() noexcept;
extern template TextStream<char>& text_stream<char>() noexcept;
extern template TextStream<wchar_t>& text_stream<wchar_t>() noexcept;

// A type without a kind of its own is written by its stream operator into the thread's stream
// (the real-time threads log numbers and texts, and such types as the severity, whose operator
// writes a text).
template <class Ch, class T>
void DeferredRecord::add_streamed(const T& value) noexcept {
  TextStream<Ch>& out = text_stream<Ch>();
  out.restart();
  try {
    out.stream << value;
  } catch (...) {
  }
  add_text(out.buffer.text());
}

template <class Ch, class T>
void DeferredRecord::add(const T& value) noexcept {
  using U = std::remove_cv_t<T>;
  Value v{};
  if constexpr (std::is_array_v<U>) {
    add<Ch>(&value[0]);
  } else if constexpr (std::is_same_v<U, bool>) {
    v.u = value;
    add_value(ArgKind::Bool, v);
  } else if constexpr (is_one_of<U, char, signed char, wchar_t, short, int, long, long long>) {
    v.i = value;
    constexpr ArgKind kind = std::is_same_v<U, char>          ? ArgKind::Char
                             : std::is_same_v<U, signed char> ? ArgKind::SignedChar
                             : std::is_same_v<U, wchar_t>     ? ArgKind::WideChar
                             : std::is_same_v<U, short>       ? ArgKind::Short
                             : std::is_same_v<U, int>         ? ArgKind::Int
                             : std::is_same_v<U, long>        ? ArgKind::Long
                                                              : ArgKind::LongLong;
    add_value(kind, v);
  } else if constexpr (is_one_of<U, unsigned char, unsigned short, unsigned, unsigned long, unsigned long long>) {
    v.u = value;
    constexpr ArgKind kind = std::is_same_v<U, unsigned char>    ? ArgKind::UnsignedChar
                             : std::is_same_v<U, unsigned short> ? ArgKind::UnsignedShort
                             : std::is_same_v<U, unsigned>       ? ArgKind::UnsignedInt
                             : std::is_same_v<U, unsigned long>  ? ArgKind::UnsignedLong
                                                                 : ArgKind::UnsignedLongLong;
    add_value(kind, v);
  } else if constexpr (is_one_of<U, float, double>) {
    v.d = value;
    add_value(std::is_same_v<U, float> ? ArgKind::Float : ArgKind::Double, v);
  } else if constexpr (is_one_of<U, const char*, char*, const unsigned char*, unsigned char*, const signed char*,
                                 signed char*>) {
    if (value) {
      add_text(std::string_view(reinterpret_cast<const char*>(value)));
    } else {
      add_value(ArgKind::NullText, v);
    }
  } else if constexpr (is_one_of<U, const wchar_t*, wchar_t*> && std::is_same_v<Ch, wchar_t>) {
    if (value) {
      add_text(std::wstring_view(value));
    } else {
      add_value(ArgKind::NullWideText, v);
    }
  } else if constexpr (is_one_of<U, std::string, std::string_view>) {
    add_text(std::string_view(value));
  } else if constexpr (is_one_of<U, std::wstring, std::wstring_view>) {
    add_text(std::wstring_view(value));
  } else if constexpr (std::is_pointer_v<U> && !std::is_function_v<std::remove_pointer_t<U>>) {
    v.p = static_cast<const void*>(value);
    add_value(ArgKind::Pointer, v);
  } else {
    add_streamed<Ch>(value);
  }
}

}  // namespace detail
}  // namespace yoreva::log
