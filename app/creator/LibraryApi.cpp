#include "app/creator/LibraryApi.h"

#include "common/logger/Logger.h"
#include "common/util/Digest.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"
#include "core/media/Image.h"

#include <boost/filesystem/fstream.hpp>

#include <cmath>
#include <limits>
#include <sstream>

namespace yoreva::app::api {

namespace {

// Reads a string key that, when present, must hold a string.
bool read_string(const picojson::object& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  if (!it->second.is<std::string>()) throw IndexFormatError(std::string("type mismatch: ") + key);
  out = it->second.get<std::string>();
  return true;
}

std::int64_t read_filesize(const picojson::value& value) {
  if (value.is<std::int64_t>()) return value.get<std::int64_t>();
  // A number written with a fraction or an exponent ("1e3"), and an integer beyond 64 bits, arrive
  // as a double; only whole numbers count as integers. One beyond 64 bits is beyond any size that
  // a pack may have, and keeps its sign.
  if (value.is<double>()) {
    const double number = value.get<double>();
    if (std::isfinite(number) && std::floor(number) == number) {
      constexpr double kBeyond = 9223372036854775808.0;  // 2^63
      if (number >= kBeyond) return std::numeric_limits<std::int64_t>::max();
      if (number < -kBeyond) return std::numeric_limits<std::int64_t>::min();
      return static_cast<std::int64_t>(number);
    }
  }
  throw IndexFormatError("type mismatch: filesize");
}

}  // namespace

std::vector<ResourceLibrary> ParseResourceLibraries(const picojson::array& index) {
  std::vector<ResourceLibrary> out;
  for (const picojson::value& element : index) {
    if (!element.is<picojson::object>()) continue;
    const picojson::object& object = element.get<picojson::object>();
    ResourceLibrary entry;
    read_string(object, "id", entry.id);
    std::string name;
    if (read_string(object, "name", name)) entry.name = from_utf8(name);
    read_string(object, "url", entry.url);
    const auto size = object.find("filesize");
    if (size != object.end()) entry.filesize = read_filesize(size->second);
    read_string(object, "sha1", entry.sha1);
    const auto banner = object.find("banner_url");
    if (banner != object.end() && banner->second.is<std::string>()) entry.banner_url = banner->second.get<std::string>();
    if (!entry.id.empty()) out.push_back(std::move(entry));
  }
  return out;
}

int GetResourceLibraries(std::shared_ptr<HttpClient> client, const std::string& url,
                         std::vector<ResourceLibrary>& libraries) {
  if (!client) return 0;
  std::string body;
  const LimitedGet got = get_at_most(*client, url, HttpHeaders(), body, kMaxIndexBytes);
  if (got.too_large) LOG(log::Error, "[api] The pack index is larger than %d bytes", kMaxIndexBytes);
  if (got.status != 200) return got.status;
  picojson::value root;
  std::string error;
  try {
    error = picojson::parse(root, body);
  } catch (const std::overflow_error& e) {
    // A number beyond the range of a double ("1e999") is no JSON we can read.
    error = std::string("number out of range: ") + e.what();
  }
  if (!error.empty()) {
    LOG(log::Error, "[api] json error: %s", error);
    return 0;
  }
  if (!root.is<picojson::array>()) return 0;
  libraries = ParseResourceLibraries(root.get<picojson::array>());
  return 200;
}

int GetResourceImage(std::shared_ptr<HttpClient> client, const std::string& url, cv::Mat4b& image) {
  if (!client) return 0;
  std::stringstream body(std::ios::in | std::ios::out | std::ios::binary);
  const LimitedGet got = get_at_most(*client, url, HttpHeaders(), body, kMaxBannerBytes);
  if (got.too_large) LOG(log::Error, "[api] The banner %s is larger than %d bytes", url, kMaxBannerBytes);
  if (got.status != 200) return got.status;
  body.seekg(0);
  cv::Mat4b decoded;
  if (!core::LoadPNGFromStream(decoded, body, core::LoadImageMode::BGRA)) return 0;
  image = decoded;
  return 200;
}

int DownloadResourceLibrary(std::shared_ptr<HttpClient> client, const ResourceLibrary& library,
                            const std::wstring& file, std::function<bool(int, int)> progress) {
  if (!client) return 0;
  if (library.filesize < 0 || library.filesize > kMaxPackBytes) {
    LOG(log::Error, "[api] The pack %s has a size its index cannot mean: %d", library.id, library.filesize);
    return 0;
  }
  int status = 0;
  // No server fills the disk before the digest is checked: a pack stops at the index's size, and
  // at the size of any pack where the index gives none.
  const std::int32_t max_bytes = library.filesize > 0 ? static_cast<std::int32_t>(library.filesize) : kMaxPackBytes;
  {
    boost::filesystem::ofstream out(core::fs_path(file), std::ios::binary | std::ios::trunc);
    if (!out) return 0;
    const LimitedGet got = get_at_most(*client, library.url, HttpHeaders(), out, max_bytes, progress);
    status = got.status;
    if (got.too_large) LOG(log::Error, "[api] The pack %s is larger than %d bytes", library.id, max_bytes);
    out.close();
    // A file that could not be written whole is no download.
    if (status == 200 && out.fail()) return 0;
  }
  if (status != 200) return status;
  boost::filesystem::ifstream in(core::fs_path(file), std::ios::binary);
  if (!in) return 0;
  const std::optional<Sha1Digest> digest = try_sha1_of_stream(in);
  if (!digest) return 0;
  return to_utf8(sha1_to_hex(*digest)) == library.sha1 ? 200 : 1;
}

}  // namespace yoreva::app::api
