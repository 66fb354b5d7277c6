// libFuzzer target of the song-set readers: every input is read as "contents.xml" and as each
// JSON document kind, and whatever was read is written back.
//
//   cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
//         -DYOREVA_SANITIZE=address -DYOREVA_FUZZ=ON
//   cmake --build build-fuzz --target fuzz_yss_readers
//   build-fuzz/fuzz_yss_readers -max_total_time=600 corpus tests/core/model/yss/fuzz/seeds
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "core/io/Resource.h"
#include "core/model/yss/yss.h"

namespace {

using namespace yoreva::core;
using namespace yoreva::core::model;

// A container held in memory.
class MemoryResource : public Resource {
 public:
  ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override {
    auto it = entries.find(path);
    if (it == entries.end()) return nullptr;
    return std::make_unique<std::istringstream>(it->second);
  }
  bool add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) override {
    std::ostringstream bytes;
    bytes << stream->rdbuf();
    entries[path] = bytes.str();
    return true;
  }
  std::map<std::wstring, std::string> entries;
};

template <class Record, class Load, class Save>
void read_and_write(const std::string& bytes, const wchar_t* entry, Load load, Save save) {
  auto in = std::make_shared<MemoryResource>();
  in->entries[entry] = bytes;
  Record record;
  if (load(in, record) != 0) return;
  auto out = std::make_shared<MemoryResource>();
  save(out, record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  read_and_write<YorevaSoundSet>(bytes, L"contents.xml", yss::load, yss::save);
  read_and_write<YorevaSoundSet>(bytes, L"contents.json", yss::load, yss::save);
  read_and_write<YorevaSoundSet::Icon>(bytes, L"icon.json", yss::load_icon, yss::save_icon);
  read_and_write<YorevaSoundSet::Block>(bytes, L"block.json", yss::load_block, yss::save_block);
  read_and_write<YorevaSoundSet::Shader>(bytes, L"shader.json", yss::load_shader, yss::save_shader);
  read_and_write<YorevaPlaylist::Playlist>(bytes, L"playlist.json", yss::load_playlist, yss::save_playlist);
  return 0;
}
