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
//
// EndlessServer is a server that never stops sending: it answers every request with the same
// head and then body bytes until the client hangs up; only a ceiling, there to keep a faulty
// client from filling the machine, ends a body otherwise.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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

// The listening socket of a server below and the thread that serves it. The server declares it
// last, so that the thread has stopped before anything else of the server goes.
class LoopbackListener {
 public:
  LoopbackListener() { fd_ = listen_on_loopback(port_); }
  ~LoopbackListener() {
    stop();
    ::close(fd_);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  void start(std::function<void()> serve) { thread_ = std::thread(std::move(serve)); }
  // Tells the thread to stop (it watches `stopping`) and waits for it.
  void stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  bool stopping() const { return stop_; }
  // The next connection, waited for in short steps; -1 once stopping.
  int accept() const {
    while (!stopping()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) return client;
    }
    return -1;
  }
  int fd() const { return fd_; }
  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class LoopbackServer {
 public:
  using Handler = std::function<std::string(const HttpExchange&)>;

  explicit LoopbackServer(Handler handler, int max_requests = 4,
                          std::chrono::seconds time_limit = std::chrono::seconds(20))
      : handler_(std::move(handler)),
        max_requests_(max_requests),
        deadline_(std::chrono::steady_clock::now() + time_limit) {
    listener_.start([this] { run(); });
  }

  std::uint16_t port() const { return listener_.port(); }
  std::string url(const std::string& path) const { return listener_.url(path); }

  std::vector<HttpExchange> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  // Connections accepted, also those that sent no complete request.
  int connections() const { return connections_; }

 private:
  bool expired() const { return listener_.stopping() || std::chrono::steady_clock::now() >= deadline_; }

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
    while (served < max_requests_ && wait(listener_.fd(), POLLIN)) {
      const int client = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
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
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<HttpExchange> requests_;
  LoopbackListener listener_;
};

class StallingServer {
 public:
  explicit StallingServer(std::string first_bytes = std::string()) : first_bytes_(std::move(first_bytes)) {
    listener_.start([this] { run(); });
  }

  ~StallingServer() {
    listener_.stop();
    for (int fd : clients_) ::close(fd);
  }

  std::string url(const std::string& path) const { return listener_.url(path); }
  int connections() const { return connections_; }

 private:
  void run() {
    for (int client; (client = listener_.accept()) >= 0;) {
      if (!first_bytes_.empty()) ::send(client, first_bytes_.data(), first_bytes_.size(), MSG_NOSIGNAL);
      clients_.push_back(client);
      ++connections_;
    }
  }

  const std::string first_bytes_;
  std::atomic<int> connections_{0};
  std::vector<int> clients_;
  LoopbackListener listener_;
};

class EndlessServer {
 public:
  // `head`: the status line and headers, up to the empty line that ends them.
  explicit EndlessServer(std::string head, std::uint64_t ceiling = std::uint64_t(1) << 30)
      : head_(std::move(head)), ceiling_(ceiling) {
    listener_.start([this] { run(); });
  }

  std::string url(const std::string& path) const { return listener_.url(path); }
  int connections() const { return connections_; }
  // Connections that the client closed (none of them reached the ceiling).
  int hung_up() const { return hung_up_; }
  // Waits until `count` connections have ended, either way.
  bool wait_ended(int count, std::chrono::seconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (hung_up_ + reached_ceiling_ < count) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

 private:
  bool writable(int fd) const {
    while (!listener_.stopping()) {
      pollfd p{fd, POLLOUT, 0};
      const int n = ::poll(&p, 1, 20);
      if (n > 0) return (p.revents & (POLLERR | POLLHUP)) == 0;
      if (n < 0 && errno != EINTR) return false;
    }
    return false;
  }

  // Sends all of `bytes`; false once the client has gone (or the server stops).
  bool send_all(int fd, const char* bytes, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
      if (!writable(fd)) return false;
      const ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads the request's head; the body of a request is not expected.
  bool receive(int fd) const {
    std::string data;
    char buffer[4096];
    while (data.find("\r\n\r\n") == std::string::npos) {
      pollfd p{fd, POLLIN, 0};
      const int n = ::poll(&p, 1, 20);
      if (listener_.stopping()) return false;
      if (n <= 0) continue;
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) return false;
      data.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
  }

  void serve(int fd) {
    if (!receive(fd) || !send_all(fd, head_.data(), head_.size())) return;
    std::string block(65536, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 26);
    std::uint64_t body = 0;
    while (body < ceiling_) {
      const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), ceiling_ - body));
      if (!send_all(fd, block.data(), size)) {
        if (!listener_.stopping()) ++hung_up_;
        return;
      }
      body += size;
    }
    ++reached_ceiling_;
  }

  void run() {
    for (int client; (client = listener_.accept()) >= 0;) {
      ++connections_;
      serve(client);
      ::shutdown(client, SHUT_RDWR);
      ::close(client);
    }
  }

  const std::string head_;
  const std::uint64_t ceiling_;
  std::atomic<int> connections_{0};
  std::atomic<int> hung_up_{0};
  std::atomic<int> reached_ceiling_{0};
  LoopbackListener listener_;
};

}  // namespace yoreva::testing
