#pragma once
// Songs on disk for the loading, saving and setlist tests: a folder with a song document and its
// media (small PNG pictures, WAV sounds, effect folders), an engine to load them with, and
// containers that fail in chosen ways.
#include <boost/filesystem.hpp>

#include <atomic>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>

#include "common/util/Digest.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceZip.h"
#include "core/model/Model.h"
#include "core/model/yss/YorevaSoundSet.h"
#include "core/model/yss/yss.h"
#include "tests/core/media/PngFixtures.h"
#include "tests/core/model/SceneTestSupport.h"
#include "tests/support/TempDir.h"

namespace yoreva::core::fixtures {

using SongRecord = model::YorevaSoundSet;

inline std::wstring wide(const boost::filesystem::path& path) { return path.wstring(); }

// A small opaque picture whose colours depend on `seed`, so different seeds give different files.
inline std::string png_file(int seed, int width = 8, int height = 6) {
  return yoreva::testing::encode_png(yoreva::testing::rgba_picture(width, height, [seed](int x, int y) {
    return cv::Vec4b(std::uint8_t(x * 20 + seed), std::uint8_t(y * 30 + seed * 7), std::uint8_t(seed * 13), 255);
  }));
}

// A short mono sound whose length depends on `seed`.
inline std::string sound_file(int seed) { return wav_file(44100, 100 + std::uint32_t(seed) * 10); }

// "files/" + the SHA-1 of `bytes`: the name under which a saved song stores them.
inline std::wstring stored_name(const std::string& bytes) {
  Sha1Digest digest;
  sha1_of_buffer(digest, bytes.data(), bytes.size());
  return L"files/" + sha1_to_hex(digest);
}

// A song kept as a folder: its files are written on the spot, the document by `write`.
class SongFolder {
 public:
  SongFolder() : container(std::make_shared<ResourceDir>(wide(dir.path()))) {}

  void put(const std::string& path, const std::string& bytes) const {
    const boost::filesystem::path file = dir / path;
    boost::filesystem::create_directories(file.parent_path());
    yoreva::testing::write_file(file, bytes);
  }
  // An effect stored as a folder, with its document and banner.
  void put_effect(const std::string& folder, const model::YorevaSoundSet::Shader& shader,
                  const std::string& banner) const {
    boost::filesystem::create_directories(dir / folder);
    auto effect = std::make_shared<ResourceDir>(wide(dir / folder));
    model::yss::save_shader(effect, shader);
    put(folder + "/_banner.png", banner);
  }
  void write(const SongRecord& record) const { model::yss::save(container, record); }

  yoreva::testing::TempDir dir;
  std::shared_ptr<ResourceDir> container;
};

inline model::YorevaSoundSet::Icon icon_record(const std::string& id, const std::wstring& image,
                                               const std::wstring& audio = L"") {
  model::YorevaSoundSet::Icon icon;
  icon.id = id;
  icon.name = L"icon " + std::wstring(id.begin(), id.end());
  icon.image = image;
  icon.position = Rect2f{100.0f, 100.0f, 200.0f, 150.0f};
  icon.audio = audio;
  return icon;
}

inline model::YorevaSoundSet::Scene scene_record(const std::string& id) {
  model::YorevaSoundSet::Scene scene;
  scene.id = id;
  scene.name = L"scene " + std::wstring(id.begin(), id.end());
  scene.loop.beats = 4;
  scene.loop.bars = 4;
  scene.loop.bpm = 120.0f;
  return scene;
}

// An engine of its own settings; the engine thread runs only once started.
struct Engine {
  Engine() : core(Core::create(config)) {}
  ~Engine() { core->stop(); }
  Config config;
  std::shared_ptr<Core> core;
};

// A stream that fails after `good` bytes, as a disk that cannot read on.
class FailingBuffer : public std::streambuf {
 public:
  FailingBuffer(std::string bytes, std::size_t good) : bytes_(std::move(bytes)), good_(good) {}

 protected:
  int_type underflow() override {
    if (at_ >= bytes_.size()) return traits_type::eof();
    if (at_ >= good_) throw std::ios_base::failure("read error");
    char* start = &bytes_[at_];
    const std::size_t size = std::min<std::size_t>(bytes_.size(), good_) - at_;
    setg(start, start, start + size);
    at_ += size;
    return traits_type::to_int_type(*start);
  }

 private:
  std::string bytes_;
  std::size_t good_;
  std::size_t at_ = 0;
};

class FailingStream : public std::istream {
 public:
  FailingStream(std::string bytes, std::size_t good) : std::istream(nullptr), buffer_(std::move(bytes), good) {
    rdbuf(&buffer_);
  }

 private:
  FailingBuffer buffer_;
};

// A folder container whose entry `broken` cannot be read past its first bytes the next
// `failures` times it is opened, as a disk with a passing fault.
class BrokenReadFolder : public ResourceDir {
 public:
  BrokenReadFolder(const std::wstring& folder, std::wstring broken) : ResourceDir(folder), broken_(std::move(broken)) {}
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override {
    auto stream = ResourceDir::get_input_stream(path);
    if (path != broken_ || !stream || failures <= 0) return stream;
    --failures;
    std::ostringstream bytes;
    bytes << stream->rdbuf();
    return std::make_unique<FailingStream>(bytes.str(), 16);
  }

  mutable std::atomic<int> failures{0};

 private:
  std::wstring broken_;
};

}  // namespace yoreva::core::fixtures
