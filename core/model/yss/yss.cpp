#include "core/model/yss/yss.h"

#include <picojson.h>
#include <rapidxml/rapidxml.hpp>

#include <exception>
#include <istream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/Resource.h"
#include "core/model/yss/YorevaSoundSetJson.h"
#include "core/model/yss/yss_xml.h"

namespace yoreva::core::model::yss {
namespace {

constexpr const wchar_t* kSongXml = L"contents.xml";
constexpr const wchar_t* kSongJson = L"contents.json";
constexpr const char* kUnknownVersion = "[yss] unknown yss version";

// Deeper nesting than any song has; keeps the recursive XML parser far from the stack's end.
constexpr std::size_t kMaxXmlDepth = 256;

// The stream's bytes in blocks of 4096, followed by one zero byte; false when the stream failed
// before its end.
bool read_all(std::istream& stream, std::vector<char>& buffer) {
  char block[4096];
  while (stream.read(block, sizeof block) || stream.gcount() > 0)
    buffer.insert(buffer.end(), block, block + stream.gcount());
  buffer.push_back('\0');
  return stream.eof() && !stream.bad();
}

// Parses one JSON value from the stream; the parser's error text (or the error it raised)
// on failure, empty on success.
std::string parse_json(std::istream& stream, picojson::value& value) {
  try {
    std::string error = picojson::parse(value, stream);
    return error;
  } catch (const std::exception& e) {
    // The parser cannot hold numbers beyond the range of a double and raises for them.
    return std::string("number out of range ") + e.what();
  }
}

// Reads the record under `key` of the document in `stream` (the document itself for no key).
template <class Record>
int read_document(std::unique_ptr<std::istream> stream, const char* key, const char* log_text, Record& record) {
  picojson::value value;
  const std::string error = parse_json(*stream, value);
  stream.reset();
  if (!error.empty()) {
    LOG(log::Error, log_text, error);
    return 1;
  }
  if (!value.is<picojson::object>()) return 1;
  const picojson::object* object = &value.get<picojson::object>();
  if (key) {
    auto it = object->find(key);
    if (it == object->end() || !it->second.is<picojson::object>()) return 1;
    object = &it->second.get<picojson::object>();
  }
  record = from_json<Record>(*object);
  return 0;
}

template <class Record>
int load_document(const std::shared_ptr<const Resource>& container, const wchar_t* entry, const char* key,
                  const char* log_text, Record& record) {
  if (!container) return 1;
  auto stream = container->get_input_stream(entry);
  if (!stream) return 1;
  return read_document(std::move(stream), key, log_text, record);
}

// The text of the record's document (wrapped under `key` unless it is empty); nothing when a
// value cannot be written (logged with `entry`).
template <class Record>
std::optional<std::string> document_text(const wchar_t* entry, const char* key, const Record& record) {
  try {
    picojson::object object = to_json(record);
    picojson::value document;
    if (key) {
      picojson::object wrapper;
      wrapper[key] = picojson::value(std::move(object));
      document = picojson::value(std::move(wrapper));
    } else {
      document = picojson::value(std::move(object));
    }
    return document.serialize(true);
  } catch (const std::exception& e) {
    // A value that JSON cannot hold (a number that is not finite).
    LOG(log::Error, "[yss] cannot write %s: %s", to_utf8(entry), e.what());
    return std::nullopt;
  }
}

// Writes the record's document (wrapped under `key` unless it is empty) as the entry.
template <class Record>
int save_document(const std::shared_ptr<Resource>& container, const wchar_t* entry, const char* key,
                  const Record& record) {
  if (!container) return 1;
  std::optional<std::string> text = document_text(entry, key, record);
  if (!text) return 1;
  if (!container->add_entry(entry, std::make_unique<std::istringstream>(std::move(*text)))) {
    LOG(log::Error, "[yss] cannot store %s", to_utf8(entry));
    return 1;
  }
  return 0;
}

int load_song_xml(std::istream& stream, YorevaSoundSet& record) {
  std::vector<char> buffer;
  if (!read_all(stream, buffer)) {
    LOG(log::Error, "[yss] cannot read %s", to_utf8(kSongXml));
    return 1;
  }
  rapidxml::xml_document<char> document;
  try {
    if (xml_nesting_depth(buffer.data()) > kMaxXmlDepth) throw std::runtime_error("elements nested too deeply");
    document.parse<0>(buffer.data());
  } catch (const std::exception& e) {
    LOG(log::Error, "xml parse error %s\n", e.what());
    return 1;
  }
  if (!check_version(document)) {
    LOG(log::Error, kUnknownVersion);
    return 2;
  }
  return load_xml(document, record);
}

}  // namespace

int load(const std::shared_ptr<const Resource>& container, YorevaSoundSet& record) {
  if (!container) return 1;
  if (auto xml = container->get_input_stream(kSongXml)) return load_song_xml(*xml, record);
  auto json = container->get_input_stream(kSongJson);
  if (!json) {
    LOG(log::Error, kUnknownVersion);
    return 2;
  }
  return read_document(std::move(json), "yoreva_sound_set", "[yss] load_yss error: %s", record);
}

int save(const std::shared_ptr<Resource>& container, const YorevaSoundSet& record) {
  return save_document(container, kSongJson, "yoreva_sound_set", record);
}

std::string song_document(const YorevaSoundSet& record) {
  return document_text(kSongJson, "yoreva_sound_set", record).value_or(std::string());
}

int load_icon(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Icon& record) {
  return load_document(container, L"icon.json", "icon", "[yss] load_icon error: %s", record);
}

int save_icon(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Icon& record) {
  return save_document(container, L"icon.json", "icon", record);
}

int load_block(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Block& record) {
  return load_document(container, L"block.json", "block", "[yss] load_block error: %s", record);
}

int save_block(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Block& record) {
  return save_document(container, L"block.json", "block", record);
}

int load_shader(const std::shared_ptr<const Resource>& container, YorevaSoundSet::Shader& record) {
  return load_document(container, L"shader.json", "shader", "[yss] load_shader error: %s", record);
}

int save_shader(const std::shared_ptr<Resource>& container, const YorevaSoundSet::Shader& record) {
  return save_document(container, L"shader.json", "shader", record);
}

int load_playlist(const std::shared_ptr<const Resource>& container, YorevaPlaylist::Playlist& record) {
  return load_document(container, L"playlist.json", nullptr, "[yss] load_playlist error: %s", record);
}

int save_playlist(const std::shared_ptr<Resource>& container, const YorevaPlaylist::Playlist& record) {
  return save_document(container, L"playlist.json", nullptr, record);
}

}  // namespace yoreva::core::model::yss
