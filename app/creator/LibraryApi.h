#pragma once
// The client of the library server: its pack indexes, the packs' banners and the packs
// themselves, verified against the index's SHA-1. The functions keep no state; each call works
// on its own client, buffers and file, so the download window calls them from its worker threads.
//
// Every function returns the HTTP status as received (200 on success), 0 when there is no client
// or the transfer or its decoding failed, and DownloadResourceLibrary 1 for a pack whose digest
// differs from the index's.
#include "common/util/HttpClient.h"

#include <opencv2/core.hpp>
#include <picojson.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace yoreva::app::api {

// An index lists each pack with a name, two addresses and a digest, some 300 bytes: 4 MiB holds
// over ten thousand packs, where the server offers a few dozen.
inline constexpr int kMaxIndexBytes = 4 * 1024 * 1024;
// A banner is drawn 200 by 50 units: even at four times that and stored without compression, a
// PNG of it takes 640 KB.
inline constexpr int kMaxBannerBytes = 1024 * 1024;
// A pack is a palette of pictures or sounds that the creator shows and plays; 1 GiB is beyond any
// such palette.
inline constexpr std::int32_t kMaxPackBytes = 1024 * 1024 * 1024;

// One pack of an index. Missing keys leave their field empty (strings) or 0.
struct ResourceLibrary {
  std::string id;
  std::wstring name;
  std::string url;
  std::int64_t filesize = 0;  // the index's integer; one beyond 64 bits as the nearest of 64 bits
  std::string sha1;           // compared byte for byte with the digest's lowercase text
  std::string banner_url;
};

// An index entry whose "id", "name", "url" or "sha1" is not a string, or whose "filesize" is
// not an integer; it ends the whole parse.
struct IndexFormatError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The pack objects of an index array, in order; other elements and objects without an "id" are
// left out. Throws IndexFormatError.
std::vector<ResourceLibrary> ParseResourceLibraries(const picojson::array& index);

// 200 with `libraries` replaced by the index's entries; 0 when the body is larger than
// kMaxIndexBytes, not JSON (both logged) or not an array; any other status as received,
// `libraries` unchanged. Throws IndexFormatError.
int GetResourceLibraries(std::shared_ptr<HttpClient> client, const std::string& url,
                         std::vector<ResourceLibrary>& libraries);

// 200 with `image` (blue, green, red, alpha) set when the body is a PNG of at most
// kMaxBannerBytes; `image` is written only then.
int GetResourceImage(std::shared_ptr<HttpClient> client, const std::string& url, cv::Mat4b& image);

// Streams the pack at `library.url` into `file` (replacing it), calling `progress` with (bytes so
// far, total) after every block; false from it cancels (0), and so does a pack that announces or
// brings more than `library.filesize` (kMaxPackBytes where the index gives no size). A size the
// index cannot mean (negative, or above kMaxPackBytes) refuses the pack before anything is asked
// or written (0). 200 when the received file's SHA-1 equals `library.sha1`, 1 when it differs.
// A file that was written is left in place in every case.
int DownloadResourceLibrary(std::shared_ptr<HttpClient> client, const ResourceLibrary& library,
                            const std::wstring& file, std::function<bool(int, int)> progress);

}  // namespace yoreva::app::api
