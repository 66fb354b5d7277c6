#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/Internal.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace platform::wasapi {
namespace {
std::atomic<DiagnosticSink> g_sink{nullptr};
}

void SetDiagnosticSink(DiagnosticSink sink) { g_sink.store(sink); }

namespace detail {
void diagnose(Diagnostic severity, const char* format, ...) {
  const DiagnosticSink sink = g_sink.load();
  if (!sink) return;
  char text[512];  // on the stack: the audio thread may tell of an underrun
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  sink(severity, text);
}
}  // namespace detail
}  // namespace platform::wasapi
