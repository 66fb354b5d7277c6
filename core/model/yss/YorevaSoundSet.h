#pragma once
// The stored form of a song: plain value records, a snapshot of scenes, items, cues, shaders
// and mixer volumes with no signals, locks or shared objects. Item, block and effect files hold
// single records of the same kinds.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/ItemValues.h"
#include "core/model/KeyEvent.h"

namespace yoreva::core::model {

struct YorevaSoundSet {
  // A scene's loop track; beats, bars and bpm are the loop's settings.
  struct Loop {
    std::wstring name;
    std::wstring audio;  // path of the loop's sound
    AudioVolume audio_volume;
    std::int32_t beats = 0;
    std::int32_t bars = 0;
    float bpm = 0.0f;
  };

  // First and last frame of one animation state; -1 for none.
  struct FrameRange {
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
    std::string id;
    std::wstring name;
    std::wstring image;  // path of the icon's image
    Rect2f position;
    std::wstring audio;  // path of the icon's sound
    AudioVolume audio_volume;
    AudioRange audio_range;
    MidiMessage midi;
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
    std::wstring name;
    std::wstring audio;
    AudioVolume audio_volume;
    AudioRange audio_range;
    MidiMessage midi;
  };

  struct Block {
    std::string id;
    std::wstring image;
    Rect2f position;
    Quantize quantize;
    PhonicMode phonic_mode = PhonicMode::Poly;
    bool vertical = true;  // the elements are stacked vertically
    AudioVolume audio_volume;
    std::wstring animation;  // path of the animation image
    Size2f animation_size;
    std::vector<BlockElement> elements;
  };

  // A scene's setting of one of the song's shaders.
  struct ShaderConfig {
    bool on = false;
    std::array<std::uint8_t, 4> params{{127, 127, 127, 127}};
  };

  // One effect of an effect chain.
  struct VisualEffect {
    std::wstring shader;
    bool on = true;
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
    std::string id;
    std::wstring name;
    Loop loop;
    std::vector<Icon> icons;
    std::vector<Block> blocks;
    std::vector<ShaderConfig> shaders;
    std::vector<VisualEffect> visual_effects;
  };

  // A timeline cue.
  struct Q {
    std::string scene_ref;  // id of the cue's scene
    std::int32_t repeat = 0;
    KeyEvent key_event;
    MidiEvent midi_event = 0;
  };

  std::vector<Scene> scenes;
  std::vector<Q> timeline;
  std::vector<Shader> shaders;
  std::vector<VisualEffect> visual_effects;
  AudioVolume master_track;
  AudioVolume loop_track;
};

struct YorevaPlaylist {
  struct Song {
    std::wstring name;
    std::wstring filename;  // path of the song file
    KeyEvent key_event;
  };

  struct Playlist {
    std::vector<Song> playlist;
  };
};

}  // namespace yoreva::core::model
