#pragma once
// The values that song items carry and that the stored song records hold.
#include <cstdint>
#include <vector>

namespace yoreva::core {

// Volume and pan in percent with the two gain pairs derived from them.
struct AudioVolume {
  struct Gain {
    float left = 0.0f;
    float right = 0.0f;
  };

  // Volume 100, pan 50, gains computed.
  AudioVolume();

  // Volume and pan from fractions (1.0 = 100 %): volume = volume x 100 rounded half away from
  // zero, not limited; pan the same, limited to 0..100. Recomputes the gains.
  void set(float volume_fraction, float pan_fraction);

  // Recomputes `gain` (equal power) and `balance_gain` (linear balance) from volume and pan.
  void update_gain();

  std::int32_t volume = 100;  // percent; 100 is unity
  std::int32_t pan = 50;      // 0 full left, 50 centre, 100 full right
  Gain gain;
  Gain balance_gain;
};

// A MIDI message that an item sends.
struct MidiMessage {
  enum Kind : std::int32_t { None = 0, NoteOn = 1, ControlChange = 2 };

  std::int32_t kind = None;
  std::int32_t channel = 0;   // 0..15, used as its low 8 bits; shown as channel + 1
  std::uint8_t number = 0;    // note or controller number
  std::uint8_t value = 0;     // velocity or controller value
  std::int32_t duration = 0;  // note length in ticks (24 per beat); negative: no note-off
};

// One bit per tick of a grid that repeats every bits.size() ticks; empty lets every tick pass.
struct Quantize {
  std::vector<bool> bits;
};

enum PhonicMode : std::int32_t { Poly = 0, Mono = 1, Isolated = 2, OneShot = 3 };

// A rectangle on the 1920 x 1080 stage canvas, y growing downwards.
struct Rect2f {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

// The played part of a sound in frames; a negative end means up to the end of the sound.
struct AudioRange {
  std::int32_t begin = 0;
  std::int32_t end = -1;
};

}  // namespace yoreva::core
