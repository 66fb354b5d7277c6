#pragma once
// What an OSC message received asks of the program, read from its address and its arguments
// alone (the indexes are checked against the song where they are acted on). A message that asks
// nothing the program knows is refused with the reason.
//   /yoreva/start, /yoreva/stop          no arguments
//   /yoreva/tempo ,f or ,i               beats per minute
//   /yoreva/scene ,i  /yoreva/cue ,i     an index from 0
//   /yoreva/next                         no arguments
//   /yoreva/hit ,i                       an item index from 0
// Any thread; allocates nothing.
#include <lo/lo_lowlevel.h>

namespace yoreva::device::osc {

struct OscCommand {
  enum class Kind { Start, Stop, Tempo, Scene, Cue, Next, Hit };
  Kind kind = Kind::Start;
  float tempo = 0;  // Tempo
  int index = 0;    // Scene, Cue, Hit
};

struct OscDispatch {
  bool accepted = false;
  OscCommand command;
  // Why a message was refused (a static text).
  const char* reason = nullptr;
};

OscDispatch DispatchOscMessage(const char* path, const char* types, lo_arg** argv, int argc);

}  // namespace yoreva::device::osc
