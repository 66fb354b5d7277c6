/*
 * Sorts one raw message into a class by its length and first byte alone, the answer by which input
 * and output choose the flag that applies.
 */
#include "device/midi/MidiDevice.h"

namespace yoreva::device::midi {

MidiMessageClass ClassifyMidiMessage(const std::vector<unsigned char>& message) {
  if (message.size() == 1) {
    switch (message[0]) {
      case 0xF8:
      case 0xFA:
      case 0xFB:
      case 0xFC:
        return MidiMessageClass::Clock;
      default:
        return MidiMessageClass::Other;
    }
  }
  // An empty message also leaves here, before message[0] is read.
  if (message.size() != 3) return MidiMessageClass::Other;
  const unsigned char status = message[0];
  if (status >= 0x80 && status <= 0x9F) return MidiMessageClass::Note;
  if (status >= 0xB0 && status <= 0xBF) return MidiMessageClass::ControlChange;
  if (status == 0xF2) return MidiMessageClass::Clock;
  return MidiMessageClass::Other;
}

}  // namespace yoreva::device::midi
