#include "common/util/HttpClientWin.h"

#include "../../platform/wininet/LoopbackServer.h"
#include "common/logger/LogSinks.h"
#include "support/HttpsServer.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <limits>
#include <map>
#include <sstream>
#include <thread>

namespace yoreva {
namespace {

namespace wininet = platform::wininet;
using testing::http_chunked_response;
using testing::http_response;
using testing::HttpExchange;
using testing::LoopbackServer;
using testing::EndlessServer;
using testing::StallingServer;

// Bytes that show any loss, repetition or reordering.
std::string pattern(std::size_t size) {
  std::string out(size, '\0');
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return out;
}

// Serves fixed responses by request target; an unknown target gets a 500.
LoopbackServer::Handler routes(std::map<std::string, std::string> responses) {
  return [responses = std::move(responses)](const HttpExchange& exchange) {
    const auto it = responses.find(exchange.target);
    return it != responses.end() ? it->second : http_response(500, "no route");
  };
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { sink_ = log::install_stdout_sink(log_); }
  void TearDown() override {
    log::remove_sink(sink_);
    wininet::testing::clear_failures();
    wininet::testing::set_ca_file("");
  }

  std::string log_text() const { return log_.str(); }
  bool logged(const std::string& line) const { return log_.str().find(line + "\n") != std::string::npos; }
  // Every line logged, in order.
  std::vector<std::string> lines() const {
    std::istringstream in(log_.str());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::ostringstream log_;
  boost::shared_ptr<log::StreamSink> sink_;
};

TEST_F(HttpClientTest, LargeBodyArrivesInBlocksWithProgress) {
  const std::string body = pattern(1000000);
  LoopbackServer server(routes({{"/big", http_response(200, body)}}), 1);
  WinHttpClient client;
  std::ostringstream out;
  std::vector<std::pair<int, int>> calls;
  const int status = client.get(server.url("/big"), {}, out, [&](int done, int length) {
    calls.emplace_back(done, length);
    return true;
  });
  EXPECT_EQ(status, 200);
  EXPECT_TRUE(out.str() == body);
  ASSERT_FALSE(calls.empty());
  int previous = 0;
  for (const auto& [done, length] : calls) {
    EXPECT_GT(done, previous);
    EXPECT_LE(done - previous, 4096);
    EXPECT_EQ(length, 1000000);
    previous = done;
  }
  EXPECT_EQ(calls.back().first, 1000000);
}

TEST_F(HttpClientTest, CancelReturnsZeroWithTheFirstBlockWritten) {
  const std::string body = pattern(1000000);
  LoopbackServer server(routes({{"/big", http_response(200, body)}}), 1);
  WinHttpClient client;
  std::ostringstream out;
  int calls = 0;
  int first = 0;
  const int status = client.get(server.url("/big"), {}, out, [&](int done, int) {
    ++calls;
    first = done;
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(calls, 1);
  EXPECT_GT(first, 0);
  EXPECT_EQ(out.str(), body.substr(0, static_cast<std::size_t>(first)));
}

// Another thread's cancel ends a call that waits on a server that sends nothing, and every later
// call returns 0 without asking the server.
TEST_F(HttpClientTest, ACancelFromAnotherThreadEndsTheWaitForASilentServer) {
  StallingServer server;
  WinHttpClient client;
  auto waiting = std::async(std::launch::async, [&] {
    std::ostringstream out;
    return client.get(server.url("/"), {}, out, [](int, int) { return true; });
  });
  ASSERT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  const auto cancelled = std::chrono::steady_clock::now();
  client.cancel();
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::seconds(1));
  EXPECT_EQ(waiting.get(), 0);
  std::string body;
  EXPECT_EQ(client.get(server.url("/"), {}, body), 0);
  EXPECT_EQ(server.connections(), 1);
}

// A stream that takes `room` bytes and then fails, like a full disk.
class FullStream : public std::streambuf {
 public:
  explicit FullStream(std::size_t room) : room_(room) {}

 protected:
  std::streamsize xsputn(const char*, std::streamsize count) override {
    const auto taken = std::min<std::streamsize>(count, static_cast<std::streamsize>(room_));
    room_ -= static_cast<std::size_t>(taken);
    return taken;
  }
  int_type overflow(int_type) override { return traits_type::eof(); }

 private:
  std::size_t room_;
};

TEST_F(HttpClientTest, ABodyThatCannotBeWrittenIsAFailure) {
  LoopbackServer server(routes({{"/big", http_response(200, pattern(100000))}}), 1);
  WinHttpClient client;
  FullStream full(10000);
  std::ostream out(&full);
  EXPECT_EQ(client.get(server.url("/big"), {}, out, nullptr), 0);
  EXPECT_TRUE(logged("[http] Could not write the response body")) << log_text();
}

// A body that runs past 2 GiB is counted on: the progress function sees counts that never fall,
// held at INT_MAX from there, and so is a length beyond int.
TEST_F(HttpClientTest, CountsPast2GiBNeverWrap) {
  const std::uint64_t past = (std::uint64_t(1) << 31) + 65536;
  EndlessServer server("HTTP/1.1 200 OK\r\nContent-Length: 4294967295\r\nConnection: close\r\n\r\n", past);
  WinHttpClient client;
  FullStream discard(static_cast<std::size_t>(std::numeric_limits<std::streamsize>::max()));
  std::ostream out(&discard);
  int last = 0, length = 0, calls_at_max = 0;
  bool fell = false;
  const int status = client.get(server.url("/"), {}, out, [&](int received, int announced) {
    fell = fell || received < last;
    last = received;
    length = announced;
    if (received == std::numeric_limits<int>::max()) ++calls_at_max;
    // A few blocks past 2 GiB - 1 show the count held there.
    return !fell && calls_at_max < 4;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fell);
  EXPECT_EQ(calls_at_max, 4);
  EXPECT_EQ(length, std::numeric_limits<int>::max());
}

// Each row: what the server answers for the first target, and what get (string form) returns.
TEST_F(HttpClientTest, StatusBodyAndFailuresOfGet) {
  struct Case {
    const char* name;
    std::string response;
    int status;
    std::string body;
    std::string error;  // the Error line logged, or ""
  };
  const std::string page = "<html>not here</html>";
  const Case cases[] = {
      {"ok", http_response(200, "hello"), 200, "hello", ""},
      {"not found", http_response(404, page), 404, page, ""},
      {"server error", http_response(503, "busy"), 503, "busy", ""},
      {"empty", http_response(204, ""), 204, "", ""},
      {"chunked", http_chunked_response(pattern(5000)), 0, "", "[http] HttpQueryInfo failed"},
      {"truncated", http_response(200, "0123456789").substr(0, http_response(200, "0123456789").size() - 4), 0,
       "012345", "[http] InternetReadFile failed"},
      {"redirect", http_response(302, "moved", "Location: /final\r\n"), 200, "final", ""},
      {"redirect to file", http_response(302, "", "Location: file:///etc/hostname\r\n"), 0, "",
       "[http] Could not send request"},
      {"redirect to ftp", http_response(302, "", "Location: ftp://127.0.0.1:{port}/x\r\n"), 0, "",
       "[http] Could not send request"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_.str("");
    std::string port;
    const auto serve = routes({{"/first", c.response}, {"/final", http_response(200, "final")}});
    LoopbackServer server(
        [&](const HttpExchange& e) {
          std::string response = serve(e);
          const auto at = response.find("{port}");
          return at == std::string::npos ? response : response.replace(at, 6, port);
        },
        2);
    port = std::to_string(server.port());
    WinHttpClient client;
    std::string body = "old";
    EXPECT_EQ(client.get(server.url("/first"), {}, body), c.status);
    EXPECT_EQ(server.connections(), c.response.find("/final") != std::string::npos ? 2 : 1);
    EXPECT_EQ(body, c.body);
    if (c.error.empty()) {
      EXPECT_EQ(log_text().find("[http] Could"), std::string::npos) << log_text();
    } else {
      EXPECT_TRUE(logged(c.error)) << log_text();
    }
  }
}

// "/hop/N" redirects to "/hop/N-1", and "/hop/0" is the page: a chain of N redirects.
TEST_F(HttpClientTest, RedirectsAreFollowedUpToTheLimit) {
  for (const int hops : {wininet::kMaxRedirects, wininet::kMaxRedirects + 1}) {
    SCOPED_TRACE(hops);
    log_.str("");
    LoopbackServer server(
        [](const HttpExchange& e) {
          const int n = std::stoi(e.target.substr(std::string("/hop/").size()));
          return n == 0 ? http_response(200, "arrived")
                        : http_response(302, "", "Location: /hop/" + std::to_string(n - 1) + "\r\n");
        },
        hops + 1);
    WinHttpClient client;
    std::string body;
    const int status = client.get(server.url("/hop/" + std::to_string(hops)), {}, body);
    if (hops <= wininet::kMaxRedirects) {
      EXPECT_EQ(status, 200);
      EXPECT_EQ(body, "arrived");
      EXPECT_EQ(server.connections(), hops + 1);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_NE(body, "arrived");
      // The redirect past the limit is not followed.
      EXPECT_EQ(server.connections(), wininet::kMaxRedirects + 1);
      EXPECT_TRUE(logged("[http] Could not send request")) << log_text();
    }
  }
}

TEST_F(HttpClientTest, WhatTheServerReceives) {
  LoopbackServer server(
      [](const HttpExchange& e) {
        return e.method == "POST" ? http_chunked_response("echo:" + e.body, 3) : http_response(200, "ok");
      },
      2);
  WinHttpClient client;
  std::string body;
  ASSERT_EQ(client.get(server.url("/a/b?x=1&y=2"), {{"X-B", "2"}, {"X-A", "1"}}, body), 200);
  std::string response;
  const std::string payload("key=value\0\x01\xff", 12);
  ASSERT_EQ(client.post(server.url("/submit"), {{"Content-Type", "application/octet-stream"}}, payload, response),
            200);
  EXPECT_EQ(response, "echo:" + payload);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const HttpExchange& get = requests[0];
  EXPECT_EQ(get.method, "GET");
  EXPECT_EQ(get.target, "/a/b?x=1&y=2");
  EXPECT_EQ(get.header("User-Agent"), "YOREVA/x.x.x (Windows NT; x64)");
  EXPECT_EQ(get.header("Cache-Control"), "no-cache");
  const auto a = get.head.find("\r\nX-A: 1\r\n");
  const auto b = get.head.find("\r\nX-B: 2\r\n");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  EXPECT_LT(a, b);
  const HttpExchange& post = requests[1];
  EXPECT_EQ(post.method, "POST");
  EXPECT_EQ(post.body, payload);
  EXPECT_EQ(post.header("Content-Type"), "application/octet-stream");
  EXPECT_EQ(post.header("Expect"), "");

  EXPECT_TRUE(logged("[http] open " + server.url("/a/b?x=1&y=2")));
  EXPECT_TRUE(logged("[http] crack url http 127.0.0.1 /a/b?x=1&y=2 " + std::to_string(server.port())));
}

TEST_F(HttpClientTest, UrlsThatAreNotFetched) {
  LoopbackServer server(routes({}), 1, std::chrono::seconds(2));
  const std::string port = std::to_string(server.port());
  const struct {
    std::string url;
    std::string error;
  } cases[] = {
      {"ftp://127.0.0.1:" + port + "/file", "[http] schema must be http or https"},
      {"file:///etc/hostname", "[http] schema must be http or https"},
      {"127.0.0.1:" + port + "/no-scheme", "[http] Could not crack a URL"},
      {"http://" + std::string(300, 'h') + "/", "[http] Could not crack a URL"},
      {"http://127.0.0.1:" + port + "/" + std::string(3000, 'p'), "[http] Could not crack a URL"},
  };
  WinHttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url.substr(0, 40));
    log_.str("");
    std::string body = "kept";
    std::string response = "kept";
    EXPECT_EQ(client.get(c.url, {}, body), 0);
    EXPECT_EQ(client.post(c.url, {}, "x", response), 0);
    EXPECT_EQ(body, "");
    EXPECT_EQ(response, "kept");
    EXPECT_TRUE(logged(c.error)) << log_text();
  }
  EXPECT_EQ(server.connections(), 0);
}

// Each row makes one call of the platform fail and expects its own log line.
TEST_F(HttpClientTest, EveryFailingStepIsLoggedAndReturnsZero) {
  const struct {
    const char* call;
    bool post;
    const char* error;
  } cases[] = {
      {"InternetCrackUrlA", false, "[http] Could not crack a URL"},
      {"InternetConnectA", false, "[http] Could not connect"},
      {"HttpOpenRequestA", false, "[http] Could not open GET request"},
      {"HttpOpenRequestA", true, "[http] Could not open POST request"},
      {"HttpSendRequestA", true, "[http] Could not send request"},
      {"HttpQueryInfoW", false, "[http] HttpQueryInfo failed"},
      {"HttpQueryInfoW", true, "[http] HttpQueryInfo failed"},
      {"InternetReadFile", false, "[http] InternetReadFile failed"},
      {"InternetReadFile", true, "[http] InternetReadFile failed"},
  };
  LoopbackServer server([](const HttpExchange&) { return http_response(200, "body"); }, 9);
  WinHttpClient client;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + (c.post ? " post" : " get"));
    log_.str("");
    wininet::testing::inject_failure(c.call);
    std::string text = "kept";
    EXPECT_EQ(c.post ? client.post(server.url("/x"), {}, "data", text) : client.get(server.url("/x"), {}, text), 0);
    EXPECT_EQ(text, c.post ? "kept" : "");
    EXPECT_TRUE(logged(c.error)) << log_text();
  }
}

TEST_F(HttpClientTest, WithoutASessionEveryCallFailsSilently) {
  wininet::testing::inject_failure("InternetOpenW");
  WinHttpClient client;
  EXPECT_EQ(lines(), std::vector<std::string>{"[http] InternetOpen failed"});
  std::string body, response;
  EXPECT_EQ(client.get("http://127.0.0.1:1/", {}, body), 0);
  EXPECT_EQ(client.post("http://127.0.0.1:1/", {}, "x", response), 0);
  EXPECT_EQ(lines(), std::vector<std::string>{"[http] InternetOpen failed"});
}

TEST_F(HttpClientTest, EachCallReleasesThePreviousConnection) {
  const std::size_t before = wininet::testing::open_handles();
  LoopbackServer server(routes({{"/big", http_response(200, pattern(1000000))}, {"/x", http_response(200, "x")}}),
                        3);
  {
    WinHttpClient client;
    std::ostringstream out;
    EXPECT_EQ(client.get(server.url("/big"), {}, out, [](int, int) { return false; }), 0);
    std::string body;
    EXPECT_EQ(client.get(server.url("/x"), {}, body), 200);
    EXPECT_EQ(client.get(server.url("/x"), {}, body), 200);
    // The session, the connection and the request of the last call.
    EXPECT_EQ(wininet::testing::open_handles(), before + 3);
  }
  EXPECT_EQ(wininet::testing::open_handles(), before);
}

TEST_F(HttpClientTest, ClientsWorkOnSeveralThreadsAtOnce) {
  const std::string body = pattern(100000);
  LoopbackServer server(routes({{"/file", http_response(200, body)}}), 4);
  std::vector<int> statuses(4, -1);
  std::vector<std::string> bodies(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    threads.emplace_back([&, i] { statuses[i] = http_client_factory()->get(server.url("/file"), {}, bodies[i]); });
  }
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i], 200);
    EXPECT_TRUE(bodies[i] == body);
  }
}

TEST_F(HttpClientTest, FactoryMakesTheClientOfEveryLaterUser) {
  const auto original = http_client_factory;
  EXPECT_NE(dynamic_cast<WinHttpClient*>(http_client_factory().get()), nullptr);
  int made = 0;
  http_client_factory = [&made] {
    ++made;
    return create_http_client();
  };
  http_client_factory();
  EXPECT_EQ(made, 1);
  http_client_factory = nullptr;
  EXPECT_THROW(http_client_factory(), std::bad_function_call);
  http_client_factory = original;
}

TEST_F(HttpClientTest, HttpsVerifiesTheServerCertificate) {
  yoreva::testing::TempDir dir;
  setenv("no_proxy", "*", 1);
  yoreva::testing::HttpsServer server(dir.path(), {{"/", "secure"}}, 2);
  if (!server.problem().empty()) GTEST_SKIP() << server.problem();
  const std::string url = server.url("/");

  WinHttpClient client;
  std::string body;
  EXPECT_EQ(client.get(url, {}, body), 0);
  EXPECT_TRUE(logged("[http] Could not send request")) << log_text();

  wininet::testing::set_ca_file(server.certificate().string());
  EXPECT_EQ(client.get(url, {}, body), 200);
  EXPECT_EQ(body, "secure");
}

}  // namespace
}  // namespace yoreva
