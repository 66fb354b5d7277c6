#pragma once
// The triggers with which a performer jumps to a timeline cue or a setlist song.
#include <cstdint>
#include <string>
#include <vector>

namespace yoreva::core {

// A key with its modifiers. A key of 0 means no key.
struct KeyEvent {
  enum Modifier : std::int32_t { Alt = 1, Ctrl = 2, Shift = 4, Meta = 8 };

  // A character code or a key code of the GUI toolkit.
  std::int32_t key = 0;
  // Modifier bits; Meta is neither shown nor stored in documents.
  std::int32_t modifiers = 0;
};

inline bool operator==(const KeyEvent& a, const KeyEvent& b) { return a.key == b.key && a.modifiers == b.modifiers; }
inline bool operator!=(const KeyEvent& a, const KeyEvent& b) { return !(a == b); }

// A MIDI trigger: the high byte is a status byte, 0x90 + channel (Note On) or 0xB0 + channel
// (Control Change); the low byte is the note or controller number. 0 means no trigger.
using MidiEvent = std::uint16_t;

// The display words of a key event: "Ctrl", "Shift", "Alt" for its modifiers, then the key as
// a printable character in UTF-8 or as "0x%x". Empty for key 0.
std::vector<std::string> key_event_to_strings(const KeyEvent& event);

// The key event named by words such as "Ctrl", "shift", "x": a one-character word is the key,
// "Ctrl", "Shift" and "Alt" in any letter case add their modifier, other words are ignored.
KeyEvent strings_to_key_event(const std::vector<std::string>& words);

}  // namespace yoreva::core
