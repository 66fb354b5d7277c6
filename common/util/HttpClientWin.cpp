/*
 * Carries out blocking HTTP calls through WinINet. Every get and post goes through exchange, which
 * has open drop the previous handles, parse the URL and connect, then sends the request and reads
 * the status. The body follows in blocks until a read brings zero bytes. The handles of a call
 * stay open after it returns, until the next call or the destructor releases them. A cancel from
 * another thread touches only the request handle and the cancelled flag, both under cancel_lock.
 */
#include "common/util/HttpClientWin.h"

#include "common/logger/Logger.h"
#include "common/util/StringUtil.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

namespace yoreva {

namespace wininet = platform::wininet;

std::function<std::shared_ptr<HttpClient>()> http_client_factory = &create_http_client;

std::shared_ptr<HttpClient> create_http_client() { return std::make_shared<WinHttpClient>(); }

namespace {

constexpr wininet::DWORD kBlockSize = 4096;
// A host or path that does not fit its buffer makes InternetCrackUrlA fail, so these sizes also
// limit the URLs that open accepts.
constexpr std::size_t kHostBufferSize = 256;
constexpr std::size_t kPathBufferSize = 2048;

// Fetch from the origin server and keep nothing in a cache; https also asks for secure transport.
constexpr wininet::DWORD kRequestFlags = wininet::INTERNET_FLAG_RELOAD | wininet::INTERNET_FLAG_NO_CACHE_WRITE;
constexpr wininet::DWORD kSecureRequestFlags = kRequestFlags | wininet::INTERNET_FLAG_SECURE;
// Pins the combined bits: the secure flag 0x00800000 turns 0x84000000 into 0x84800000.
static_assert(kRequestFlags == 0x84000000u && kSecureRequestFlags == 0x84800000u, "request flags");

wininet::DWORD request_flags(bool secure) { return secure ? kSecureRequestFlags : kRequestFlags; }

// One "name: value" line per header, joined by CR LF, no line break after the last one.
std::string header_block(const HttpHeaders& headers) {
  std::string block;
  for (const auto& [name, value] : headers) {
    // Empty only before the first header, since each one adds at least ": ". Headers A=1 and B=2
    // give "A: 1", CR LF, "B: 2".
    if (!block.empty()) block += "\r\n";
    block += name;
    block += ": ";
    block += value;
  }
  return block;
}

bool query_number(wininet::HINTERNET request, wininet::DWORD info, wininet::DWORD& value) {
  wininet::DWORD size = sizeof value;
  // The number flag has WinINet convert the header to a DWORD instead of text. A header the
  // response lacks fails the query, which is how get refuses a response without a Content-Length.
  if (!wininet::HttpQueryInfoW(request, info | wininet::HTTP_QUERY_FLAG_NUMBER, &value, &size, nullptr)) {
    LOG(log::Error, "[http] HttpQueryInfo failed");
    return false;
  }
  return true;
}

// A count as the progress function takes it: INT_MAX for any count beyond.
int saturated(std::int64_t count) {
  // 3000000000 becomes 2147483647; the minimum is taken in 64 bits, before the cast could change
  // the value.
  return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
}

// Reads the next block; false (logged) when the read failed.
bool read_block(wininet::HINTERNET request, char* buffer, wininet::DWORD& read) {
  if (!wininet::InternetReadFile(request, buffer, kBlockSize, &read)) {
    LOG(log::Error, "[http] InternetReadFile failed");
    return false;
  }
  return true;
}

}  // namespace

std::wstring http_user_agent() {
  std::wostringstream agent;
  agent << L"YOREVA/x.x.x (Windows NT";
  agent << L"; x64";
  agent << L")";
  return agent.str();
}

WinHttpClient::WinHttpClient() {
  // The preconfigured type takes the proxy settings from the system's configuration.
  session = wininet::InternetOpenW(http_user_agent().c_str(), wininet::INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                   nullptr, 0);
  if (session == nullptr) LOG(log::Error, "[http] InternetOpen failed");
}

WinHttpClient::~WinHttpClient() {
  // Handles close from the inside out: request, connection, then the session they were made from.
  release();
  if (session != nullptr) wininet::InternetCloseHandle(session);
}

void WinHttpClient::release() {
  {
    // Closing and clearing share one hold, so cancel() finds either a live request or null, never
    // a closed handle. The connection needs no lock because cancel() does not use it.
    std::lock_guard<std::mutex> held(cancel_lock);
    if (request != nullptr) wininet::InternetCloseHandle(request);
    request = nullptr;
  }
  if (connection != nullptr) wininet::InternetCloseHandle(connection);
  connection = nullptr;
}

void WinHttpClient::cancel() {
  std::lock_guard<std::mutex> held(cancel_lock);
  // Set even when no request exists yet, and never cleared: exchange applies it to each request it
  // opens later.
  cancelled = true;
  if (request != nullptr) wininet::InternetCancelRequest(request);
}

bool WinHttpClient::open(const std::string& url) {
  if (session == nullptr) return false;
  release();
  LOG(log::Debug, "[http] open %s", url_without_credentials(url));

  char host_buffer[kHostBufferSize];
  char path_buffer[kPathBufferSize];
  wininet::URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  // With buffers supplied, WinINet copies the parts into them and replaces the sizes with the
  // lengths copied, from which the strings below are built.
  parts.lpszHostName = host_buffer;
  parts.dwHostNameLength = kHostBufferSize;
  parts.lpszUrlPath = path_buffer;
  parts.dwUrlPathLength = kPathBufferSize;
  if (!wininet::InternetCrackUrlA(url.c_str(), static_cast<wininet::DWORD>(url.size()), 0, &parts)) {
    LOG(log::Error, "[http] Could not crack a URL");
    return false;
  }
  if (parts.nScheme != wininet::INTERNET_SCHEME_HTTP && parts.nScheme != wininet::INTERNET_SCHEME_HTTPS) {
    LOG(log::Error, "[http] schema must be http or https");
    return false;
  }
  const bool is_secure = parts.nScheme == wininet::INTERNET_SCHEME_HTTPS;
  const std::string url_host(host_buffer, parts.dwHostNameLength);
  const std::string url_path(path_buffer, parts.dwUrlPathLength);
  LOG(log::Verbose, L"[http] crack url %s %s %s %d", is_secure ? L"https" : L"http", from_utf8(url_host),
      from_utf8(url_path), static_cast<int>(parts.nPort));

  connection = wininet::InternetConnectA(session, url_host.c_str(), parts.nPort, nullptr, nullptr,
                                         wininet::INTERNET_SERVICE_HTTP, 0, 0);
  if (connection == nullptr) {
    LOG(log::Error, "[http] Could not connect");
    return false;
  }
  // Stored only once the connection exists; exchange builds its request from path and secure.
  host = url_host;
  path = url_path;
  port = parts.nPort;
  secure = is_secure;
  return true;
}

bool WinHttpClient::exchange(const char* verb, const std::string& url, const HttpHeaders& headers,
                             const std::string& body, wininet::DWORD& status) {
  if (!open(url)) return false;
  {
    // Opening the request and testing the flag share one hold, so no cancel is lost: an earlier
    // one is seen in the flag and applied here, a later one finds the request itself.
    std::lock_guard<std::mutex> held(cancel_lock);
    request = wininet::HttpOpenRequestA(connection, verb, path.c_str(), nullptr, nullptr, nullptr,
                                        request_flags(secure), 0);
    if (request != nullptr && cancelled) wininet::InternetCancelRequest(request);
  }
  if (request == nullptr) {
    LOG(log::Error, "[http] Could not open %s request", verb);
    return false;
  }
  const std::string block = header_block(headers);
  // Sent outside the lock: this call blocks, and cancel() must be able to take the lock meanwhile
  // to end it.
  if (!wininet::HttpSendRequestA(request, block.c_str(), static_cast<wininet::DWORD>(block.size()),
                                 body.empty() ? nullptr : body.data(), static_cast<wininet::DWORD>(body.size()))) {
    LOG(log::Error, "[http] Could not send request");
    return false;
  }
  // Any status the server sends counts as success here, so a 404 returns true with status 404.
  return query_number(request, wininet::HTTP_QUERY_STATUS_CODE, status);
}

int WinHttpClient::get(const std::string& url, const HttpHeaders& headers, std::ostream& body,
                       std::function<bool(int, int)> progress) {
  wininet::DWORD status = 0;
  if (!exchange("GET", url, headers, std::string(), status)) return 0;
  wininet::DWORD content_length = 0;
  if (!query_number(request, wininet::HTTP_QUERY_CONTENT_LENGTH, content_length)) return 0;

  char buffer[kBlockSize];
  // Counted in 64 bits: a body may run past 2 GiB.
  std::int64_t total = 0;
  for (;;) {
    wininet::DWORD read = 0;
    // A cancelled request ends here too, as its read fails.
    if (!read_block(request, buffer, read)) return 0;
    if (read == 0) return static_cast<int>(status);
    body.write(buffer, read);
    // A sink that stops accepting bytes, such as a full disk, ends the download instead of reading
    // on for nothing.
    if (!body) {
      LOG(log::Error, "[http] Could not write the response body");
      return 0;
    }
    total += read;
    // Called after the write, so the block that makes progress refuse is already in the body.
    if (progress && !progress(saturated(total), saturated(content_length))) return 0;
  }
}

int WinHttpClient::get(const std::string& url, const HttpHeaders& headers, std::string& body) {
  std::ostringstream collected;
  // Always returns true, so this form stops early only on a failure or through cancel().
  const int status = get(url, headers, collected, [](int done, int length) {
    LOG(log::Debug, "progress %d/%d", done, length);
    return true;
  });
  body = collected.str();
  return status;
}

int WinHttpClient::post(const std::string& url, const HttpHeaders& headers, const std::string& request_body,
                        std::string& response) {
  wininet::DWORD status = 0;
  // Unlike get, no Content-Length is asked for, so a response without one is accepted.
  if (!exchange("POST", url, headers, request_body, status)) return 0;

  std::ostringstream collected;
  char buffer[kBlockSize];
  for (;;) {
    wininet::DWORD read = 0;
    if (!read_block(request, buffer, read)) return 0;
    if (read == 0) break;
    collected.write(buffer, read);
  }
  // Collected apart and assigned only after the final read, so the failure returns above leave the
  // caller's text alone.
  response = collected.str();
  return static_cast<int>(status);
}

}  // namespace yoreva
