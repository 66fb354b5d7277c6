#include "platform/wininet/WinInet.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace platform::wininet {
namespace {

using yoreva::testing::HttpExchange;
using yoreva::testing::LoopbackServer;
using yoreva::testing::StallingServer;

struct Cracked {
  bool ok = false;
  DWORD error = 0;
  INTERNET_SCHEME scheme = INTERNET_SCHEME_UNKNOWN;
  std::string host;
  INTERNET_PORT port = 0;
  std::string path;
  std::string extra;
};

Cracked crack(const std::string& url, bool ask_extra = false) {
  char host[256];
  char path[2048];
  char extra[256];
  URL_COMPONENTSA parts{};
  parts.dwStructSize = sizeof parts;
  parts.lpszHostName = host;
  parts.dwHostNameLength = sizeof host;
  parts.lpszUrlPath = path;
  parts.dwUrlPathLength = sizeof path;
  if (ask_extra) {
    parts.lpszExtraInfo = extra;
    parts.dwExtraInfoLength = sizeof extra;
  }
  Cracked out;
  out.ok = InternetCrackUrlA(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts);
  out.error = out.ok ? 0 : GetLastError();
  if (!out.ok) return out;
  out.scheme = parts.nScheme;
  out.host.assign(host, parts.dwHostNameLength);
  out.port = parts.nPort;
  out.path.assign(path, parts.dwUrlPathLength);
  if (ask_extra) out.extra.assign(extra, parts.dwExtraInfoLength);
  return out;
}

TEST(InternetCrackUrlA, SplitsUrlsIntoTheirParts) {
  struct Case {
    std::string url;
    INTERNET_SCHEME scheme;
    std::string host;
    INTERNET_PORT port;
    std::string path;
  };
  const Case cases[] = {
      {"http://example.org/a/b?x=1#top", INTERNET_SCHEME_HTTP, "example.org", 80, "/a/b?x=1#top"},
      {"https://example.org", INTERNET_SCHEME_HTTPS, "example.org", 443, "/"},
      {"https://example.org:8443/p", INTERNET_SCHEME_HTTPS, "example.org", 8443, "/p"},
      {"HTTP://user:secret@Example.org:81/p", INTERNET_SCHEME_HTTP, "Example.org", 81, "/p"},
      {"http://[::1]:8080/v6", INTERNET_SCHEME_HTTP, "::1", 8080, "/v6"},
      {"ftp://example.org/file", INTERNET_SCHEME_FTP, "example.org", 21, "/file"},
      {"file:///etc/hostname", INTERNET_SCHEME_FILE, "", 0, "/etc/hostname"},
      {"custom://example.org/", INTERNET_SCHEME_UNKNOWN, "example.org", 0, "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const Cracked got = crack(c.url);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(got.scheme, c.scheme);
    EXPECT_EQ(got.host, c.host);
    EXPECT_EQ(got.port, c.port);
    EXPECT_EQ(got.path, c.path);
  }

  const Cracked split = crack("http://example.org/a?x=1#top", true);
  EXPECT_EQ(split.path, "/a");
  EXPECT_EQ(split.extra, "?x=1#top");
}

TEST(InternetCrackUrlA, RefusesWhatIsNotAUrlOrDoesNotFit) {
  const struct {
    std::string url;
    DWORD error;
  } cases[] = {
      {"example.org/no-scheme", ERROR_INTERNET_INVALID_URL},
      {"", ERROR_INTERNET_INVALID_URL},
      {"http://example.org:99999/", ERROR_INTERNET_INVALID_URL},
      {std::string("http://example.org/\0evil", 24), ERROR_INTERNET_INVALID_URL},
      {"http://" + std::string(256, 'h') + "/", ERROR_INSUFFICIENT_BUFFER},
      {"http://example.org/" + std::string(2047, 'p'), ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 30));
    const Cracked got = crack(c.url);
    EXPECT_FALSE(got.ok);
    EXPECT_EQ(got.error, c.error);
  }
  // The longest parts that still fit their buffers with the terminator.
  EXPECT_TRUE(crack("http://" + std::string(255, 'h') + "/").ok);
  EXPECT_TRUE(crack("http://example.org/" + std::string(2046, 'p')).ok);
}

TEST(InternetHandles, AreCheckedAndCounted) {
  const std::size_t before = testing::open_handles();
  HINTERNET session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(InternetOpenW(L"agent\r\nX-Injected: 1", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);

  // A session is not a connection, and a request must be sent before it is read.
  EXPECT_EQ(HttpOpenRequestA(session, "GET", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  HINTERNET connection =
      InternetConnectA(session, "127.0.0.1", 1, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  ASSERT_NE(connection, nullptr);
  HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(HttpOpenRequestA(connection, "DELETE", "/", nullptr, nullptr, nullptr, 0, 0), nullptr);
  char byte;
  DWORD read = 0;
  EXPECT_FALSE(InternetReadFile(request, &byte, 1, &read));
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_INCORRECT_HANDLE_STATE);
  EXPECT_EQ(testing::open_handles(), before + 3);

  // Closing the session leaves its children usable until they are closed themselves.
  EXPECT_TRUE(InternetCloseHandle(session));
  EXPECT_FALSE(InternetCloseHandle(session));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(HttpSendRequestA(request, nullptr, 0, nullptr, 0));  // nothing listens on port 1
  EXPECT_EQ(GetLastError(), ERROR_INTERNET_CANNOT_CONNECT);
  EXPECT_TRUE(InternetCloseHandle(request));
  EXPECT_TRUE(InternetCloseHandle(connection));
  EXPECT_EQ(testing::open_handles(), before);
}

TEST(HttpSendRequestA, HeaderLinesAndSmallReads) {
  const std::string body(200000, 'b');
  LoopbackServer server(
      [&](const HttpExchange&) { return yoreva::testing::http_response(200, body); }, 1);
  HINTERNET session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  HINTERNET connection =
      InternetConnectA(session, "127.0.0.1", server.port(), nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
  // An object that is not a path stays below the connection's host.
  HINTERNET request = HttpOpenRequestA(connection, "GET", "@example.org/x", nullptr, nullptr, nullptr, 0, 0);
  const std::string headers = "X-One: 1\nX-Two: 2\r\nX-Empty:";
  ASSERT_TRUE(HttpSendRequestA(request, headers.c_str(), static_cast<DWORD>(headers.size()), nullptr, 0))
      << GetLastError();

  DWORD length = 0;
  DWORD size = sizeof length;
  ASSERT_TRUE(HttpQueryInfoW(request, HTTP_QUERY_CONTENT_LENGTH | HTTP_QUERY_FLAG_NUMBER, &length, &size, nullptr));
  EXPECT_EQ(length, body.size());
  std::string received;
  char buffer[1000];
  DWORD read = 0;
  while (InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) {
    ASSERT_LE(read, sizeof buffer);
    received.append(buffer, read);
  }
  EXPECT_EQ(received.size(), body.size());
  EXPECT_TRUE(received == body);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/@example.org/x");
  EXPECT_EQ(requests[0].header("X-One"), "1");
  EXPECT_EQ(requests[0].header("X-Two"), "2");
  EXPECT_NE(requests[0].head.find("\r\nX-Empty:"), std::string::npos);
  EXPECT_EQ(requests[0].header("Cache-Control"), "");  // only asked for with INTERNET_FLAG_RELOAD

  InternetCloseHandle(request);
  InternetCloseHandle(connection);
  InternetCloseHandle(session);
}

// A server that stops answering holds a request for the layer's whole timeout; a cancel from
// another thread ends the wait at once, before the response began and in the middle of its body.
TEST(InternetCancelRequest, EndsAWaitForASilentServerAtOnce) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
  for (const std::string& first : {std::string(), head + std::string(5000, 'x')}) {
    SCOPED_TRACE(first.size());
    StallingServer server(first);
    HINTERNET session = InternetOpenW(L"agent", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    const Cracked url = crack(server.url("/"));
    HINTERNET connection =
        InternetConnectA(session, url.host.c_str(), url.port, nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request = HttpOpenRequestA(connection, "GET", "/", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_NE(request, nullptr);
    // The request's thread reads until the body stops, and reports how its last call ended.
    auto waiting = std::async(std::launch::async, [request] {
      if (!HttpSendRequestA(request, nullptr, 0, nullptr, 0)) return GetLastError();
      char buffer[4096];
      DWORD read = 0;
      while (InternetReadFile(request, buffer, sizeof buffer, &read) && read > 0) {
      }
      return GetLastError();
    });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    EXPECT_EQ(server.connections(), 1);
    const auto cancelled = std::chrono::steady_clock::now();
    EXPECT_TRUE(InternetCancelRequest(request));
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
    EXPECT_EQ(waiting.get(), ERROR_INTERNET_OPERATION_CANCELLED);
    char byte;
    DWORD read = 0;
    EXPECT_FALSE(InternetReadFile(request, &byte, 1, &read));
    EXPECT_EQ(GetLastError(), ERROR_INTERNET_OPERATION_CANCELLED);
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetCancelRequest(request));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
  }
}

}  // namespace
}  // namespace platform::wininet
