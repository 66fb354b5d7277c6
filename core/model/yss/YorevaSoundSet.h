/*
 * Holds songs and playlists as nested value records and defines when two of them are equal. A
 * sound set contains its scenes, which contain their icons, blocks and effects, while cues refer
 * to scenes by id instead of containing them. Equality is built from the inside out: the operator
 * of an outer record compares its lists and members with the operators of the inner ones. A field
 * added to a record takes part only once it is also added to that record's operator==; operator!=
 * then follows by negation.
 */
#pragma once
// The stored form of a song: plain value records, a snapshot of scenes, items, cues, shaders
// and mixer volumes with no signals, locks or shared objects. Item, block and effect files hold
// single records of the same kinds.
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "core/function/ItemValues.h"
#include "core/model/KeyEvent.h"

namespace yoreva::core::model {

struct YorevaSoundSet {
  // A scene's loop track; beats, bars and bpm are the loop's settings.
  struct Loop {
    std::wstring name;
    std::wstring audio;  // path of the loop's sound
    AudioVolume audio_volume;
    // The loop settings start at 0, so code that divides by one of them has to check for 0 first.
    std::int32_t beats = 0;
    std::int32_t bars = 0;
    float bpm = 0.0f;
  };

  // First and last frame of one animation state; -1 for none.
  struct FrameRange {
    // Both ends are inclusive: 3 to 7 is five frames, and a single frame has equal ends. Test for
    // -1 before computing end - begin + 1, which would give 1 for an empty range.
    std::int32_t begin = -1;
    std::int32_t end = -1;
  };

  // The frame ranges of an icon's animation states.
  struct AnimationFrames {
    FrameRange up;
    FrameRange idle;
    FrameRange action;
    FrameRange down;
  };

  struct Icon {
    // Part of the equality, so two icons that differ in nothing but the id are unequal.
    std::string id;
    std::wstring name;
    std::wstring image;  // path of the icon's image
    Rect2f position;
    std::wstring audio;  // path of the icon's sound
    AudioVolume audio_volume;
    AudioData::Range audio_range;
    MidiMessage midi;
    // A plain integer: the record itself does not restrict it to the listed values.
    std::int32_t command = 0;  // 0 none, 1 forward
    Quantize quantize;
    PhonicMode phonic_mode = PhonicMode::Poly;
    AnimationFrames animation_frames;
  };

  struct Size2f {
    float width = 0.0f;
    float height = 0.0f;
  };

  // One cell of a block.
  struct BlockElement {
    // An element has no id, position, quantize or phonic mode of its own. The block holds these
    // once for all its elements, and an element is told apart by its place in the list.
    std::wstring name;
    std::wstring audio;
    AudioVolume audio_volume;
    AudioData::Range audio_range;
    MidiMessage midi;
  };

  struct Block {
    std::string id;
    std::wstring image;
    Rect2f position;
    Quantize quantize;
    PhonicMode phonic_mode = PhonicMode::Poly;
    bool vertical = true;  // the elements are stacked vertically
    // The block's own volume, separate from the one each element carries.
    AudioVolume audio_volume;
    std::wstring animation;  // path of the animation image
    Size2f animation_size;
    // The order matters: swapping two elements makes a block that compares unequal.
    std::vector<BlockElement> elements;
  };

  // A scene's setting of one of the song's shaders.
  struct ShaderConfig {
    // Off by default, unlike an entry of an effect chain, which starts switched on.
    bool on = false;
    // Four bytes whatever the shader, where an effect's list varies in length. The outer braces
    // are for std::array, the inner ones for the array inside it.
    std::array<std::uint8_t, 4> params{{127, 127, 127, 127}};
  };

  // One effect of an effect chain.
  struct VisualEffect {
    // The path of the shader resource; VisualEffect::to_record leaves it empty when the effect has
    // no resource.
    std::wstring shader;
    bool on = true;
    // The length may differ from what the shader declares: VisualEffect::set_shader appends a 0
    // for each missing value and keeps surplus ones.
    std::vector<std::uint8_t> params;  // one per parameter the shader declares
  };

  // A stored shader; also the whole content of a visual-effect file.
  struct Shader {
    std::wstring name;
    std::wstring conf;
    std::wstring vertex;
    std::wstring geometry;
    std::wstring fragment;
  };

  struct Scene {
    // The value that a cue's scene_ref names, so changing it means changing the cues that refer to
    // it as well.
    std::string id;
    std::wstring name;
    Loop loop;
    std::vector<Icon> icons;
    std::vector<Block> blocks;
    // A setting carries neither name nor path of its shader, so only its place in this list
    // identifies it.
    std::vector<ShaderConfig> shaders;
    std::vector<VisualEffect> visual_effects;
  };

  // A timeline cue.
  struct Q {
    // Timeline::load_record drops a cue whose scene is not in the model, so the scenes have to be
    // in the model before the cues are loaded.
    std::string scene_ref;  // id of the cue's scene
    // Starts at 0, while a new live cue starts at 1. The timeline's positions count 0 and below as
    // one pass, so 0 and 1 take the same time there but compare unequal here.
    std::int32_t repeat = 0;
    KeyEvent key_event;
    MidiEvent midi_event = 0;
  };

  std::vector<Scene> scenes;
  // In play order, as Timeline::to_record delivers them. Several cues may name the same scene.
  std::vector<Q> timeline;
  std::vector<Shader> shaders;
  std::vector<VisualEffect> visual_effects;
  AudioVolume master_track;
  AudioVolume loop_track;
};

// Has no data of its own and only gives the two records below a scope.
struct YorevaPlaylist {
  struct Song {
    std::wstring name;
    // The playlist refers to the song by path; the song's content is not part of the record.
    std::wstring filename;  // path of the song file
    KeyEvent key_event;
  };

  struct Playlist {
    std::vector<Song> playlist;
  };
};

// Field-by-field equality; volumes compare by volume and pan (their gains follow from them).
namespace detail {
// The return type is deduced, so the definition has to stand above the operators that call it.
inline auto volume_key(const AudioVolume& v) { return std::make_tuple(v.volume, v.pan); }
}  // namespace detail

// std::tie builds tuples of references, so no string is copied, and the comparison stops at the
// first difference. bpm is compared exactly, without a tolerance; a NaN makes a loop unequal even
// to itself.
inline bool operator==(const YorevaSoundSet::Loop& a, const YorevaSoundSet::Loop& b) {
  return std::tie(a.name, a.audio, a.beats, a.bars, a.bpm) == std::tie(b.name, b.audio, b.beats, b.bars, b.bpm) &&
         detail::volume_key(a.audio_volume) == detail::volume_key(b.audio_volume);
}
inline bool operator==(const YorevaSoundSet::FrameRange& a, const YorevaSoundSet::FrameRange& b) {
  return a.begin == b.begin && a.end == b.end;
}
inline bool operator==(const YorevaSoundSet::AnimationFrames& a, const YorevaSoundSet::AnimationFrames& b) {
  return a.up == b.up && a.idle == b.idle && a.action == b.action && a.down == b.down;
}
// Both lists must name the fields in the same order. Image and audio are both wide strings, so
// swapping them in one list would still compile and compare the wrong fields.
inline bool operator==(const YorevaSoundSet::Icon& a, const YorevaSoundSet::Icon& b) {
  return std::tie(a.id, a.name, a.image, a.position, a.audio, a.audio_range, a.midi, a.command, a.quantize,
                  a.phonic_mode, a.animation_frames) == std::tie(b.id, b.name, b.image, b.position, b.audio,
                                                                 b.audio_range, b.midi, b.command, b.quantize,
                                                                 b.phonic_mode, b.animation_frames) &&
         detail::volume_key(a.audio_volume) == detail::volume_key(b.audio_volume);
}
inline bool operator==(const YorevaSoundSet::Size2f& a, const YorevaSoundSet::Size2f& b) {
  return a.width == b.width && a.height == b.height;
}
inline bool operator==(const YorevaSoundSet::BlockElement& a, const YorevaSoundSet::BlockElement& b) {
  return std::tie(a.name, a.audio, a.audio_range, a.midi) == std::tie(b.name, b.audio, b.audio_range, b.midi) &&
         detail::volume_key(a.audio_volume) == detail::volume_key(b.audio_volume);
}
// The element lists are equal when they have the same length and each pair at the same index is
// equal by the operator above.
inline bool operator==(const YorevaSoundSet::Block& a, const YorevaSoundSet::Block& b) {
  return std::tie(a.id, a.image, a.position, a.quantize, a.phonic_mode, a.vertical, a.animation, a.animation_size,
                  a.elements) == std::tie(b.id, b.image, b.position, b.quantize, b.phonic_mode, b.vertical, b.animation,
                                          b.animation_size, b.elements) &&
         detail::volume_key(a.audio_volume) == detail::volume_key(b.audio_volume);
}
// The parameters count even when both settings are off.
inline bool operator==(const YorevaSoundSet::ShaderConfig& a, const YorevaSoundSet::ShaderConfig& b) {
  return a.on == b.on && a.params == b.params;
}
// The lengths count too: the values 5 and 5, 0 are unequal, although a shader with two parameters
// would pad the first to the second.
inline bool operator==(const YorevaSoundSet::VisualEffect& a, const YorevaSoundSet::VisualEffect& b) {
  return std::tie(a.shader, a.on, a.params) == std::tie(b.shader, b.on, b.params);
}
inline bool operator==(const YorevaSoundSet::Shader& a, const YorevaSoundSet::Shader& b) {
  return std::tie(a.name, a.conf, a.vertex, a.geometry, a.fragment) ==
         std::tie(b.name, b.conf, b.vertex, b.geometry, b.fragment);
}
// The comparisons inside std::vector and std::tuple find the record operators by
// argument-dependent lookup, so these operators must stay in the namespace of the records.
inline bool operator==(const YorevaSoundSet::Scene& a, const YorevaSoundSet::Scene& b) {
  return std::tie(a.id, a.name, a.loop, a.icons, a.blocks, a.shaders, a.visual_effects) ==
         std::tie(b.id, b.name, b.loop, b.icons, b.blocks, b.shaders, b.visual_effects);
}
// Compares the scene's id as text and does not look at the scene, so the same song with newly
// assigned ids is unequal.
inline bool operator==(const YorevaSoundSet::Q& a, const YorevaSoundSet::Q& b) {
  return std::tie(a.scene_ref, a.repeat, a.key_event, a.midi_event) ==
         std::tie(b.scene_ref, b.repeat, b.key_event, b.midi_event);
}
// The order of scenes, cues, shaders and effects counts. The two mixer volumes stand outside the
// tuples so that they go through volume_key like the volumes of the items.
inline bool operator==(const YorevaSoundSet& a, const YorevaSoundSet& b) {
  return std::tie(a.scenes, a.timeline, a.shaders, a.visual_effects) ==
             std::tie(b.scenes, b.timeline, b.shaders, b.visual_effects) &&
         detail::volume_key(a.master_track) == detail::volume_key(b.master_track) &&
         detail::volume_key(a.loop_track) == detail::volume_key(b.loop_track);
}
// Compares the path as written; two spellings of the same path are different songs.
inline bool operator==(const YorevaPlaylist::Song& a, const YorevaPlaylist::Song& b) {
  return std::tie(a.name, a.filename, a.key_event) == std::tie(b.name, b.filename, b.key_event);
}
inline bool operator==(const YorevaPlaylist::Playlist& a, const YorevaPlaylist::Playlist& b) {
  return a.playlist == b.playlist;
}

// Each record's operator!= negates its operator==, so the two cannot disagree and a new field
// needs adding in one place only.
inline bool operator!=(const YorevaSoundSet::Loop& a, const YorevaSoundSet::Loop& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::FrameRange& a, const YorevaSoundSet::FrameRange& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::AnimationFrames& a, const YorevaSoundSet::AnimationFrames& b) {
  return !(a == b);
}
inline bool operator!=(const YorevaSoundSet::Icon& a, const YorevaSoundSet::Icon& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::Size2f& a, const YorevaSoundSet::Size2f& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::BlockElement& a, const YorevaSoundSet::BlockElement& b) {
  return !(a == b);
}
inline bool operator!=(const YorevaSoundSet::Block& a, const YorevaSoundSet::Block& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::ShaderConfig& a, const YorevaSoundSet::ShaderConfig& b) {
  return !(a == b);
}
inline bool operator!=(const YorevaSoundSet::VisualEffect& a, const YorevaSoundSet::VisualEffect& b) {
  return !(a == b);
}
inline bool operator!=(const YorevaSoundSet::Shader& a, const YorevaSoundSet::Shader& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::Scene& a, const YorevaSoundSet::Scene& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet::Q& a, const YorevaSoundSet::Q& b) { return !(a == b); }
inline bool operator!=(const YorevaSoundSet& a, const YorevaSoundSet& b) { return !(a == b); }
inline bool operator!=(const YorevaPlaylist::Song& a, const YorevaPlaylist::Song& b) { return !(a == b); }
inline bool operator!=(const YorevaPlaylist::Playlist& a, const YorevaPlaylist::Playlist& b) { return !(a == b); }

}  // namespace yoreva::core::model
