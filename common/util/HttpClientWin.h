#pragma once
// The HTTP client over the platform's Internet calls (platform/wininet).
#include "common/util/HttpClient.h"
#include "platform/wininet/WinInet.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace yoreva {

// The user agent of every request.
std::wstring http_user_agent();

class WinHttpClient final : public HttpClient {
 public:
  // Opens the session; when that fails, every later call fails.
  WinHttpClient();
  ~WinHttpClient();
  WinHttpClient(const WinHttpClient&) = delete;
  WinHttpClient& operator=(const WinHttpClient&) = delete;

  int get(const std::string& url, const HttpHeaders& headers, std::ostream& body,
          std::function<bool(int, int)> progress) override;
  int get(const std::string& url, const HttpHeaders& headers, std::string& body) override;
  int post(const std::string& url, const HttpHeaders& headers, const std::string& request,
           std::string& response) override;
  void cancel() override;

 private:
  // Parses the URL and connects to its host, after releasing the previous call's handles.
  bool open(const std::string& url);
  // Opens, sends and reads the status of a request; false (logged) on a failure.
  bool exchange(const char* verb, const std::string& url, const HttpHeaders& headers, const std::string& body,
                platform::wininet::DWORD& status);
  // Closes the request and connection of the previous call.
  void release();

  platform::wininet::HINTERNET session = nullptr;
  platform::wininet::HINTERNET connection = nullptr;
  // Held while `request` is set, closed or cancelled and while `cancelled` is read or set:
  // cancel() comes from another thread.
  std::mutex cancel_lock;
  platform::wininet::HINTERNET request = nullptr;
  bool cancelled = false;
  std::string host;
  std::string path;
  std::uint16_t port = 0;
  bool secure = false;
};

}  // namespace yoreva
