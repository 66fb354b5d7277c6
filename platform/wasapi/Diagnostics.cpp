/*
 * Holds the listener's two callbacks in process-wide atomics, null until set, and calls them on
 * the thread that has something to say.
 */
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/Internal.h"

#include <atomic>

namespace platform::wasapi {
namespace {
std::atomic<DiagnosticSink> g_sink{nullptr};
std::atomic<RealtimeThreadHook> g_realtime_hook{nullptr};
}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { g_sink.store(sink); }

void SetRealtimeThreadHook(RealtimeThreadHook hook) { g_realtime_hook.store(hook); }

namespace detail {

void tell(Diagnostic severity, const char* format, const DiagnosticArgument* arguments, std::size_t count) noexcept {
  // One load serves both the test and the call, so a sink cleared meanwhile on another thread is
  // never called as null.
  if (const DiagnosticSink sink = g_sink.load()) sink(severity, format, arguments, count);
}

void realtime_thread_starts() noexcept {
  if (const RealtimeThreadHook hook = g_realtime_hook.load()) hook();
}

}  // namespace detail
}  // namespace platform::wasapi
