#pragma once
// Small fixtures for the block, loop and scene tests: a container held in memory, sound files
// made on the spot and a model that knows an output rate.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "common/util/LockHolds.h"
#include "core/audio/AudioInfo.h"
#include "core/function/ItemValues.h"
#include "core/graphics/gl/IGraphicsContext.h"
#include "core/io/Resource.h"
#include "core/media/AudioData.h"
#include "core/media/SoundResource.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/module/DiffModule.h"

namespace yoreva::core::fixtures {

// A container whose entries are byte strings in memory.
class MemoryResource : public Resource {
 public:
  ResourceEntry location() const override { return ResourceEntry(); }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override {
    const auto found = files.find(path);
    if (found == files.end()) return nullptr;
    return std::make_unique<std::istringstream>(found->second);
  }

  std::map<std::wstring, std::string> files;
};

// An item's MIDI: a note of `ticks` (24 a beat) at velocity 100, or a control change to 64, on the
// first channel.
inline MidiMessage midi_note(std::uint8_t key, std::int32_t ticks) {
  MidiMessage note;
  note.kind = MidiMessage::NoteOn;
  note.number = key;
  note.value = 100;
  note.duration = ticks;
  return note;
}
inline MidiMessage midi_control(std::uint8_t controller) {
  MidiMessage control;
  control.kind = MidiMessage::ControlChange;
  control.number = controller;
  control.value = 64;
  return control;
}

inline std::string le32(std::uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
inline std::string le16(std::uint16_t v) { return {char(v), char(v >> 8)}; }

inline std::string riff_chunk(const std::string& id, const std::string& data) {
  return id + le32(std::uint32_t(data.size())) + data + (data.size() % 2 ? std::string(1, '\0') : std::string());
}

// The loop information chunk of a sound file: beats, meter and tempo.
inline std::string loop_info_chunk(std::uint32_t beats, std::uint16_t numerator, std::uint16_t denominator,
                                   float tempo) {
  std::uint32_t tempo_bits;
  std::memcpy(&tempo_bits, &tempo, 4);
  return riff_chunk("acid", le32(0) + le16(60) + le16(0x8000) + le32(0) + le32(beats) + le16(denominator) +
                                le16(numerator) + le32(tempo_bits));
}

// A mono 16-bit WAV file of `frames` frames of a quiet ramp, with `extra` chunks before the data.
inline std::string wav_file(std::uint32_t rate, std::uint32_t frames, const std::string& extra = "") {
  std::string data;
  data.reserve(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) data += le16(std::uint16_t(i % 1000));
  const std::string fmt = le16(1) + le16(1) + le32(rate) + le32(rate * 2) + le16(2) + le16(16);
  const std::string body = "WAVE" + riff_chunk("fmt ", fmt) + extra + riff_chunk("data", data);
  return "RIFF" + le32(std::uint32_t(body.size())) + body;
}

// A model without an engine that has been told an output rate (0: none).
inline std::shared_ptr<Model> model_with_rate(std::int32_t rate) {
  std::shared_ptr<Model> model = Model::create(nullptr);
  if (rate != 0) model->on_audio_format(AudioInfo(0, 2, 0, rate));
  model->modified = false;
  return model;
}

// A decoded picture of `frames` frames of width x height pixels, each with its own texture and
// `delay` microseconds; the alpha channel is `alpha` everywhere.
inline std::shared_ptr<ImageResource> picture(int width, int height, int frames = 1, std::uint8_t alpha = 255,
                                              std::int64_t delay = 1000) {
  auto image = ImageResource::make(ResourceEntry(nullptr, L"files/picture.png"));
  image->width = width;
  image->height = height;
  for (int i = 0; i < frames; ++i) {
    ImageResource::Frame frame;
    frame.delay = delay;
    frame.image = std::make_shared<ImageResource::CompactImage>();
    frame.image->image = cv::Mat4b(height, width, cv::Vec4b(10, 20, 30, alpha));
    frame.texture = std::make_shared<ITexture>();
    image->frames.push_back(frame);
  }
  return image;
}

// A sound of `frames` frames of 1.0 in one channel.
inline std::shared_ptr<SoundResource> constant_sound(std::int32_t rate, std::uint32_t frames) {
  auto sound = make_sound_resource(ResourceEntry(nullptr, L"files/sound.wav"));
  sound->audio = AudioData::allocate(std::uint32_t(rate), 1, frames);
  for (std::uint32_t i = 0; i < frames; ++i) sound->audio.samples[i] = 1.0f;
  return sound;
}

// A difference module of a 640 x 480 camera picture without any movement.
class Motion {
 public:
  Motion() { diff.reset(cv::Mat1b(480, 640, std::uint8_t(0)), 0); }

  // The difference under the rectangle (camera pixels, y from the top) becomes `value`, on the
  // rows that hit_level pairs with it.
  void paint(const cv::Rect& rect, std::uint8_t value) {
    cv::Mat out = diff.output();
    const int rows = out.rows;
    cv::Rect flipped(rect.x, rows - rect.height - rect.y - 1, rect.width, rect.height);
    flipped &= cv::Rect(0, 0, out.cols, rows);
    out(flipped).setTo(value);
  }
  void clear() {
    cv::Mat out = diff.output();
    out.setTo(0);
  }

  DiffModule diff;
};

// Records what items draw. Each call notes its drawing as the stage's context does (LockHolds.h).
class RecordingContext : public IGraphicsContext {
 public:
  struct Call {
    std::string what;  // "texture", "edge", "rect", "points", "fill"
    Matrix3 matrix;
    Color color;
    float width = 0;
    int edge = -1;
    const ITexture* texture = nullptr;
    float alpha = 0;
  };

  cv::Size size() const override { return window; }
  void draw_texture(ITexture* texture, const Matrix3& matrix, const Matrix3&, float alpha) const override {
    note({"texture", matrix, Color(), 0, -1, texture, alpha});
  }
  void draw_gray_texture(ITexture* texture, const Matrix3& matrix, const Matrix3&, float alpha) const override {
    note({"gray", matrix, Color(), 0, -1, texture, alpha});
  }
  void draw_edge(const Matrix3& matrix, const Color& color, float width, int edge) const override {
    note({"edge", matrix, color, width, edge, nullptr, 0});
  }
  void draw_rect(const Matrix3& matrix, const Color& color, float width) const override {
    note({"rect", matrix, color, width, -1, nullptr, 0});
  }
  void draw_rect_points(const Matrix3& matrix, const Color& color, float, float width) const override {
    note({"points", matrix, color, width, -1, nullptr, 0});
  }
  void fill_rect(const Matrix3& matrix, const Color& color) const override {
    note({"fill", matrix, color, 0, -1, nullptr, 0});
  }
  void draw_background(bool mirror) const override {
    note({mirror ? "background mirrored" : "background", Matrix3(), Color(), 0, -1, nullptr, 0});
  }
  void draw_grab(std::shared_ptr<GrabAction> grab) const override {
    note({"grab", Matrix3(), Color(), 0, -1, nullptr, 0});
    grabs.push_back(std::move(grab));
  }
  void draw_hand(const Matrix3& matrix, const Hand&) const override {
    note({"hand", matrix, Color(), 0, -1, nullptr, 0});
  }
  ITexture* texture(unsigned index) const override {
    const auto found = textures.find(index);
    return found == textures.end() ? nullptr : found->second;
  }

  // The built-in textures the context offers by index (none unless a test gives them).
  std::map<unsigned, ITexture*> textures;
  // The drawable's size.
  cv::Size window{1920, 1080};
  mutable std::vector<Call> calls;
  mutable std::vector<std::shared_ptr<GrabAction>> grabs;

 private:
  void note(Call call) const {
    lock_holds::note_work("drawing");
    calls.push_back(std::move(call));
  }
};

}  // namespace yoreva::core::fixtures
