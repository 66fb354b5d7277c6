/*
 * Fixes the rules by which song-set records are read from JSON and written back, and the hex text
 * of quantize grids. Reading tests send text through parse_object and from_json and compare the
 * resulting fields; writing tests inspect the object from to_json, either as exact text or by the
 * presence of keys. Some pass a written object back to from_json to show what survives a round
 * trip. The format is lenient on reading: a wrong type or a missing member yields a default
 * instead of an error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/model/yss/JsonFields.h"
#include "core/model/yss/YorevaSoundSetJson.h"

namespace yoreva::core::model::yss {
namespace {

// A syntax error is recorded as a test failure with the text, but does not stop the test. A root
// that is not an object gives an empty object, so the caller goes on with a record of defaults.
picojson::object parse_object(const std::string& text) {
  picojson::value value;
  const std::string error = picojson::parse(value, text);
  EXPECT_EQ(error, "") << text;
  return value.is<picojson::object>() ? value.get<picojson::object>() : picojson::object{};
}

// The argument true selects picojson's indented form, which ends in a newline.
std::string serialize(const picojson::object& object) { return picojson::value(object).serialize(true); }

// Record cannot be deduced from the text, so callers have to name it.
template <class Record>
Record read(const std::string& text) {
  return from_json<Record>(parse_object(text));
}

using Icon = YorevaSoundSet::Icon;
using Block = YorevaSoundSet::Block;

// One row of the table: the check runs when the loop calls it, and the name identifies the row on
// failure.
struct ReadCase {
  const char* name;
  std::function<bool()> holds;
};

TEST(SongRecordJson, ReadsValuesByTheirTypeRules) {
  // Integers and decimals are told apart by how they are written, so 4.0 is refused for beats,
  // while bpm takes a plain 120. 4294967301 is 2^32 + 5, hence bars 5.
  const ReadCase cases[] = {
      {"beats 4.0 is not an integer", [] { return read<YorevaSoundSet::Loop>(R"({"beats": 4.0})").beats == 0; }},
      {"bpm 120 as an integer", [] { return read<YorevaSoundSet::Loop>(R"({"bpm": 120})").bpm == 120.0f; }},
      {"int32 keeps its low 32 bits", [] { return read<YorevaSoundSet::Loop>(R"({"bars": 4294967301})").bars == 5; }},
      {"vol 2.5 is 250 with the default pan",
       [] {
         // Volumes are stored in hundredths: 2.5 becomes 250, with no cap at 100. The missing pan
         // stays at the centre, 50.
         auto v = read<Icon>(R"({"audio_volume": {"vol": 2.5}})").audio_volume;
         return v.volume == 250 && v.pan == 50;
       }},
      {"pan 1.7 is limited to 100",
       [] {
         // Unlike the volume, pan has an upper limit: 170 is cut to 100.
         auto v = read<Icon>(R"({"audio_volume": {"pan": 1.7}})").audio_volume;
         return v.volume == 100 && v.pan == 100;
       }},
      {"an empty audio_range is 0, -1",
       [] {
         auto r = read<Icon>(R"({"audio_range": {}})").audio_range;
         return r.begin == 0 && r.end == -1;
       }},
      {"midi type is compared exactly", [] { return read<Icon>(R"({"midi": {"type": "NoteOn"}})").midi.kind == 0; }},
      {"noteon without duration has duration -1",
       [] {
         // 316 is 256 + 60, and the note keeps just the 60. The channel is taken as written,
         // counted from 0.
         auto m = read<Icon>(R"({"midi": {"type": "noteon", "ch": 3, "note": 316}})").midi;
         return m.kind == 1 && m.channel == 3 && m.number == 60 && m.value == 0 && m.duration == -1;
       }},
      {"modifiers ignore letter case",
       [] {
         // The number 3 in the list is skipped and does not spoil the modifiers around it.
         auto k = read<YorevaSoundSet::Q>(R"({"key_event": {"key": "a", "modifiers": ["CTRL", 3, "Alt"]}})").key_event;
         return k.key == 'a' && k.modifiers == (KeyEvent::Ctrl | KeyEvent::Alt);
       }},
      {"an empty key string leaves 0",
       [] { return read<YorevaSoundSet::Q>(R"({"key_event": {"key": ""}})").key_event.key == 0; }},
      {"a key string gives its first character",
       [] { return read<YorevaSoundSet::Q>(R"({"key_event": {"key": "\u00e9b"}})").key_event.key == 0xE9; }},
      {"midi_event noteon",
       [] {
         // The event is packed as status byte and data byte: 0x90 plus the channel's low four bits
         // (25 & 15 = 9) gives 0x99, and note 60 is 0x3C. In the same way, a cc without a channel
         // gives 0xB0, followed by number 7.
         return read<YorevaSoundSet::Q>(R"({"midi_event": {"type": "noteon", "ch": 25, "note": 60}})").midi_event ==
                0x993C;
       }},
      {"midi_event cc",
       [] { return read<YorevaSoundSet::Q>(R"({"midi_event": {"type": "cc", "number": 7}})").midi_event == 0xB007; }},
      {"quantize 8G",
       [] { return read<Icon>(R"({"quantize": "8G"})").quantize.bits == std::vector<bool>{1, 0, 0, 0, 0, 0, 0, 0}; }},
      {"phonic mode Mono falls back on monophonic",
       [] { return read<Block>(R"({"phonic_mode": "Mono", "monophonic": true})").phonic_mode == PhonicMode::Mono; }},
      {"phonic mode Mono without monophonic is poly",
       [] { return read<Block>(R"({"phonic_mode": "Mono"})").phonic_mode == PhonicMode::Poly; }},
      {"a known phonic mode wins over monophonic",
       [] {
         // The older monophonic flag counts only if phonic_mode is not a known name. "Mono" with a
         // capital is not known, so in the rows above the flag decides; "oneshot" is known and
         // overrides it.
         return read<Block>(R"({"phonic_mode": "oneshot", "monophonic": true})").phonic_mode == PhonicMode::OneShot;
       }},
      {"an icon's unknown phonic mode stays poly",
       [] { return read<Icon>(R"({"phonic_mode": "mono "})").phonic_mode == PhonicMode::Poly; }},
      {"command forward", [] { return read<Icon>(R"({"command": {"type": "forward"}})").command == 1; }},
      {"animation frames truncate any number",
       [] {
         // Fractions are cut towards zero, so 2.9 gives 2 and -3.7 gives -3. 1e300 saturates at
         // the largest int32 instead of overflowing, and absent bounds are -1.
         auto f = read<Icon>(R"({"animation_frames": {"idle": {"begin": 2.9, "end": -3.7}, "down": {"end": 1e300}}})")
                      .animation_frames;
         return f.up.begin == -1 && f.idle.begin == 2 && f.idle.end == -3 && f.down.begin == -1 &&
                f.down.end == 2147483647;
       }},
      {"scene shader params",
       [] {
         // Scene parameters wrap to a byte: 300 - 256 = 44. A text reads as 127, and the fifth
         // value is dropped because the array holds four.
         auto c = read<YorevaSoundSet::ShaderConfig>(R"({"params": [300, "x", 5, 6, 7]})");
         return c.params == std::array<std::uint8_t, 4>{{44, 127, 5, 6}};
       }},
      {"visual effect params",
       [] {
         // Effect parameters follow other rules than the scene's: they are clamped to 0..255, a
         // text reads as 0, and the list keeps its own length.
         auto e = read<YorevaSoundSet::VisualEffect>(R"({"params": [300, -5, 2.7, "x"]})");
         return e.params == std::vector<std::uint8_t>{255, 0, 2, 0};
       }},
      {"a non-object list element is a default record",
       [] {
         // The stray 1 still takes up a place, so the scenes after it keep their index.
         auto s = read<YorevaSoundSet>(R"({"scenes": [1, {"name": "A"}]})");
         return s.scenes.size() == 2 && s.scenes[0] == YorevaSoundSet::Scene{} && s.scenes[1].name == L"A";
       }},
      {"a loop object is read afresh",
       [] {
         auto s = read<YorevaSoundSet::Scene>(R"({"loop": {"bars": 2}})");
         return s.loop.bars == 2 && s.loop.beats == 0 && s.loop.bpm == 0.0f;
       }},
      {"mixer with one track",
       [] {
         // A track missing from the mixer stays at its default volume of 100.
         auto s = read<YorevaSoundSet>(R"({"mixer": {"loop_track": {"vol": 0.7}}})");
         return s.master_track.volume == 100 && s.loop_track.volume == 70;
       }},
      {"setlist without playlist member is empty",
       [] { return read<YorevaPlaylist::Playlist>("{}").playlist.empty(); }},
      {"invalid UTF-8 is dropped from wide texts",
       [] {
         // The byte 0xff cannot occur in UTF-8. The literal is split after it because a hex escape
         // would otherwise swallow the following b as another digit.
         return from_json<Icon>(parse_object("{\"name\": \"a\xff"
                                             "b\"}"))
                    .name == L"ab";
       }},
  };
  // EXPECT rather than ASSERT, so one failing row does not hide the others.
  for (const auto& c : cases) EXPECT_TRUE(c.holds()) << c.name;
}

// Every key of every record holding a value of another type, or one equal to the default: the
// records keep their defaults.
TEST(SongRecordJson, MistypedKeysKeepDefaults) {
  const char* keys[] = {"scenes",
                        "timeline",
                        "shaders",
                        "visual_effects",
                        "mixer",
                        "id",
                        "name",
                        "image",
                        "position",
                        "audio",
                        "audio_volume",
                        "audio_range",
                        "midi",
                        "command",
                        "quantize",
                        "phonic_mode",
                        "animation_frames",
                        "monophonic",
                        "vertical",
                        "animation",
                        "animation_size",
                        "elements",
                        "loop",
                        "icons",
                        "blocks",
                        "on",
                        "params",
                        "shader",
                        "conf",
                        "vertex",
                        "geometry",
                        "fragment",
                        "scene_ref",
                        "repeat",
                        "key_event",
                        "midi_event",
                        "beats",
                        "bars",
                        "bpm",
                        "playlist",
                        "filename"};
  // Each pass gives all keys the same value in one document, so a record also meets keys that
  // belong to other records. Where the type does fit, as [] does for scenes or "" for name, the
  // value equals the default.
  for (const char* v : {"null", "[]", "0", "\"\""}) {
    std::string json = "{";
    // The text is longer than its opening brace once a key has been added, so every key but the
    // first gets a comma in front.
    for (const char* key : keys) json += std::string(json.size() > 1 ? "," : "") + "\"" + key + "\": " + v;
    json += "}";
    SCOPED_TRACE(json);
    EXPECT_TRUE(read<YorevaSoundSet>(json) == YorevaSoundSet{});
    EXPECT_TRUE(read<YorevaSoundSet::Scene>(json) == YorevaSoundSet::Scene{});
    EXPECT_TRUE(read<YorevaSoundSet::Loop>(json) == YorevaSoundSet::Loop{});
    EXPECT_TRUE(read<Icon>(json) == Icon{});
    EXPECT_TRUE(read<Block>(json) == Block{});
    EXPECT_TRUE(read<YorevaSoundSet::BlockElement>(json) == YorevaSoundSet::BlockElement{});
    EXPECT_TRUE(read<YorevaSoundSet::ShaderConfig>(json) == YorevaSoundSet::ShaderConfig{});
    EXPECT_TRUE(read<YorevaSoundSet::VisualEffect>(json) == YorevaSoundSet::VisualEffect{});
    EXPECT_TRUE(read<YorevaSoundSet::Shader>(json) == YorevaSoundSet::Shader{});
    EXPECT_TRUE(read<YorevaSoundSet::Q>(json) == YorevaSoundSet::Q{});
    EXPECT_TRUE(read<YorevaPlaylist::Playlist>(json) == YorevaPlaylist::Playlist{});
    EXPECT_TRUE(read<YorevaPlaylist::Song>(json) == YorevaPlaylist::Song{});
  }
}

TEST(SongRecordJson, WritesTheIndentedLayout) {
  picojson::object document;
  // Even a default song set writes its mixer member, as an empty object.
  document["yoreva_sound_set"] = picojson::value(to_json(YorevaSoundSet{}));
  EXPECT_EQ(serialize(document), "{\n  \"yoreva_sound_set\": {\n    \"mixer\": {}\n  }\n}\n");

  YorevaSoundSet::BlockElement element;
  element.audio = L"files/ab";
  // 70 is written as the float 0.7 widened to double, which explains the long digits expected
  // below; 50 gives exactly 0.5. Keys come out in alphabetical order because picojson keeps
  // objects in a std::map, and it escapes the slash.
  element.audio_volume.volume = 70;
  element.audio_range = {10, 20};
  EXPECT_EQ(serialize(to_json(element)),
            "{\n"
            "  \"audio\": \"files\\/ab\",\n"
            "  \"audio_range\": {\n"
            "    \"begin\": 10,\n"
            "    \"end\": 20\n"
            "  },\n"
            "  \"audio_volume\": {\n"
            "    \"pan\": 0.5,\n"
            "    \"vol\": 0.69999998807907104\n"
            "  }\n"
            "}\n");
}

TEST(SongRecordJson, WriterConditions) {
  // No sound: neither volume nor range is written, and they read back at their defaults.
  Icon icon;
  icon.audio_volume.volume = 80;
  icon.audio_range = {1, 2};
  auto written = to_json(icon);
  // A key counts 0 or 1, so a sum of 0 proves that all three are absent, and the 2 below proves
  // that both are present.
  EXPECT_EQ(written.count("audio_volume") + written.count("audio_range") + written.count("position"), 0u);
  EXPECT_EQ(written.count("phonic_mode") + written.count("animation_frames"), 2u);
  Icon back = from_json<Icon>(written);
  EXPECT_EQ(back.audio_volume.volume, 100);
  EXPECT_EQ(back.audio_range.end, -1);

  // A block writes its position, quantize and elements always.
  auto block = to_json(Block{});
  for (const char* key : {"image", "position", "quantize", "phonic_mode", "monophonic", "vertical", "animation",
                          "animation_size", "elements"})
    EXPECT_EQ(block.count(key), 1u) << key;
  EXPECT_EQ(block.count("audio_volume"), 0u);

  // Key events: modifiers without a key give an empty object, which a cue still writes.
  YorevaSoundSet::Q cue;
  cue.key_event.modifiers = KeyEvent::Shift;
  auto q = to_json(cue);
  EXPECT_EQ(q.count("repeat"), 0u);
  ASSERT_EQ(q.count("key_event"), 1u);
  EXPECT_TRUE(q["key_event"].get<picojson::object>().empty());
  // A playlist song handles the same keyless event differently from a cue: it leaves the member
  // out.
  YorevaPlaylist::Song song;
  song.key_event.modifiers = KeyEvent::Shift;
  EXPECT_EQ(to_json(song).count("key_event"), 0u);

  // A key that is not printable is written as its code; meta is not written.
  cue.key_event = {27, KeyEvent::Alt | KeyEvent::Meta | KeyEvent::Ctrl};
  // The modifiers are written as ctrl then alt, whatever order the flags were combined in.
  EXPECT_EQ(picojson::value(to_json(cue)["key_event"]).serialize(), R"({"key":27,"modifiers":["ctrl","alt"]})");

  // Mixer: both tracks as soon as one differs.
  YorevaSoundSet song_set;
  song_set.loop_track.volume = 70;
  auto mixer = to_json(song_set)["mixer"].get<picojson::object>();
  EXPECT_EQ(mixer.size(), 2u);
  // The long fraction written for 70 must come back as exactly 70.
  auto read_back = from_json<YorevaSoundSet>(to_json(song_set));
  EXPECT_EQ(read_back.loop_track.volume, 70);
  EXPECT_EQ(read_back.master_track.volume, 100);

  // A phonic mode outside the four names is written as the empty text.
  Block odd;
  // An enum class can hold any value of its underlying type, so the writer has to cope with one
  // that has no name.
  odd.phonic_mode = static_cast<PhonicMode>(7);
  EXPECT_EQ(to_json(odd)["phonic_mode"].get<std::string>(), "");
}

TEST(SongRecordJson, NonFiniteFloatCannotBeWritten) {
  YorevaSoundSet::Loop loop;
  loop.bpm = std::numeric_limits<float>::infinity();
  // JSON has no notation for infinity. picojson throws when the value is constructed, so to_json
  // fails already, before anything is serialized.
  EXPECT_THROW(to_json(loop), std::overflow_error);
}

TEST(QuantizeText, HexBits) {
  std::vector<bool> grid24(24, false);
  // Four steps make a digit, the first being its highest bit. Step 0 sets the first digit to 8 and
  // step 12 the fourth, which gives 800800.
  grid24[0] = grid24[12] = true;
  EXPECT_EQ(format_hex_bits(grid24), "800800");
  std::vector<bool> grid96(96, false);
  grid96[0] = true;
  EXPECT_EQ(format_hex_bits(grid96), "8" + std::string(23, '0'));
  // Only whole groups of four are written: ten bits give two digits and lose the last two, and
  // three bits give no text at all.
  EXPECT_EQ(format_hex_bits(std::vector<bool>(10, true)), "ff");
  EXPECT_EQ(format_hex_bits(std::vector<bool>(3, true)), "");
  EXPECT_TRUE(parse_hex_bits("").empty());
  EXPECT_EQ(parse_hex_bits("aF"), (std::vector<bool>{1, 0, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(parse_hex_bits(format_hex_bits(grid24)), grid24);
}

}  // namespace
}  // namespace yoreva::core::model::yss
