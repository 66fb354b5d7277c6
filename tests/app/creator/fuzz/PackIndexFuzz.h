#pragma once
// One input of the pack-index fuzzer: the bytes served as an index through a client that answers
// 200 with them. Reading must end with a status of 200 or 0 or with the format error, and every
// entry read has an id.
#include "app/creator/LibraryApi.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace yoreva::app::fuzz {

class BytesClient final : public HttpClient {
 public:
  explicit BytesClient(std::string bytes) : bytes_(std::move(bytes)) {}
  ~BytesClient() = default;
  int get(const std::string&, const HttpHeaders&, std::ostream& body, std::function<bool(int, int)>) override {
    body << bytes_;
    return 200;
  }
  int get(const std::string&, const HttpHeaders&, std::string& body) override {
    body = bytes_;
    return 200;
  }
  int post(const std::string&, const HttpHeaders&, const std::string&, std::string&) override { return 0; }
  void cancel() override {}

 private:
  std::string bytes_;
};

inline void pack_index_one_input(const std::uint8_t* data, std::size_t size) {
  auto client = std::make_shared<BytesClient>(std::string(reinterpret_cast<const char*>(data), size));
  std::vector<api::ResourceLibrary> entries;
  int status = -1;
  try {
    status = api::GetResourceLibraries(client, "http://fuzz.invalid/libraries/24/yip.json", entries);
  } catch (const api::IndexFormatError&) {
    return;
  }
  if (status != 200 && status != 0) std::abort();
  if (status == 0 && !entries.empty()) std::abort();
  for (const auto& entry : entries) {
    if (entry.id.empty()) std::abort();
  }
}

}  // namespace yoreva::app::fuzz
