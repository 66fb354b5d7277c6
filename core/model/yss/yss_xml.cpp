/*
 * Turns a parsed XML document into a song set record. load_xml first reads two tables from
 * resource Id to file name, then hands them down through the scene, icon and block readers, which
 * swap each media reference for its file name. The small lookup helpers accept a null element, so
 * a missing section flows through as an empty value or a default instead of stopping the load.
 * xml_nesting_depth stands apart: it scans raw text, so it can run before there is a document,
 * while check_version and load_xml need the parsed one.
 */
#include "core/model/yss/yss_xml.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <map>
#include <sstream>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/lexical_cast.hpp>

#include "common/util/Utf.h"
#include "core/io/Resource.h"
#include "core/model/yss/JsonFields.h"

namespace yoreva::core::model::yss {
namespace {

using Node = rapidxml::xml_node<char>;
using Table = std::map<std::wstring, std::wstring>;

// The built-in animation of a block whose animation is a sequence.
constexpr const wchar_t* kBuiltInAnimation = L"res:animation/wa.png";

// Null in gives null out, so calls can be nested: child(child(root, "A"), "B") is null when either
// element is missing.
const Node* child(const Node* node, const char* name) { return node ? node->first_node(name) : nullptr; }

template <class Function>
void for_each_child(const Node* node, const char* name, Function&& function) {
  if (!node) return;
  for (const Node* n = node->first_node(name); n; n = n->next_sibling(name)) function(n);
}

const rapidxml::xml_attribute<char>* attribute(const Node* node, const char* name) {
  return node ? node->first_attribute(name) : nullptr;
}

// Built from pointer and size, because rapidxml can be set to leave values without a terminating
// zero. A missing attribute and an empty one both give an empty string.
std::string attribute_string(const Node* node, const char* name) {
  const auto* a = attribute(node, name);
  return a ? std::string(a->value(), a->value_size()) : std::string();
}

std::string text_of(const Node* node) { return node ? std::string(node->value(), node->value_size()) : std::string(); }

// Strict conversions: the whole text must be the number.
template <class T>
bool convert(const std::string& text, T& out) {
  // Surrounding spaces count as part of the text: "120" converts to 120, but " 120" and "120px"
  // fail.
  return !text.empty() && boost::conversion::try_lexical_convert(text, out);
}

// The fallback is assigned again after a failed conversion, so nothing the attempt left in `value`
// can reach the caller.
std::int32_t attribute_int(const Node* node, const char* name, std::int32_t fallback) {
  std::int32_t value = fallback;
  const auto* a = attribute(node, name);
  if (a && !convert(std::string(a->value(), a->value_size()), value)) value = fallback;
  return value;
}

float attribute_float(const Node* node, const char* name, float fallback) {
  float value = fallback;
  const auto* a = attribute(node, name);
  if (a && !convert(std::string(a->value(), a->value_size()), value)) value = fallback;
  return value;
}

// Converts into a temporary and assigns only on success; an absent or malformed element leaves
// `field` with the value it had.
template <class T>
void read_text(const Node* node, T& field) {
  T value{};
  if (node && convert(text_of(node), value)) field = value;
}

// emplace does not overwrite, so when two elements share an Id the first one in the document wins.
Table read_table(const Node* section, const char* element) {
  Table table;
  for_each_child(section, element,
                 [&](const Node* n) { table.emplace(attribute_wstring(n, "Id"), attribute_wstring(n, "Filename")); });
  return table;
}

std::wstring resolve(const Node* reference, const Table& table) {
  // A reference without an Id stops here. Looked up as an empty string it could match a table
  // entry that has no Id either. An unknown Id also ends as an empty file name.
  if (!reference || !attribute(reference, "Id")) return {};
  auto it = table.find(attribute_wstring(reference, "Id"));
  return it == table.end() ? std::wstring() : it->second;
}

// Two levels of default: an AudioVolume element fills its missing attributes with 1.0 and 0.5,
// while a parent without that element gets a default-constructed volume.
AudioVolume read_volume(const Node* parent) {
  AudioVolume volume;
  if (const Node* n = child(parent, "AudioVolume"))
    volume.set(attribute_float(n, "Volume", 1.0f), attribute_float(n, "Pan", 0.5f));
  return volume;
}

AudioData::Range read_range(const Node* parent) {
  AudioData::Range range;
  // The defaults 0 and -1 apply per attribute, when one is missing or not an integer. Without the
  // element the range keeps its own initial values.
  if (const Node* n = child(parent, "AudioRange")) {
    range.begin = attribute_int(n, "Begin", 0);
    range.end = attribute_int(n, "End", -1);
  }
  return range;
}

Rect2f read_position(const Node* parent) {
  Rect2f r;
  if (const Node* n = child(parent, "Position")) {
    r.x = attribute_float(n, "X", 0.0f);
    r.y = attribute_float(n, "Y", 0.0f);
    r.width = attribute_float(n, "Width", 0.0f);
    r.height = attribute_float(n, "Height", 0.0f);
  }
  return r;
}

Quantize read_quantize(const Node* parent) {
  Quantize q;
  if (const Node* n = child(parent, "Quantize")) q.bits = parse_hex_bits(text_of(n));
  return q;
}

// "Ch" counts channels from 1.
std::int64_t channel_of(const Node* n) { return static_cast<std::int64_t>(attribute_int(n, "Ch", 1)) - 1; }

MidiMessage read_midi(const Node* parent) {
  MidiMessage m;
  const Node* n = child(parent, "MidiMessage");
  if (!n) return m;
  // Ch="1" becomes channel 0. The subtraction is done in 64 bits, so even the smallest 32-bit Ch
  // cannot overflow; the mask then keeps the low byte.
  m.channel = static_cast<std::int32_t>(channel_of(n) & 0xFF);
  const std::string type = attribute_string(n, "Type");
  if (boost::algorithm::iequals(type, "NoteOn")) {
    m.kind = MidiMessage::NoteOn;
    m.number = static_cast<std::uint8_t>(attribute_int(n, "Note", 0));
    m.value = static_cast<std::uint8_t>(attribute_int(n, "Velocity", 0));
    m.duration = attribute_int(n, "Duration", -1);
  } else if (boost::algorithm::iequals(type, "CC")) {
    m.kind = MidiMessage::ControlChange;
    m.number = static_cast<std::uint8_t>(attribute_int(n, "Number", 0));
    m.value = static_cast<std::uint8_t>(attribute_int(n, "Value", 0));
  }
  return m;
}

// Packs the event into 16 bits: message type in the top four bits, channel in the next four, note
// or controller number in the low byte. NoteOn with Ch="2" and Note="60" gives 0x9000 + 0x100 +
// 0x3C = 0x913C. A missing element or another type gives 0.
MidiEvent read_midi_event(const Node* parent) {
  const Node* n = child(parent, "MidiEvent");
  if (!n) return 0;
  const std::string type = attribute_string(n, "Type");
  // Four bits of channel are kept, so a large Ch cannot carry into the message type above it.
  const int channel = static_cast<int>(channel_of(n) & 0x0F) << 8;
  if (boost::algorithm::iequals(type, "NoteOn"))
    return static_cast<MidiEvent>(0x9000 + channel + (attribute_int(n, "Note", 0) & 0xFF));
  if (boost::algorithm::iequals(type, "CC"))
    return static_cast<MidiEvent>(0xB000 + channel + (attribute_int(n, "Number", 0) & 0xFF));
  return 0;
}

YorevaSoundSet::Icon read_icon(const Node* n, const Table& images, const Table& sounds) {
  YorevaSoundSet::Icon icon;
  icon.image = resolve(child(n, "ImageResourceRef"), images);
  icon.audio = resolve(child(n, "SoundResourceRef"), sounds);
  icon.audio_volume = read_volume(n);
  icon.audio_range = read_range(n);
  icon.midi = read_midi(n);
  icon.position = read_position(n);
  icon.quantize = read_quantize(n);
  return icon;
}

YorevaSoundSet::Block read_block(const Node* n, const Table& images, const Table& sounds) {
  YorevaSoundSet::Block block;
  block.image = resolve(child(n, "ImageResourceRef"), images);
  block.position = read_position(n);
  block.quantize = read_quantize(n);
  // The mere presence of the Monophonic element selects Mono; its text is not read.
  block.phonic_mode = child(n, "Monophonic") ? PhonicMode::Mono : PhonicMode::Poly;
  block.audio_volume = read_volume(n);
  if (const Node* elements = child(n, "Elements")) {
    // Anything but "Horizontal", in either case, means vertical, including a missing Orientation.
    // Without an Elements section the field keeps its default.
    block.vertical = !boost::algorithm::iequals(attribute_string(elements, "Orientation"), "Horizontal");
    for_each_child(elements, "Element", [&](const Node* e) {
      YorevaSoundSet::BlockElement element;
      element.audio = resolve(child(e, "SoundResourceRef"), sounds);
      element.audio_volume = read_volume(e);
      element.audio_range = read_range(e);
      element.midi = read_midi(e);
      block.elements.push_back(std::move(element));
    });
  }
  if (const Node* animation = child(n, "Animation")) {
    if (const Node* size = child(animation, "Size")) {
      block.animation_size.width = attribute_float(size, "Width", 0.0f);
      block.animation_size.height = attribute_float(size, "Height", 0.0f);
    }
    // Sequence takes precedence: when it is present, an ImageResourceRef beside it is not looked
    // at.
    block.animation = child(animation, "Sequence") ? std::wstring(kBuiltInAnimation)
                                                   : resolve(child(animation, "ImageResourceRef"), images);
  }
  return block;
}

YorevaSoundSet::Scene read_scene(const Node* n, const Table& images, const Table& sounds) {
  YorevaSoundSet::Scene scene;
  scene.id = attribute_string(n, "Id");
  scene.name = attribute_wstring(n, "Name");
  if (const Node* loop = child(n, "Loop")) {
    scene.loop.audio = resolve(child(loop, "SoundResourceRef"), sounds);
    scene.loop.audio_volume = read_volume(loop);
    // The three numbers are read independently, so one malformed value leaves just that field at
    // its default.
    read_text(child(loop, "Beats"), scene.loop.beats);
    read_text(child(loop, "Bars"), scene.loop.bars);
    read_text(child(loop, "BPM"), scene.loop.bpm);
  }
  for_each_child(child(n, "Icons"), "Icon",
                 [&](const Node* i) { scene.icons.push_back(read_icon(i, images, sounds)); });
  for_each_child(child(n, "Blocks"), "Block",
                 [&](const Node* b) { scene.blocks.push_back(read_block(b, images, sounds)); });
  return scene;
}

YorevaSoundSet::Q read_cue(const Node* n) {
  YorevaSoundSet::Q q;
  q.scene_ref = attribute_string(child(n, "SceneRef"), "Id");
  // One pass is the starting value, and it survives a Repeat text that is not a number. "*" is
  // stored as -1, and "4" as 4.
  q.repeat = 1;
  if (const Node* repeat = child(n, "Repeat")) {
    if (text_of(repeat) == "*")
      q.repeat = -1;
    else
      read_text(repeat, q.repeat);
  }
  if (const Node* key = child(n, "KeyEvent")) {
    std::istringstream words(attribute_string(key, "Key"));
    std::vector<std::string> pieces;
    // Extraction with >> splits at runs of white space, so double or trailing spaces produce no
    // empty pieces. An absent Key gives an empty list.
    for (std::string word; words >> word;) pieces.push_back(word);
    q.key_event = strings_to_key_event(pieces);
  }
  q.midi_event = read_midi_event(n);
  return q;
}

}  // namespace

// The fallback covers a missing attribute only; one that is present but empty is decoded like any
// other.
std::wstring attribute_wstring(const Node* node, const char* name, const std::wstring& fallback) {
  const auto* a = attribute(node, name);
  return a ? from_utf8(std::string_view(a->value(), a->value_size())) : fallback;
}

bool check_version(const rapidxml::xml_document<char>& document) {
  const Node* root = document.first_node("YorevaSoundSet");
  if (!root) return false;
  const auto* version = root->first_attribute("Version");
  if (!version) return true;
  std::int32_t value = 0;
  // The conversion is to an integer, so "1.0" is refused although its value is 1.
  return convert(std::string(version->value(), version->value_size()), value) && value == 1;
}

int load_xml(const rapidxml::xml_document<char>& document, YorevaSoundSet& record) {
  const Node* root = document.first_node("YorevaSoundSet");
  if (!root) return 0;
  // Both tables must be complete before the scenes are read, since references are resolved on the
  // spot. Missing sections leave them empty, and the media names then come out empty too.
  const Node* resources = child(root, "Resources");
  const Table images = read_table(child(resources, "ImageResources"), "ImageResource");
  const Table sounds = read_table(child(resources, "SoundResources"), "SoundResource");

  // Scenes are gathered in a local list so that sorting touches only this document's scenes; those
  // already in `record` stay in front in their old order.
  std::vector<YorevaSoundSet::Scene> scenes;
  for_each_child(child(root, "Scenes"), "Scene",
                 [&](const Node* n) { scenes.push_back(read_scene(n, images, sounds)); });
  std::sort(scenes.begin(), scenes.end(),
            [](const auto& a, const auto& b) { return compare_utf16(a.name, b.name) < 0; });
  for (auto& scene : scenes) record.scenes.push_back(std::move(scene));

  // Cues keep document order. They name their scene by Id, not by position, so the sort above does
  // not disturb them.
  for_each_child(child(root, "Timeline"), "Q", [&](const Node* n) { record.timeline.push_back(read_cue(n)); });

  if (const Node* mixer = child(root, "AudioMixer")) {
    // A track missing from the mixer leaves the record's volume alone, but a track without an
    // AudioVolume child overwrites it with a default-constructed one.
    if (const Node* master = child(mixer, "MasterTrack")) record.master_track = read_volume(master);
    if (const Node* loop = child(mixer, "LoopTrack")) record.loop_track = read_volume(loop);
  }
  return 0;
}

// Walks the text once, raising the count at an opening tag and lowering it at a closing one. For
// <a><b/><c></c></a> the count goes 1, 2, 1, 0 and the result is 2; the self-closing b leaves it
// unchanged.
std::size_t xml_nesting_depth(const char* text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  const char* p = text;
  auto skip_past = [&p](const char* end) {
    const char* found = std::strstr(p, end);
    // When the end mark is missing, p moves to the terminating zero, which ends the main loop.
    p = found ? found + std::strlen(end) : p + std::strlen(p);
  };
  while (*p) {
    if (*p != '<') {
      ++p;
      continue;
    }
    // Comments and CDATA must be tested before the general "<!" case: their content may hold '<'
    // and '>', so only their own end marks may close them.
    if (std::strncmp(p, "<!--", 4) == 0) {
      skip_past("-->");
    } else if (std::strncmp(p, "<![CDATA[", 9) == 0) {
      skip_past("]]>");
    } else if (p[1] == '!' || p[1] == '?') {
      skip_past(">");
    } else if (p[1] == '/') {
      // A stray closing tag at depth 0 is ignored; the count is unsigned and would otherwise wrap
      // round.
      if (depth > 0) --depth;
      skip_past(">");
    } else {
      // An opening tag: find its end outside quoted attribute values.
      char quote = 0;
      char last = 0;
      // Inside quotes '>' is plain text: in <a b="x>y"> the tag ends at the second '>'. The quote
      // closes only on the character that opened it.
      for (++p; *p && (quote || *p != '>'); ++p) {
        if (quote) {
          if (*p == quote) quote = 0;
        } else if (*p == '"' || *p == '\'') {
          quote = *p;
        }
        last = *p;
      }
      if (*p) ++p;
      // `last` is the character just before '>', so a '/' there marks a self-closing tag. A tag
      // cut off by the end of the text is still counted.
      if (last != '/') deepest = std::max(deepest, ++depth);
    }
  }
  return deepest;
}

}  // namespace yoreva::core::model::yss
