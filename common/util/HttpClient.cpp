/*
 * Bounds the size of a GET by checking each progress report of the client; the string form
 * collects into a stream and calls the stream form.
 */
#include "common/util/HttpClient.h"

#include <sstream>

namespace yoreva {

LimitedGet get_at_most(HttpClient& client, const std::string& url, const HttpHeaders& headers, std::ostream& body,
                       std::int64_t max_bytes, const std::function<bool(int, int)>& progress) {
  LimitedGet result;
  result.status = client.get(url, headers, body, [&](int received, int length) {
    // With a bound of 100, a first report of (40, 500) already fails on the announced length.
    result.too_large = !body_within(received, length, max_bytes);
    return !result.too_large && (!progress || progress(received, length));
  });
  if (result.too_large) result.status = 0;
  return result;
}

LimitedGet get_at_most(HttpClient& client, const std::string& url, const HttpHeaders& headers, std::string& body,
                       std::int64_t max_bytes, const std::function<bool()>& go_on) {
  std::ostringstream out;
  std::function<bool(int, int)> progress;
  // Left empty without go_on, so no empty function is ever called.
  if (go_on) progress = [&go_on](int, int) { return go_on(); };
  const LimitedGet result = get_at_most(client, url, headers, out, max_bytes, progress);
  body = result.too_large ? std::string() : out.str();
  return result;
}

}  // namespace yoreva
