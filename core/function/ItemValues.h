#pragma once
// The values that item properties carry and that the stored song records hold: rectangles on
// the stage canvas, volume and pan with their gains, MIDI messages, quantize grids, phonic
// modes, sound ranges and the item transform.
#include <cstdint>
#include <string>
#include <vector>

#include "core/media/AudioData.h"

namespace yoreva::core {

// The stage canvas on which item rectangles are expressed, y growing downwards.
inline constexpr float kCanvasWidth = 1920.0f;
inline constexpr float kCanvasHeight = 1080.0f;

struct Rect2f {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

inline bool operator==(const Rect2f& a, const Rect2f& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const Rect2f& a, const Rect2f& b) { return !(a == b); }

// The left and top edges belong to the rectangle, the right and bottom edges do not.
inline bool rect_contains(const Rect2f& r, float x, float y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

struct AudioVolume {
  struct Gain {
    float left = 0;
    float right = 0;
  };

  // Volume 100, pan 50.
  AudioVolume();

  // From the legacy form, 1.0 meaning 100 percent: the volume is rounded (halves away from
  // zero) and not clamped, the pan is rounded and clamped to 0..100. Values beyond what an int
  // holds saturate, NaN gives 0.
  void set(float new_volume, float new_pan);

  // Derives both gain pairs from volume and pan.
  void update_gain();

  // Percent; 100 is unity.
  std::int32_t volume = 100;
  // 0 full left, 50 centre, 100 full right.
  std::int32_t pan = 50;
  // Equal-power pair: what the item's sounds are played with.
  Gain gain;
  // Linear balance pair.
  Gain balance_gain;
};

struct MidiMessage {
  enum Kind : std::int32_t { None = 0, NoteOn = 1, ControlChange = 2 };

  // "Ch:1 Note:60 Vel:100" for a note, "Ch:1 CC:7 Value:64" for a control change, empty
  // otherwise. Channels are shown counted from 1.
  std::wstring ToString() const;

  std::int32_t kind = None;
  // 0 to 15; only the low 8 bits are used.
  std::int32_t channel = 0;
  // Note number of a note, controller number of a control change.
  std::uint8_t number = 0;
  // Velocity of a note, controller value of a control change.
  std::uint8_t value = 0;
  // Length of a note in ticks (24 per beat); negative: no automatic note-off.
  std::int32_t duration = 0;
};

// Field by field, every field compared.
inline bool operator==(const MidiMessage& a, const MidiMessage& b) {
  return a.kind == b.kind && a.channel == b.channel && a.number == b.number && a.value == b.value &&
         a.duration == b.duration;
}
inline bool operator!=(const MidiMessage& a, const MidiMessage& b) { return !(a == b); }

// The grid on which an item may fire: bit i stands for tick i of a pattern that repeats every
// bits.size() ticks; no bits lets every tick pass (see quantize_allows).
struct Quantize {
  std::vector<bool> bits;
};

inline bool operator==(const Quantize& a, const Quantize& b) { return a.bits == b.bits; }
inline bool operator!=(const Quantize& a, const Quantize& b) { return !(a == b); }

enum PhonicMode : std::int32_t {
  Poly = 0,
  // A new sound or note cuts the item's previous one.
  Mono = 1,
  // No new sound or note while the item's previous one sounds.
  Isolated = 2,
  // An icon fires once.
  OneShot = 3,
};

// The played part of a sound in frames; a negative end means up to the end of the sound.
using AudioRange = AudioData::Range;

// A 2-D affine transform, a 2 x 3 column-major matrix: linear part a, b (first column),
// c, d (second column), then the translation tx, ty.
struct Transform2f {
  // The transform followed by a translation by (x, y) in its own coordinates.
  Transform2f translate(float x, float y) const;
  // The transform with its first column times sx and its second times sy.
  Transform2f scale(float sx, float sy) const;

  float a = 1;
  float b = 0;
  float c = 0;
  float d = 1;
  float tx = 0;
  float ty = 0;
};

inline bool operator==(const Transform2f& l, const Transform2f& r) {
  return l.a == r.a && l.b == r.b && l.c == r.c && l.d == r.d && l.tx == r.tx && l.ty == r.ty;
}
inline bool operator!=(const Transform2f& l, const Transform2f& r) { return !(l == r); }

// Maps the canvas to normalised device coordinates: (0, 0) to (-1, 1), (1920, 1080) to (1, -1).
Transform2f canvas_matrix();

// The transform that puts the item square (-1..1) on the canvas rectangle centred at
// (cx, cy) with half extents (hw, hh), item y = 1 at the rectangle's top edge.
Transform2f make_rect_matrix(float cx, float cy, float hw, float hh);

}  // namespace yoreva::core
