#pragma once
// A library server for tests on the loopback address (plain HTTP): responses by path, 404 for
// any other path; the paths asked for are kept.
#include "tests/platform/wininet/LoopbackServer.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::testing {

class LibraryServer {
 public:
  explicit LibraryServer(int max_requests = 60, std::chrono::seconds time_limit = std::chrono::seconds(60))
      : server_([this](const HttpExchange& request) { return answer(request.target); }, max_requests, time_limit) {}
  void set(const std::string& path, const std::string& response) {
    std::lock_guard<std::mutex> held(lock_);
    responses_[path] = response;
  }
  std::string url(const std::string& path) const { return server_.url(path); }
  std::vector<std::string> asked() const {
    std::vector<std::string> paths;
    for (const auto& request : server_.requests()) paths.push_back(request.target);
    return paths;
  }

 private:
  std::string answer(const std::string& path) {
    std::lock_guard<std::mutex> held(lock_);
    const auto it = responses_.find(path);
    return it == responses_.end() ? http_response(404, "") : it->second;
  }
  std::mutex lock_;
  std::map<std::string, std::string> responses_;
  LoopbackServer server_;
};

}  // namespace yoreva::testing
