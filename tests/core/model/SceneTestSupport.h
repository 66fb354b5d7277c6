#pragma once
// Small fixtures for the block, loop and scene tests: a container held in memory, sound files
// made on the spot and a model that knows an output rate.
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/audio/AudioInfo.h"
#include "core/io/Resource.h"
#include "core/model/Model.h"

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

}  // namespace yoreva::core::fixtures
