#pragma once
// liblo's own tools as the peers of the program's OSC: oscdump receives on a port and writes a
// line per message ("SSSSSSSS.FFFFFFFF /path types args...", the time tag of its bundle, or the
// time it came for a message without one), oscsend sends one message. A network namespace of the
// test's own gives it a second address of the machine and a peer behind it, with no way out.
#include "support/ManagedDisplay.h"
#include "support/TempDir.h"

#include <boost/filesystem.hpp>

#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace yoreva::testing {

// A UDP port of 127.0.0.1 that was free a moment ago.
inline int FreeUdpPort() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

struct OscLine {
  double time = 0;  // the time tag, in seconds of the NTP era
  std::string path;
  std::string types;
  std::vector<std::string> args;  // strings without their quotes
};

inline std::vector<OscLine> ParseOscDump(const std::string& text) {
  std::vector<OscLine> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    OscLine l;
    std::size_t at = 0;
    const auto word = [&]() {
      while (at < line.size() && line[at] == ' ') ++at;
      std::string w;
      if (at < line.size() && line[at] == '"') {
        const std::size_t end = line.find('"', at + 1);
        w = line.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        at = end == std::string::npos ? line.size() : end + 1;
        return w;
      }
      while (at < line.size() && line[at] != ' ') w += line[at++];
      return w;
    };
    const std::string tag = word();
    const std::size_t dot = tag.find('.');
    if (dot == std::string::npos) continue;
    l.time = static_cast<double>(std::strtoull(tag.substr(0, dot).c_str(), nullptr, 16)) +
             static_cast<double>(std::strtoull(tag.substr(dot + 1).c_str(), nullptr, 16)) / 4294967296.0;
    l.path = word();
    l.types = word();
    for (std::size_t i = 0; i < l.types.size(); ++i) l.args.push_back(word());
    lines.push_back(l);
  }
  return lines;
}

// The commands that run a program in the namespace of process `pid` (none: here).
inline std::vector<std::string> InNamespaceOf(pid_t pid) {
  if (pid <= 0) return {};
  return {"/usr/bin/nsenter", "-t", std::to_string(pid), "-n", "--"};
}

// Runs a command to its end (within 10 s); its exit code.
inline int RunCommand(std::vector<std::string> args, const boost::filesystem::path& dir) {
  Process p(args, {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"}, dir / "command.out", dir / "command.err");
  const int code = p.wait(10000);
  return code;
}

inline bool OscSend(const std::vector<std::string>& message, const boost::filesystem::path& dir, pid_t ns = 0) {
  std::vector<std::string> args = InNamespaceOf(ns);
  args.push_back("/usr/bin/oscsend");
  args.insert(args.end(), message.begin(), message.end());
  return RunCommand(args, dir) == 0;
}

class OscDump {
 public:
  // Listens on `port` of every address of the test's namespace, once a probe came through.
  OscDump(int port, const boost::filesystem::path& dir)
      : port_(port),
        file_(dir / ("oscdump-" + std::to_string(port) + ".txt")),
        process_({"/usr/bin/oscdump", "-L", std::to_string(port)}, {"PATH=/usr/bin:/bin"}, file_, dir / "oscdump.err") {
    for (int i = 0; i < 100 && !ready_; ++i) {
      OscSend({"127.0.0.1", std::to_string(port), "/probe"}, dir);
      ready_ = Wait([](const std::vector<OscLine>& lines) { return !lines.empty(); }, 200);
    }
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }

  // The messages received but the probes.
  std::vector<OscLine> lines() const {
    std::ifstream in(file_.string());
    std::stringstream text;
    text << in.rdbuf();
    std::vector<OscLine> all = ParseOscDump(text.str());
    std::vector<OscLine> out;
    for (auto& l : all)
      if (l.path != "/probe") out.push_back(l);
    if (!ready_) return all;
    return out;
  }
  std::vector<OscLine> lines(const std::string& path) const {
    std::vector<OscLine> out;
    for (auto& l : lines())
      if (l.path == path) out.push_back(l);
    return out;
  }
  // Waits until `done` holds for what came (the probes included before ready), at most `ms`.
  bool Wait(const std::function<bool(const std::vector<OscLine>&)>& done, int ms = 20000) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (done(lines())) return true;
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

 private:
  int port_;
  boost::filesystem::path file_;
  Process process_;
  bool ready_ = false;
};

// The calling thread, and the threads and processes it starts from now on, in a network
// namespace of their own with its loopback up: nothing sent there leaves it. With `peer`, a
// second namespace behind a virtual cable: this side has 10.77.0.1, the peer 10.77.0.2. Needs
// root (CI runs as root); error() says what failed.
class TestNetwork {
 public:
  explicit TestNetwork(bool peer, const boost::filesystem::path& dir) : dir_(dir) {
    if (::unshare(CLONE_NEWNET) != 0) {
      error_ = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
      return;
    }
    if (!run({"/usr/sbin/ip", "link", "set", "lo", "up"})) return;
    if (!peer) return;
    peer_.reset(new Process({"/usr/bin/unshare", "-n", "/bin/sleep", "600"}, {"PATH=/usr/bin:/bin"}, dir / "peer.out",
                            dir / "peer.err"));
    pid_ = peer_pid();
    if (pid_ <= 0) {
      error_ = "the peer's namespace did not come";
      return;
    }
    const std::vector<std::string> in_peer = InNamespaceOf(pid_);
    const auto there = [&](std::vector<std::string> args) {
      std::vector<std::string> all = in_peer;
      all.insert(all.end(), args.begin(), args.end());
      return run(all);
    };
    (void)(run({"/usr/sbin/ip", "link", "add", "osc0", "type", "veth", "peer", "name", "osc1"}) &&
           run({"/usr/sbin/ip", "link", "set", "osc1", "netns", std::to_string(pid_)}) &&
           run({"/usr/sbin/ip", "addr", "add", "10.77.0.1/24", "dev", "osc0"}) &&
           run({"/usr/sbin/ip", "link", "set", "osc0", "up"}) && there({"/usr/sbin/ip", "link", "set", "lo", "up"}) &&
           there({"/usr/sbin/ip", "addr", "add", "10.77.0.2/24", "dev", "osc1"}) &&
           there({"/usr/sbin/ip", "link", "set", "osc1", "up"}));
  }
  ~TestNetwork() { peer_.reset(); }

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // The peer's process: its namespace is the peer's.
  pid_t peer() const { return pid_; }

 private:
  bool run(const std::vector<std::string>& args) {
    if (RunCommand(args, dir_) == 0) return true;
    std::ifstream err((dir_ / "command.err").string());
    std::stringstream text;
    text << err.rdbuf();
    error_ = args[0] + " " + (args.size() > 1 ? args[1] : "") + " failed: " + text.str();
    return false;
  }
  // The peer's pid once unshare has made its namespace and run the sleeper in its place.
  pid_t peer_pid() {
    for (int i = 0; i < 500 && peer_->started(); ++i) {
      std::ifstream comm("/proc/" + std::to_string(peer_->pid()) + "/comm");
      std::string name;
      comm >> name;
      if (name == "sleep") return peer_->pid();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

  boost::filesystem::path dir_;
  std::unique_ptr<Process> peer_;
  pid_t pid_ = 0;
  std::string error_;
};

}  // namespace yoreva::testing
