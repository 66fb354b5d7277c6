#pragma once
// A small HTTP server for tests, on 127.0.0.1 and a port of the system's choice. It serves one
// connection at a time, one request per connection, and stops after `max_requests` requests or
// when `time_limit` has passed, whichever comes first. The handler returns the raw bytes of the
// response, so a test can send anything (chunked, truncated, redirects).
//
// Making a server also tells the transport to use no proxy, so that tests reach nothing but
// the loopback address.
//
// StallingServer is a server that stops answering: it accepts every connection, sends the same
// first bytes on each (none by default) and then nothing more, keeping the connections open
// until it is destroyed.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::testing {

struct HttpExchange {
  std::string method;
  std::string target;
  std::string head;  // request line and header lines, as received
  std::string body;

  // The value of a header, "" when absent (names compared as written).
  std::string header(const std::string& name) const {
    const std::string key = "\r\n" + name + ": ";
    const auto at = head.find(key);
    if (at == std::string::npos) return std::string();
    const auto start = at + key.size();
    return head.substr(start, head.find("\r\n", start) - start);
  }
};

// A complete response with a Content-Length.
inline std::string http_response(int status, const std::string& body, const std::string& extra_headers = "") {
  return "HTTP/1.1 " + std::to_string(status) + " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body;
}

// A response in chunks of `chunk` bytes, without a Content-Length.
inline std::string http_chunked_response(const std::string& body, std::size_t chunk = 1000) {
  std::string out = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  char size[32];
  for (std::size_t at = 0; at < body.size(); at += chunk) {
    const std::string part = body.substr(at, chunk);
    std::snprintf(size, sizeof size, "%zx\r\n", part.size());
    out += size + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// A listening socket on 127.0.0.1 and a port of the system's choice; tells the transport to use
// no proxy.
inline int listen_on_loopback(std::uint16_t& port) {
  setenv("no_proxy", "*", 1);
  setenv("NO_PROXY", "*", 1);
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 8) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener);
    throw std::runtime_error("bind");
  }
  port = ntohs(address.sin_port);
  return listener;
}

class LoopbackServer {
 public:
  using Handler = std::function<std::string(const HttpExchange&)>;

  explicit LoopbackServer(Handler handler, int max_requests = 4,
                          std::chrono::seconds time_limit = std::chrono::seconds(20))
      : handler_(std::move(handler)),
        max_requests_(max_requests),
        deadline_(std::chrono::steady_clock::now() + time_limit) {
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }

  ~LoopbackServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }

  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  std::vector<HttpExchange> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Connections accepted, also those that sent no complete request.
  int connections() const { return connections_; }

 private:
  bool expired() const { return stop_ || std::chrono::steady_clock::now() >= deadline_; }

  // Waits for `events` on `fd` in short steps, so that stopping is noticed.
  bool wait(int fd, short events) const {
    while (!expired()) {
      pollfd p{fd, events, 0};
      const int n = ::poll(&p, 1, 50);
      if (n > 0) return true;
      if (n < 0 && errno != EINTR) return false;
    }
    return false;
  }

  void run() {
    int served = 0;
    while (served < max_requests_ && wait(listener_, POLLIN)) {
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      ++connections_;
      HttpExchange exchange;
      if (receive(client, exchange)) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(exchange);
        }
        transmit(client, handler_(exchange));
      }
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
      ++served;
    }
  }

  bool receive(int fd, HttpExchange& exchange) const {
    std::string data;
    char buffer[4096];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    for (;;) {
      if (head_end == std::string::npos) {
        head_end = data.find("\r\n\r\n");
        if (head_end != std::string::npos) {
          exchange.head = data.substr(0, head_end + 2);
          const auto line_end = exchange.head.find("\r\n");
          const std::string line = exchange.head.substr(0, line_end);
          const auto space = line.find(' ');
          exchange.method = line.substr(0, space);
          exchange.target = line.substr(space + 1, line.rfind(' ') - space - 1);
          const std::string length = exchange.header("Content-Length");
          body_length = length.empty() ? 0 : std::stoul(length);
        }
      }
      if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length) {
        exchange.body = data.substr(head_end + 4, body_length);
        return true;
      }
      if (!wait(fd, POLLIN)) return false;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  void transmit(int fd, const std::string& bytes) const {
    std::size_t sent = 0;
    while (sent < bytes.size() && wait(fd, POLLOUT)) {
      const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  Handler handler_;
  int max_requests_;
  std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::vector<HttpExchange> requests_;
  std::thread thread_;
};

class StallingServer {
 public:
  explicit StallingServer(std::string first_bytes = std::string()) : first_bytes_(std::move(first_bytes)) {
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { run(); });
  }

  ~StallingServer() {
    stop_ = true;
    thread_.join();
    for (int fd : clients_) ::close(fd);
    ::close(listener_);
  }

  StallingServer(const StallingServer&) = delete;
  StallingServer& operator=(const StallingServer&) = delete;

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  int connections() const { return connections_; }

 private:
  void run() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      if (!first_bytes_.empty()) ::send(client, first_bytes_.data(), first_bytes_.size(), MSG_NOSIGNAL);
      clients_.push_back(client);
      ++connections_;
    }
  }

  const std::string first_bytes_;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::vector<int> clients_;
  std::thread thread_;
};

}  // namespace yoreva::testing
