#include "device/osc/OscInput.h"

#include "common/logger/Logger.h"

#include <lo/lo.h>
#include <lo/lo_serverthread.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace yoreva::device::osc {

namespace {

// The input whose packets the calling thread decodes: liblo tells of a malformed packet through
// an error handler without a context.
thread_local OscInput* t_current = nullptr;

void on_error(int number, const char* message, const char* where) {
  if (t_current) {
    t_current->refuse(where ? where : "", "unknown", message ? message : "malformed packet");
  } else {
    LOG(log::Debug, "[osc] liblo error %d: %s (%s)", number, message ? message : "", where ? where : "");
  }
}

// A text from outside as the log shows it: control characters as "?", at most 80 bytes.
std::string printable(const std::string& text) {
  std::string out = text.substr(0, 80);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) c = '?';
  }
  if (text.size() > out.size()) out += "...";
  return out;
}

std::string sender_of(lo_message message) {
  const lo_address source = message ? lo_message_get_source(message) : nullptr;
  const char* host = source ? lo_address_get_hostname(source) : nullptr;
  const char* port = source ? lo_address_get_port(source) : nullptr;
  if (!host || !port) return "unknown";
  return std::string(host) + ":" + port;
}

// A UDP socket bound to `port` of 127.0.0.1, or of every address with `network`; -1 with errno
// set when it cannot be had.
int bound_socket(int port, bool network) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(network ? INADDR_ANY : INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// liblo (0.31) binds a UDP server to every address of the machine and offers no way to bind it
// to one: the server is made on a free port, and its socket replaced, under the same descriptor,
// by one bound where the input listens. False, with errno, when that socket cannot be had.
bool rebind(lo_server server, int port, bool network) {
  const int fd = bound_socket(port, network);
  if (fd < 0) return false;
  const int target = lo_server_get_socket_fd(server);
  const bool done = target >= 0 && ::dup3(fd, target, O_CLOEXEC) == target;
  const int error = errno;
  ::close(fd);
  errno = done ? 0 : error;
  return done;
}

int set_current(lo_server_thread, void* self) {
  t_current = static_cast<OscInput*>(self);
  return 0;
}

void clear_current(lo_server_thread, void*) { t_current = nullptr; }

}  // namespace

int HandleOscMessage(const char* path, const char* types, lo_arg** argv, int argc, lo_message message, void* self) {
  static_cast<OscInput*>(self)->handle(path, types, argv, argc, message);
  return 0;
}

struct OscInput::Server {
  lo_server_thread thread = nullptr;
  lo_server server = nullptr;  // the thread's, or a loose one
  ~Server() {
    if (thread) {
      lo_server_thread_free(thread);
    } else if (server) {
      lo_server_free(server);
    }
  }
};

OscInput::OscInput(Handler handler) : handler_(std::move(handler)) {}

OscInput::~OscInput() {
  stop();
  loose_.reset();
}

void OscInput::start(int port, bool network) {
  stop();
  const std::string where = std::string(network ? "0.0.0.0" : "127.0.0.1") + ":" + std::to_string(port);
  auto server = std::make_unique<Server>();
  server->thread = lo_server_thread_new(nullptr, on_error);
  server->server = server->thread ? lo_server_thread_get_server(server->thread) : nullptr;
  if (!server->server || !rebind(server->server, port, network)) {
    const std::string detail = server->server ? std::strerror(errno) : "no socket";
    LOG(log::Error, "[osc] The input could not listen on %s: %s", where, detail);
    set_status({OscStatus::State::Failed, OscStatus::Error::Port, std::to_string(port), detail});
    return;
  }
  // A bundle is acted on when it arrives, whatever its time tag.
  lo_server_enable_queue(server->server, 0, 1);
  lo_server_thread_add_method(server->thread, nullptr, nullptr, HandleOscMessage, this);
  lo_server_thread_set_callbacks(server->thread, set_current, clear_current, this);
  if (lo_server_thread_start(server->thread) < 0) {
    LOG(log::Error, "[osc] The input's thread did not start on %s", where);
    set_status({OscStatus::State::Failed, OscStatus::Error::Port, std::to_string(port), "no thread"});
    return;
  }
  server_ = std::move(server);
  LOG(log::Info, "[osc] Listening on %s", where);
  set_status({OscStatus::State::Running, OscStatus::Error::None, where, {}});
}

void OscInput::stop() {
  if (!server_) return;
  server_.reset();
  LOG(log::Info, "[osc] The input stopped");
  set_status({});
}

void OscInput::dispatch_packet(const void* data, std::size_t size) {
  if (!loose_) {
    auto server = std::make_unique<Server>();
    server->server = lo_server_new(nullptr, on_error);
    // Its socket listens on a free port of 127.0.0.1 only, and nothing reads it.
    if (!server->server || !rebind(server->server, 0, false)) return;
    lo_server_enable_queue(server->server, 0, 1);
    lo_server_add_method(server->server, nullptr, nullptr, HandleOscMessage, this);
    loose_ = std::move(server);
  }
  // liblo turns the numbers of the packet around in place.
  std::vector<unsigned char> bytes(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  OscInput* const before = t_current;
  t_current = this;
  lo_server_dispatch_data(loose_->server, bytes.data(), bytes.size());
  t_current = before;
}

void OscInput::handle(const char* path, const char* types, lo_arg** argv, int argc, lo_message message) {
  const std::string sender = sender_of(message);
  const OscDispatch d = DispatchOscMessage(path, types, argv, argc);
  if (!d.accepted) {
    refuse(path ? path : "", sender, d.reason);
    return;
  }
  if (handler_) handler_(d.command, path, sender);
}

void OscInput::refuse(const std::string& address, const std::string& sender, const char* reason) {
  ++refused_;
  std::lock_guard<std::mutex> lock(refuse_mutex_);
  const auto now = std::chrono::steady_clock::now();
  if (reported_ && now - last_report_ < std::chrono::seconds(1)) {
    ++unreported_;
    return;
  }
  LOG(log::Warning, "[osc] Ignored a message to %s from %s: %s (and %d more since the last report)", printable(address),
      printable(sender), reason ? reason : "refused", unreported_);
  reported_ = true;
  last_report_ = now;
  unreported_ = 0;
}

}  // namespace yoreva::device::osc
