#pragma once
// What the audio session layer has to say about its devices (an underrun, a busy card, the
// priority a thread got), handed to whoever listens; without a listener it is dropped.
#include <cstddef>

namespace platform::wasapi {

enum class Diagnostic { Debug, Info, Warning, Error };

// One argument of a diagnostic, as its printf-style format text takes it.
struct DiagnosticArgument {
  enum class Kind : unsigned char { Integer, Text };
  Kind kind;
  long long integer;
  const char* text;  // valid while the sink runs
};

// Called on the thread where the event happened, the audio thread among them: it must not block.
// The text comes as its format and arguments, unformatted, since the layer's real-time threads
// format nothing: the listener decides where the text is made.
using DiagnosticSink = void (*)(Diagnostic severity, const char* format, const DiagnosticArgument* arguments,
                                std::size_t count);
void SetDiagnosticSink(DiagnosticSink sink);

// Called first thing on each real-time thread of the layer (the ALSA pumps, the virtual endpoints'
// clocks) and on each thread that asks for a real-time priority (AvSetMmThreadCharacteristicsW),
// before anything there says anything: the listener marks the thread's records as deferred.
using RealtimeThreadHook = void (*)();
void SetRealtimeThreadHook(RealtimeThreadHook hook);

}  // namespace platform::wasapi
