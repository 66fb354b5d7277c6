#pragma once
// What the audio session layer has to say about its devices (an underrun, a busy card, the
// priority a thread got), handed to whoever listens; without a listener it is dropped.
namespace platform::wasapi {

enum class Diagnostic { Debug, Info, Warning, Error };
// Called on the thread where the event happened, the audio thread among them: it must not block.
using DiagnosticSink = void (*)(Diagnostic severity, const char* text);
void SetDiagnosticSink(DiagnosticSink sink);

}  // namespace platform::wasapi
