#pragma once
// The program's small blocking HTTP client. Every user obtains its client from
// http_client_factory, so that the whole program can be pointed at another client at once.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>

namespace yoreva {

// Request headers, name to value; they are sent in ascending byte order of their names.
using HttpHeaders = std::map<std::string, std::string>;

// A client serves one thread at a time; make one per download. Every call blocks until its
// exchange ends and returns the HTTP status code of the response (whatever it is: a 404 is
// returned as 404), or 0 on any failure of the client. Bodies are bytes, never decoded.
// Clients are always owned by a shared pointer made together with the concrete client.
class HttpClient {
 public:
  // Writes the response body to `body` as it arrives and, when `progress` is set, calls it after
  // every block with (bytes received so far, the response's Content-Length); returning false
  // cancels the download and makes the call return 0. A response without a Content-Length is a
  // failure. Counts beyond the range of int reach `progress` as INT_MAX.
  virtual int get(const std::string& url, const HttpHeaders& headers, std::ostream& body,
                  std::function<bool(int, int)> progress) = 0;
  // The body collected into a string, also what arrived before a failure.
  virtual int get(const std::string& url, const HttpHeaders& headers, std::string& body) = 0;
  // Posts `request`; on success `response` receives the whole response body, on failure it is
  // left as it was.
  virtual int post(const std::string& url, const HttpHeaders& headers, const std::string& request,
                   std::string& response) = 0;
  // Stops the call that runs on the client's thread at once, whatever the server does (it
  // returns 0), and makes every later call return 0. The one member another thread may call.
  virtual void cancel() = 0;

 protected:
  ~HttpClient() = default;
};

// Whether a body of `received` bytes so far, whose response announced `length` bytes (negative:
// no length), stays within `max_bytes`.
constexpr bool body_within(std::int64_t received, std::int64_t length, std::int64_t max_bytes) {
  return received <= max_bytes && length <= max_bytes;
}

// What a GET of a bounded body ended with.
struct LimitedGet {
  int status = 0;          // as `get` returns it; 0 also when the body was too large
  bool too_large = false;  // the response announced or brought more than the bound
};

// A GET whose body may hold at most `max_bytes` (below 2 GiB), written to `body` as it arrives:
// a response that announces more, or brings more, stops at that block, so no more than one block
// past the bound is ever held or written, and the call gives 0 with `too_large`. `progress` as
// for `get`, called only while the body is within the bound.
LimitedGet get_at_most(HttpClient& client, const std::string& url, const HttpHeaders& headers, std::ostream& body,
                       std::int64_t max_bytes, const std::function<bool(int, int)>& progress = {});
// The same into a string, emptied when the body was too large; `go_on` false cancels.
LimitedGet get_at_most(HttpClient& client, const std::string& url, const HttpHeaders& headers, std::string& body,
                       std::int64_t max_bytes, const std::function<bool()>& go_on = {});

// A new client of the platform's kind.
std::shared_ptr<HttpClient> create_http_client();

// Makes the client of every later user; starts as create_http_client.
extern std::function<std::shared_ptr<HttpClient>()> http_client_factory;

}  // namespace yoreva
