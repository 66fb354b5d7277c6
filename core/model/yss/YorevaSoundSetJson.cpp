/*
 * Converts the song, item and setlist records to and from picojson objects. Each from_json starts
 * with a default-constructed record and overwrites a field when its key holds a usable value; each
 * to_json builds a fresh object. Nested records pass through read_list and write_list, which call
 * back into from_json and to_json for the element type, so a whole song unfolds from one call.
 * Small helpers in the unnamed namespace encode volumes, ranges, MIDI and key events. A reader and
 * its writer share no key constants for most fields, so a key must be changed in both.
 */
#include "core/model/yss/YorevaSoundSetJson.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <limits>

#include "common/util/Utf.h"
#include "core/model/yss/JsonFields.h"

namespace yoreva::core::model::yss {
namespace {

using picojson::array;
using picojson::object;
using picojson::value;

// An absent key and a value of another type both give nullptr, so callers need a single check. The
// result refers to the value inside the document rather than to a copy.
const object* find_object(const object& o, const char* key) {
  const auto* v = JsonFind(o, key);
  return v && v->is<object>() ? &v->get<object>() : nullptr;
}

const array* find_array(const object& o, const char* key) {
  const auto* v = JsonFind(o, key);
  return v && v->is<array>() ? &v->get<array>() : nullptr;
}

// The comparison is exact, so "NoteOn" does not match "noteon".
bool has_type(const object& o, const char* type) {
  const auto* v = JsonFind(o, "type");
  return v && v->is<std::string>() && v->get<std::string>() == type;
}

// Any number, truncated toward zero and limited to the int32 range.
void get_truncated_int32(const object& o, std::int32_t& out, const char* key) {
  const auto* v = JsonFind(o, key);
  if (!v) return;
  // Integers must be tested first, because picojson also answers is<double>() with true for a
  // stored int64.
  if (v->is<std::int64_t>()) {
    out = static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v->get<std::int64_t>(), std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  } else if (v->is<double>()) {
    // The fraction is dropped and the limits applied before the cast, since converting a double
    // outside the int32 range is undefined. For example 3.9 gives 3, -3.9 gives -3 and 1e12 gives
    // 2147483647.
    const double d = std::trunc(v->get<double>());
    out = static_cast<std::int32_t>(
        std::clamp<double>(d, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
}

// Lists of records: an element that is not an object leaves an entry with all defaults.
template <class Record>
void read_list(const object& o, const char* key, std::vector<Record>& out) {
  // A missing key keeps the list already in `out`, while a present but empty array clears it.
  const auto* a = find_array(o, key);
  if (!a) return;
  out.clear();
  out.reserve(a->size());
  // Every element yields one entry, so positions in the document and in the vector agree: [{}, 5,
  // {}] gives three records, the middle one all defaults.
  for (const auto& element : *a)
    out.push_back(element.is<object>() ? from_json<Record>(element.get<object>()) : Record{});
}

// Writes the key even for an empty list, as []. The to_json overload is picked by the record type.
template <class Record>
void write_list(object& o, const char* key, const std::vector<Record>& list) {
  array a;
  a.reserve(list.size());
  for (const auto& record : list) a.emplace_back(to_json(record));
  o[key] = value(std::move(a));
}

// Leaving the key out makes read_list keep the record's own default list on the way back.
template <class Record>
void write_list_unless_empty(object& o, const char* key, const std::vector<Record>& list) {
  if (!list.empty()) write_list(o, key, list);
}

// --- value encodings ---

bool is_default(const AudioVolume& v) { return v.volume == 100 && v.pan == 50; }
// Writers drop the range on this test and readers then fall back to the default Range, so these
// two numbers must stay equal to that type's defaults. The same holds for the volume test above.
bool is_default(const AudioData::Range& r) { return r.begin == 0 && r.end == -1; }

// The document holds fractions, where 1.0 and 0.5 stand for the record's 100 and 50. Once the
// object is present a missing part takes these values and not what `out` held: {"vol": 0.8} calls
// set(0.8, 0.5).
void read_volume(const object& o, const char* key, AudioVolume& out) {
  const auto* v = find_object(o, key);
  if (!v) return;
  float volume = 1.0f;
  float pan = 0.5f;
  JsonGetFloat(*v, volume, "vol");
  JsonGetFloat(*v, pan, "pan");
  out.set(volume, pan);
}

// Scales the stored hundredths back to fractions, so volume 80 and pan 50 become about 0.8 and
// 0.5.
value volume_json(const AudioVolume& volume) {
  object o;
  JsonSetFloat(o, static_cast<float>(volume.volume) * 0.01f, "vol");
  JsonSetFloat(o, static_cast<float>(volume.pan) * 0.01f, "pan");
  return value(std::move(o));
}

void read_range(const object& o, AudioData::Range& out) {
  const auto* v = find_object(o, "audio_range");
  if (!v) return;
  // Reset first, so that an object naming just one bound gets the default for the other instead of
  // a leftover from `out`.
  out = AudioData::Range{};
  JsonGetInt32(*v, out.begin, "begin");
  JsonGetInt32(*v, out.end, "end");
}

value range_json(const AudioData::Range& range) {
  object o;
  JsonSetInt32(o, range.begin, "begin");
  JsonSetInt32(o, range.end, "end");
  return value(std::move(o));
}

void read_position(const object& o, Rect2f& out) {
  const auto* v = find_object(o, "position");
  if (!v) return;
  // As with ranges, coordinates missing from a present object take the defaults of Rect2f.
  out = Rect2f{};
  JsonGetFloat(*v, out.x, "x");
  JsonGetFloat(*v, out.y, "y");
  JsonGetFloat(*v, out.width, "width");
  JsonGetFloat(*v, out.height, "height");
}

value position_json(const Rect2f& r) {
  object o;
  JsonSetFloat(o, r.x, "x");
  JsonSetFloat(o, r.y, "y");
  JsonSetFloat(o, r.width, "width");
  JsonSetFloat(o, r.height, "height");
  return value(std::move(o));
}

void read_midi(const object& o, MidiMessage& out) {
  const auto* v = find_object(o, "midi");
  if (!v) return;
  // The message is built apart and then replaces `out` as a whole. An object with an unknown type
  // therefore stores a default message, while a missing "midi" key leaves `out` alone.
  MidiMessage m;
  if (has_type(*v, "noteon")) {
    m.kind = MidiMessage::NoteOn;
    // Set before the read, so a note without a "duration" ends up with -1.
    m.duration = -1;
    JsonGetInt32(*v, m.channel, "ch");
    JsonGetUint8(*v, m.number, "note");
    JsonGetUint8(*v, m.value, "velocity");
    JsonGetInt32(*v, m.duration, "duration");
  } else if (has_type(*v, "cc")) {
    m.kind = MidiMessage::ControlChange;
    JsonGetInt32(*v, m.channel, "ch");
    JsonGetUint8(*v, m.number, "number");
    JsonGetUint8(*v, m.value, "value");
  }
  out = m;
}

// A message of any other kind gives an empty object, which read_midi turns back into a default
// message.
value midi_json(const MidiMessage& m) {
  object o;
  if (m.kind == MidiMessage::NoteOn) {
    JsonSetType(o, "noteon");
    JsonSetInt32(o, m.channel, "ch");
    JsonSetUint8(o, m.number, "note");
    JsonSetUint8(o, m.value, "velocity");
    JsonSetInt32(o, m.duration, "duration");
  } else if (m.kind == MidiMessage::ControlChange) {
    JsonSetType(o, "cc");
    JsonSetInt32(o, m.channel, "ch");
    JsonSetUint8(o, m.number, "number");
    JsonSetUint8(o, m.value, "value");
  }
  return value(std::move(o));
}

// Packs the event into one number: status in bits 12 to 15, channel in bits 8 to 11, note or
// controller number in the low byte. A "cc" with channel 2 and number 7 gives 0xB000 + 0x0200 +
// 0x07 = 0xB207.
void read_midi_event(const object& o, MidiEvent& out) {
  const auto* v = find_object(o, "midi_event");
  if (!v) return;
  std::int32_t channel = 0;
  std::int32_t number = 0;
  JsonGetInt32(*v, channel, "ch");
  int status = 0;
  if (has_type(*v, "noteon")) {
    status = 0x9000;
    JsonGetInt32(*v, number, "note");
  } else if (has_type(*v, "cc")) {
    status = 0xB000;
    JsonGetInt32(*v, number, "number");
  }
  // The masks keep an oversized channel or number from spilling into the neighbouring bits:
  // channel 17 becomes 1. An unknown type stores 0, which the writer treats as no event.
  out = status == 0 ? 0 : static_cast<MidiEvent>(status + ((channel & 0x0F) << 8) + (number & 0xFF));
}

value midi_event_json(MidiEvent event) {
  object o;
  // Undoes the packing of read_midi_event: 0xB207 gives status 0xB, channel 2 and number 7. Any
  // other status leaves the object empty.
  const int status = event >> 12;
  if (status == 0x9 || status == 0xB) {
    JsonSetType(o, status == 0x9 ? "noteon" : "cc");
    JsonSetInt32(o, (event >> 8) & 0x0F, "ch");
    JsonSetInt32(o, event & 0xFF, status == 0x9 ? "note" : "number");
  }
  return value(std::move(o));
}

// Folds only the ASCII letters A to Z, and only in `text`; `lower_name` must already be lower
// case.
bool equals_ignoring_case(const std::string& text, const char* lower_name) {
  std::size_t i = 0;
  for (; i < text.size() && lower_name[i] != '\0'; ++i) {
    const char c = text[i];
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != lower_name[i]) return false;
  }
  // Both strings must end together, otherwise the prefix "ct" would match "ctrl".
  return i == text.size() && lower_name[i] == '\0';
}

void read_key_event(const object& o, KeyEvent& out) {
  const auto* v = find_object(o, "key_event");
  if (!v) return;
  KeyEvent event;
  // The key may be an integer code or a text whose first character counts: 65 and "A" give the
  // same key. Any other type, or an empty text, leaves the default key.
  if (const auto* key = JsonFind(*v, "key")) {
    if (key->is<std::int64_t>()) {
      JsonGetInt32(*v, event.key, "key");
    } else if (key->is<std::string>()) {
      const std::wstring text = from_utf8(key->get<std::string>());
      if (!text.empty()) event.key = static_cast<std::int32_t>(text[0]);
    }
  }
  if (const auto* modifiers = find_array(*v, "modifiers")) {
    for (const auto& m : *modifiers) {
      // Entries that are not strings and unknown names are skipped. Flags are OR-ed in, so order
      // and repeats do not matter.
      if (!m.is<std::string>()) continue;
      const auto& name = m.get<std::string>();
      if (equals_ignoring_case(name, "ctrl"))
        event.modifiers |= KeyEvent::Ctrl;
      else if (equals_ignoring_case(name, "shift"))
        event.modifiers |= KeyEvent::Shift;
      else if (equals_ignoring_case(name, "alt"))
        event.modifiers |= KeyEvent::Alt;
    }
  }
  out = event;
}

value key_event_json(const KeyEvent& event) {
  object o;
  // A key of 0 gives an empty object, which read_key_event reads as a default event.
  if (event.key == 0) return value(std::move(o));
  const auto character = static_cast<wchar_t>(event.key & 0xFFFF);
  // Printable keys are written as a one-character string and others as their code: 65 becomes "A",
  // 13 stays 13. iswprint depends on the C locale, so the form can vary between environments;
  // read_key_event accepts both.
  if (std::iswprint(static_cast<wint_t>(character)))
    JsonSetString(o, std::wstring(1, character), "key");
  else
    JsonSetInt32(o, event.key, "key");
  array modifiers;
  if (event.modifiers & KeyEvent::Ctrl) modifiers.emplace_back("ctrl");
  if (event.modifiers & KeyEvent::Shift) modifiers.emplace_back("shift");
  if (event.modifiers & KeyEvent::Alt) modifiers.emplace_back("alt");
  o["modifiers"] = value(std::move(modifiers));
  return value(std::move(o));
}

void read_quantize(const object& o, Quantize& out) {
  const auto* v = JsonFind(o, "quantize");
  if (v && v->is<std::string>()) out.bits = parse_hex_bits(v->get<std::string>());
}

// The position in this table is the numeric value of PhonicMode: "mono" at index 1 is read as
// static_cast<PhonicMode>(1). The enum and the table must keep the same order.
const char* const kPhonicModeNames[] = {"poly", "mono", "isolated", "oneshot"};

// True when "phonic_mode" holds one of the four names.
bool read_phonic_mode(const object& o, PhonicMode& out) {
  // On false `out` is untouched. The block reader uses the result to decide whether to look at the
  // older-style boolean key "monophonic".
  const auto* v = JsonFind(o, "phonic_mode");
  if (!v || !v->is<std::string>()) return false;
  for (int i = 0; i < 4; ++i) {
    if (v->get<std::string>() == kPhonicModeNames[i]) {
      out = static_cast<PhonicMode>(i);
      return true;
    }
  }
  return false;
}

void write_phonic_mode(object& o, PhonicMode mode) {
  const int i = static_cast<int>(mode);
  // The range check keeps a mode without a name from indexing past the table.
  o["phonic_mode"] = value(i >= 0 && i < 4 ? kPhonicModeNames[i] : "");
}

// The order must match the pointer array in `states`, because one index selects both the name and
// the field.
const char* const kStateNames[] = {"up", "idle", "action", "down"};

// Returns a pointer into `f`, which must outlive its use. The index is not checked and must lie in
// 0 to 3.
YorevaSoundSet::FrameRange* states(YorevaSoundSet::AnimationFrames& f, int i) {
  YorevaSoundSet::FrameRange* all[] = {&f.up, &f.idle, &f.action, &f.down};
  return all[i];
}

// Nothing is reset here, unlike in read_range: a state or bound that is missing keeps what `out`
// held. Fractional frame numbers are accepted, so 2.7 is read as 2.
void read_animation_frames(const object& o, YorevaSoundSet::AnimationFrames& out) {
  const auto* v = find_object(o, "animation_frames");
  if (!v) return;
  for (int i = 0; i < 4; ++i) {
    if (const auto* state = find_object(*v, kStateNames[i])) {
      get_truncated_int32(*state, states(out, i)->begin, "begin");
      get_truncated_int32(*state, states(out, i)->end, "end");
    }
  }
}

// Taken by value because `states` needs a modifiable reference; the caller's frames stay
// untouched. All four states are written, defaults included.
value animation_frames_json(YorevaSoundSet::AnimationFrames frames) {
  object o;
  for (int i = 0; i < 4; ++i) {
    object state;
    JsonSetInt32(state, states(frames, i)->begin, "begin");
    JsonSetInt32(state, states(frames, i)->end, "end");
    o[kStateNames[i]] = value(std::move(state));
  }
  return value(std::move(o));
}

}  // namespace

// --- the song ---

template <>
YorevaSoundSet from_json(const object& o) {
  YorevaSoundSet r;
  read_list(o, "scenes", r.scenes);
  read_list(o, "timeline", r.timeline);
  read_list(o, "shaders", r.shaders);
  read_list(o, "visual_effects", r.visual_effects);
  if (const auto* mixer = find_object(o, "mixer")) {
    read_volume(*mixer, "master_track", r.master_track);
    read_volume(*mixer, "loop_track", r.loop_track);
  }
  return r;
}

object to_json(const YorevaSoundSet& r) {
  object o;
  write_list_unless_empty(o, "scenes", r.scenes);
  write_list_unless_empty(o, "timeline", r.timeline);
  write_list_unless_empty(o, "shaders", r.shaders);
  write_list_unless_empty(o, "visual_effects", r.visual_effects);
  // The "mixer" key is always present. It stays an empty object while both volumes are default,
  // and holds both tracks as soon as one differs.
  object mixer;
  if (!is_default(r.master_track) || !is_default(r.loop_track)) {
    mixer["master_track"] = volume_json(r.master_track);
    mixer["loop_track"] = volume_json(r.loop_track);
  }
  o["mixer"] = value(std::move(mixer));
  return o;
}

template <>
YorevaSoundSet::Scene from_json(const object& o) {
  YorevaSoundSet::Scene r;
  JsonGetString(o, r.id, "id");
  JsonGetWString(o, r.name, "name");
  if (const auto* loop = find_object(o, "loop")) r.loop = from_json<YorevaSoundSet::Loop>(*loop);
  read_list(o, "icons", r.icons);
  read_list(o, "blocks", r.blocks);
  read_list(o, "shaders", r.shaders);
  read_list(o, "visual_effects", r.visual_effects);
  return r;
}

object to_json(const YorevaSoundSet::Scene& r) {
  object o;
  // Ids go through SetJsonString and JsonGetString, wide texts such as names through JsonSetString
  // and JsonGetWString. The setter names are easily confused, so keep each field on its own pair.
  if (!r.id.empty()) SetJsonString(o, r.id, "id");
  if (!r.name.empty()) JsonSetString(o, r.name, "name");
  // Written even when all its fields are default, unlike the lists below.
  o["loop"] = value(to_json(r.loop));
  write_list_unless_empty(o, "icons", r.icons);
  write_list_unless_empty(o, "blocks", r.blocks);
  write_list_unless_empty(o, "shaders", r.shaders);
  write_list_unless_empty(o, "visual_effects", r.visual_effects);
  return o;
}

template <>
YorevaSoundSet::Loop from_json(const object& o) {
  YorevaSoundSet::Loop r;
  JsonGetWString(o, r.name, "name");
  JsonGetWString(o, r.audio, "audio");
  read_volume(o, "audio_volume", r.audio_volume);
  JsonGetInt32(o, r.beats, "beats");
  JsonGetInt32(o, r.bars, "bars");
  JsonGetFloat(o, r.bpm, "bpm");
  return r;
}

object to_json(const YorevaSoundSet::Loop& r) {
  object o;
  if (!r.name.empty()) JsonSetString(o, r.name, "name");
  // The volume is saved only along with a sound; without one, a changed volume is dropped and
  // reads back as the default.
  if (!r.audio.empty()) {
    JsonSetString(o, r.audio, "audio");
    if (!is_default(r.audio_volume)) o["audio_volume"] = volume_json(r.audio_volume);
  }
  JsonSetInt32(o, r.beats, "beats");
  JsonSetInt32(o, r.bars, "bars");
  JsonSetFloat(o, r.bpm, "bpm");
  return o;
}

// --- items ---

template <>
YorevaSoundSet::Icon from_json(const object& o) {
  YorevaSoundSet::Icon r;
  JsonGetString(o, r.id, "id");
  JsonGetWString(o, r.name, "name");
  JsonGetWString(o, r.image, "image");
  read_position(o, r.position);
  JsonGetWString(o, r.audio, "audio");
  read_volume(o, "audio_volume", r.audio_volume);
  read_range(o, r.audio_range);
  read_midi(o, r.midi);
  if (const auto* command = find_object(o, "command")) {
    // "forward" is the one command recognised and maps to 1; another type leaves the default
    // command.
    if (has_type(*command, "forward")) r.command = 1;
  }
  read_quantize(o, r.quantize);
  // The result is ignored: without a known name the icon keeps its default mode, and "monophonic"
  // is not consulted as it is for blocks.
  read_phonic_mode(o, r.phonic_mode);
  read_animation_frames(o, r.animation_frames);
  return r;
}

object to_json(const YorevaSoundSet::Icon& r) {
  object o;
  if (!r.id.empty()) SetJsonString(o, r.id, "id");
  if (!r.name.empty()) JsonSetString(o, r.name, "name");
  if (!r.image.empty()) JsonSetString(o, r.image, "image");
  const auto& p = r.position;
  // The rectangle is left out only when all four numbers are zero; one nonzero number is enough to
  // write them all.
  if (p.x != 0 || p.y != 0 || p.width != 0 || p.height != 0) o["position"] = position_json(p);
  if (!r.audio.empty()) {
    JsonSetString(o, r.audio, "audio");
    if (!is_default(r.audio_volume)) o["audio_volume"] = volume_json(r.audio_volume);
    if (!is_default(r.audio_range)) o["audio_range"] = range_json(r.audio_range);
  }
  // MIDI does not depend on the sound, so an icon without audio still keeps its message.
  if (r.midi.kind != 0) o["midi"] = midi_json(r.midi);
  if (r.command == 1) {
    object command;
    JsonSetType(command, "forward");
    o["command"] = value(std::move(command));
  }
  if (!r.quantize.bits.empty()) o["quantize"] = value(format_hex_bits(r.quantize.bits));
  write_phonic_mode(o, r.phonic_mode);
  o["animation_frames"] = animation_frames_json(r.animation_frames);
  return o;
}

template <>
YorevaSoundSet::Block from_json(const object& o) {
  YorevaSoundSet::Block r;
  JsonGetString(o, r.id, "id");
  JsonGetWString(o, r.image, "image");
  read_position(o, r.position);
  read_quantize(o, r.quantize);
  // A valid "phonic_mode" wins over "monophonic". Without it, {"monophonic": true} gives Mono, and
  // a missing or false flag gives Poly whatever the record's default is.
  if (!read_phonic_mode(o, r.phonic_mode)) {
    bool monophonic = false;
    JsonGetBool(o, monophonic, "monophonic");
    r.phonic_mode = monophonic ? PhonicMode::Mono : PhonicMode::Poly;
  }
  JsonGetBool(o, r.vertical, "vertical");
  read_volume(o, "audio_volume", r.audio_volume);
  JsonGetWString(o, r.animation, "animation");
  if (const auto* size = find_object(o, "animation_size")) {
    // Cleared so that a present object with only a width does not keep an earlier height.
    r.animation_size = {};
    JsonGetFloat(*size, r.animation_size.width, "width");
    JsonGetFloat(*size, r.animation_size.height, "height");
  }
  read_list(o, "elements", r.elements);
  return r;
}

// Unlike the icon writer, this one writes most keys even when their values are empty or zero; only
// an empty id and a default volume are left out.
object to_json(const YorevaSoundSet::Block& r) {
  object o;
  if (!r.id.empty()) SetJsonString(o, r.id, "id");
  JsonSetString(o, r.image, "image");
  o["position"] = position_json(r.position);
  o["quantize"] = value(format_hex_bits(r.quantize.bits));
  write_phonic_mode(o, r.phonic_mode);
  // Derived from the mode for readers that know only the flag. "isolated" is written with true
  // here, yet from_json recovers Isolated-style modes exactly because it tries "phonic_mode"
  // first.
  SetJsonBool(o, r.phonic_mode != PhonicMode::Poly, "monophonic");
  SetJsonBool(o, r.vertical, "vertical");
  if (!is_default(r.audio_volume)) o["audio_volume"] = volume_json(r.audio_volume);
  JsonSetString(o, r.animation, "animation");
  object size;
  JsonSetFloat(size, r.animation_size.width, "width");
  JsonSetFloat(size, r.animation_size.height, "height");
  o["animation_size"] = value(std::move(size));
  // Uses write_list directly, so a block without elements still carries an empty array.
  write_list(o, "elements", r.elements);
  return o;
}

template <>
YorevaSoundSet::BlockElement from_json(const object& o) {
  YorevaSoundSet::BlockElement r;
  JsonGetWString(o, r.name, "name");
  JsonGetWString(o, r.audio, "audio");
  read_volume(o, "audio_volume", r.audio_volume);
  read_range(o, r.audio_range);
  read_midi(o, r.midi);
  return r;
}

object to_json(const YorevaSoundSet::BlockElement& r) {
  object o;
  if (!r.name.empty()) JsonSetString(o, r.name, "name");
  // Volume and range belong to the sound and are saved only with it, while the MIDI message below
  // is saved on its own.
  if (!r.audio.empty()) {
    JsonSetString(o, r.audio, "audio");
    if (!is_default(r.audio_volume)) o["audio_volume"] = volume_json(r.audio_volume);
    if (!is_default(r.audio_range)) o["audio_range"] = range_json(r.audio_range);
  }
  if (r.midi.kind != 0) o["midi"] = midi_json(r.midi);
  return o;
}

// --- shaders and effects ---

template <>
YorevaSoundSet::ShaderConfig from_json(const object& o) {
  YorevaSoundSet::ShaderConfig r;
  JsonGetBool(o, r.on, "on");
  if (const auto* params = find_array(o, "params")) {
    // The record's parameter count is fixed by its own size: surplus entries are ignored and
    // missing ones keep their defaults.
    const std::size_t n = std::min<std::size_t>(params->size(), r.params.size());
    for (std::size_t i = 0; i < n; ++i) {
      const auto& p = (*params)[i];
      // An entry that is not an integer leaves the default in its slot.
      if (p.is<std::int64_t>()) r.params[i] = static_cast<std::uint8_t>(p.get<std::int64_t>());
    }
  }
  return r;
}

object to_json(const YorevaSoundSet::ShaderConfig& r) {
  object o;
  SetJsonBool(o, r.on, "on");
  array params;
  // Stored as int64, the one number type that the matching reader accepts.
  for (auto p : r.params) params.emplace_back(static_cast<std::int64_t>(p));
  o["params"] = value(std::move(params));
  return o;
}

template <>
YorevaSoundSet::VisualEffect from_json(const object& o) {
  YorevaSoundSet::VisualEffect r;
  JsonGetWString(o, r.shader, "shader");
  JsonGetBool(o, r.on, "on");
  if (const auto* params = find_array(o, "params")) {
    r.params.reserve(params->size());
    for (const auto& p : *params) {
      // Each entry adds one byte, with 0 for anything that is not a number, so later parameters
      // keep their positions. Values are limited to 0 to 255: [300, -5, "x", 12.9] gives 255, 0,
      // 0, 12.
      std::uint8_t v = 0;
      if (p.is<std::int64_t>())
        v = static_cast<std::uint8_t>(std::clamp<std::int64_t>(p.get<std::int64_t>(), 0, 255));
      else if (p.is<double>())
        v = static_cast<std::uint8_t>(std::clamp(p.get<double>(), 0.0, 255.0));
      r.params.push_back(v);
    }
  }
  return r;
}

object to_json(const YorevaSoundSet::VisualEffect& r) {
  object o;
  if (!r.shader.empty()) JsonSetString(o, r.shader, "shader");
  SetJsonBool(o, r.on, "on");
  if (!r.params.empty()) {
    array params;
    for (auto p : r.params) params.emplace_back(static_cast<std::int64_t>(p));
    o["params"] = value(std::move(params));
  }
  return o;
}

template <>
YorevaSoundSet::Shader from_json(const object& o) {
  YorevaSoundSet::Shader r;
  JsonGetWString(o, r.name, "name");
  JsonGetWString(o, r.conf, "conf");
  JsonGetWString(o, r.vertex, "vertex");
  JsonGetWString(o, r.geometry, "geometry");
  JsonGetWString(o, r.fragment, "fragment");
  return r;
}

object to_json(const YorevaSoundSet::Shader& r) {
  object o;
  if (!r.name.empty()) JsonSetString(o, r.name, "name");
  if (!r.conf.empty()) JsonSetString(o, r.conf, "conf");
  if (!r.vertex.empty()) JsonSetString(o, r.vertex, "vertex");
  if (!r.geometry.empty()) JsonSetString(o, r.geometry, "geometry");
  if (!r.fragment.empty()) JsonSetString(o, r.fragment, "fragment");
  return o;
}

// --- cues and setlists ---

template <>
YorevaSoundSet::Q from_json(const object& o) {
  YorevaSoundSet::Q r;
  JsonGetString(o, r.scene_ref, "scene_ref");
  JsonGetInt32(o, r.repeat, "repeat");
  read_key_event(o, r.key_event);
  read_midi_event(o, r.midi_event);
  return r;
}

object to_json(const YorevaSoundSet::Q& r) {
  object o;
  if (!r.scene_ref.empty()) SetJsonString(o, r.scene_ref, "scene_ref");
  if (r.repeat != 0) JsonSetInt32(o, r.repeat, "repeat");
  // Either a key or a modifier is enough to write the event here, whereas the setlist song below
  // requires a key.
  if (r.key_event.key != 0 || r.key_event.modifiers != 0) o["key_event"] = key_event_json(r.key_event);
  // Zero is also what read_midi_event stores for an unknown type, so such an event is not written
  // again.
  if (r.midi_event != 0) o["midi_event"] = midi_event_json(r.midi_event);
  return o;
}

template <>
YorevaPlaylist::Playlist from_json(const object& o) {
  YorevaPlaylist::Playlist r;
  read_list(o, "playlist", r.playlist);
  return r;
}

object to_json(const YorevaPlaylist::Playlist& r) {
  object o;
  // Written even when empty. save_playlist adds no wrapper key, so "playlist" sits at the root of
  // that document.
  write_list(o, "playlist", r.playlist);
  return o;
}

template <>
YorevaPlaylist::Song from_json(const object& o) {
  YorevaPlaylist::Song r;
  JsonGetWString(o, r.name, "name");
  JsonGetWString(o, r.filename, "filename");
  read_key_event(o, r.key_event);
  return r;
}

object to_json(const YorevaPlaylist::Song& r) {
  object o;
  // Name and filename are written even when empty, unlike the texts in most other records.
  JsonSetString(o, r.name, "name");
  JsonSetString(o, r.filename, "filename");
  if (r.key_event.key != 0) o["key_event"] = key_event_json(r.key_event);
  return o;
}

}  // namespace yoreva::core::model::yss
