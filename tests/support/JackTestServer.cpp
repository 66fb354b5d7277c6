#include "support/JackTestServer.h"

#include <boost/filesystem.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace yoreva::testing {

namespace {

// A server comes up in about 0.1 s; this leaves room for a loaded machine under a sanitizer, and
// for waiting for an entry of JACK's registry of servers.
constexpr auto kStartLimit = std::chrono::seconds(60);
// A port registered just now is known to the server within a few cycles.
constexpr auto kConnectLimit = std::chrono::seconds(10);
// A client that failed to open is tried again this often, this far apart.
constexpr int kOpenAttempts = 20;
constexpr auto kOpenPause = std::chrono::milliseconds(50);
constexpr auto kStopLimit = std::chrono::seconds(10);
// Room for the tests' few clients: the system's four ports, the program's four, the tests' own.
constexpr const char* kPortMax = "32";

// The servers' names: a few, each taken by one server at a time through a lock on a file of its own,
// rather than a new name for every server. JACK's registry of servers holds eight entries, and a
// server that dies without stopping (killed, or left to a timeout at its end) keeps its entry; only
// a server started later under the same name takes that entry back. With a name of its own for
// every server, such entries added up until no server of any name could start.
constexpr const char* kNamePrefix = "yoreva-test-";
constexpr int kNames = 6;

// Takes a free name, waiting for one within `limit`: its lock's descriptor, or -1 (and `name`
// untouched) when none came free. The lock goes with the descriptor, or with the process.
int take_name(std::string& name, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  const std::string folder = "/tmp";
  for (;;) {
    for (int i = 0; i < kNames; ++i) {
      const std::string path = folder + "/yoreva-jack-test-server-" + std::to_string(i) + ".lock";
      const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
      if (fd < 0) continue;
      if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        name = kNamePrefix + std::to_string(i);
        return fd;
      }
      close(fd);
    }
    if (std::chrono::steady_clock::now() >= end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Runs `args` with its output into `log`; the child's pid, or -1. The child is told to end
// (SIGTERM) when the thread that started it ends: a test process that is killed leaves no server
// behind, and the server, which ends as a user stops it, gives up its entry in JACK's registry of
// servers (a server killed outright keeps it).
pid_t spawn(const std::vector<std::string>& args, const std::string& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe between fork and exec.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out);
  close(in);
  return pid;
}

// Waits for the child to end within `limit`; false when it still runs.
bool wait_for(pid_t pid, std::chrono::milliseconds limit, int* status) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t done = waitpid(pid, status, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

JackTestServer::JackTestServer() : JackTestServer(Options{}) {}

JackTestServer::JackTestServer(Options options) : options_(options) {
  // Without a free name nothing starts, and log() says why.
  name_fd_ = take_name(name_, kStartLimit);
  if (name_fd_ < 0) name_ = "none-free";
  if (const char* old = std::getenv("JACK_DEFAULT_SERVER")) {
    old_server_ = old;
    had_server_ = true;
  }
  setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  Start();
}

JackTestServer::~JackTestServer() {
  // A killed server keeps its entry in JACK's registry of servers, which holds eight: started
  // again under its name it takes that entry back, and a stop gives it up.
  if (killed_ && Start()) Stop();
  Stop();
  if (name_fd_ >= 0) close(name_fd_);
  if (had_server_) {
    setenv("JACK_DEFAULT_SERVER", old_server_.c_str(), 1);
  } else {
    unsetenv("JACK_DEFAULT_SERVER");
  }
}

bool JackTestServer::Start() {
  if (running()) return true;
  if (name_fd_ < 0) return false;
  std::vector<std::string> args = {"jackd", "-n", name_, "-p", kPortMax};
  if (!options_.realtime) args.push_back("-r");
  if (options_.realtime && options_.priority > 0) {
    args.push_back("-P");
    args.push_back(std::to_string(options_.priority));
  }
  for (const std::string& a : {std::string("-d"), std::string("dummy"), std::string("-r"), std::to_string(options_.rate),
                               std::string("-p"), std::to_string(options_.period)}) {
    args.push_back(a);
  }
  log_ = dir_ / ("jackd-" + std::to_string(++starts_) + ".log");
  pid_ = spawn(args, log_.string());
  if (pid_ < 0) return false;
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // Every entry of the registry is taken by the servers of the tests beside this one: one of
      // them gives its entry up when it ends.
      if (read_file(log_).find("Too many servers already active") != std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pid_ = spawn(args, log_.string());
        if (pid_ > 0) continue;
      }
      pid_ = -1;
      return false;
    }
    jack_status_t got;
    if (jack_client_t* probe = jack_client_open("probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &got,
                                                name_.c_str())) {
      const bool ready = jack_port_by_name(probe, "system:playback_1") != nullptr;
      jack_client_close(probe);
      if (ready) {
        started_at_ = std::chrono::steady_clock::now();
        killed_ = false;
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  Kill();
  return false;
}

void JackTestServer::Reap() {
  int status = 0;
  if (!wait_for(pid_, kStopLimit, &status)) {
    kill(pid_, SIGKILL);
    wait_for(pid_, kStopLimit, &status);
  }
  pid_ = -1;
}

void JackTestServer::Kill() {
  if (!running()) return;
  kill(pid_, SIGKILL);
  Reap();
  // Its socket stays, naming it, until the server is started again under its name (see
  // ReclaimLeftServers).
  killed_ = true;
}

void JackTestServer::Stop() {
  if (!running()) return;
  kill(pid_, SIGTERM);
  Reap();
  RemoveLeftovers();
}

void JackTestServer::RemoveLeftovers() const {
  // A killed server leaves its socket and semaphores, named after it, in JACK's folder.
  namespace fs = boost::filesystem;
  boost::system::error_code error;
  const std::string mark = "_" + name_ + "_";
  for (fs::directory_iterator it("/dev/shm", error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    if (file.rfind("jack", 0) == 0 && file.find(mark) != std::string::npos) fs::remove(it->path(), error);
  }
}

std::string JackTestServer::log() const { return name_fd_ < 0 ? "no test server name came free" : read_file(log_); }

bool JackTestServer::SetBufferSize(unsigned frames) const {
  const pid_t pid = spawn({"jack_bufsize", std::to_string(frames)}, (dir_ / "jack_bufsize.log").string());
  int status = 0;
  if (pid < 0 || !wait_for(pid, kStopLimit, &status)) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// --- the tests' clients ---

JackPeer::JackPeer(const std::string& name) {
  jack_status_t status;
  // With several servers on the machine a client's opening fails now and then: it is tried again.
  for (int attempt = 0; !client_ && attempt < kOpenAttempts; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kOpenPause);
    client_ = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName), &status);
  }
  if (!client_) return;
  name_ = jack_get_client_name(client_);
  for (const char* port : {"in_1", "in_2"}) {
    if (!jack_port_register(client_, port, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0)) {
      jack_client_close(client_);
      client_ = nullptr;
      return;
    }
  }
  if (jack_activate(client_) != 0) {
    jack_client_close(client_);
    client_ = nullptr;
  }
}

JackPeer::~JackPeer() {
  if (client_) jack_client_close(client_);
}

std::string JackPeer::port(int channel) const { return name_ + ":in_" + std::to_string(channel + 1); }

bool JackPeer::Connect(const std::string& source, const std::string& destination) const {
  if (!client_) return false;
  // A port that a program registered just now is known from the server's next cycle on.
  const auto end = std::chrono::steady_clock::now() + kConnectLimit;
  for (;;) {
    const int result = jack_connect(client_, source.c_str(), destination.c_str());
    if (result == 0 || result == EEXIST) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool JackPeer::Disconnect(const std::string& source, const std::string& destination) const {
  return client_ && jack_disconnect(client_, source.c_str(), destination.c_str()) == 0;
}

std::vector<std::string> JackPeer::Connections(const std::string& port) const {
  std::vector<std::string> list;
  if (!client_) return list;
  jack_port_t* p = jack_port_by_name(client_, port.c_str());
  if (!p) return list;
  if (const char** names = jack_port_get_all_connections(client_, p)) {
    for (const char** n = names; *n; ++n) list.emplace_back(*n);
    jack_free(names);
  }
  std::sort(list.begin(), list.end());
  return list;
}

bool JackPeer::Exists(const std::string& port) const { return client_ && jack_port_by_name(client_, port.c_str()) != nullptr; }

JackRecording::JackRecording(const std::string& name, std::size_t frames) : name_(name), frames_(frames) {
  const std::string file = (dir_ / "recorded.f32").string();
  pid_ = spawn({YOREVA_JACK_RECORDER, name_, file, std::to_string(frames_)}, (dir_ / "recorder.log").string());
  if (pid_ < 0) return;
  const auto end = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < end) {
    if (boost::filesystem::exists(file + ".ready")) {
      ok_ = true;
      return;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

JackRecording::~JackRecording() {
  if (pid_ < 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  if (!wait_for(pid_, kStopLimit, &status)) {
    kill(pid_, SIGKILL);
    wait_for(pid_, kStopLimit, &status);
  }
}

bool JackRecording::EndAfter(int cycles) {
  if (pid_ < 0) return false;
  sigval value{};
  value.sival_int = cycles;
  return sigqueue(pid_, SIGUSR1, value) == 0;
}

std::vector<std::vector<float>> JackRecording::Take(std::chrono::milliseconds limit) {
  int status = 0;
  if (pid_ < 0 || !wait_for(pid_, limit, &status)) return {};
  pid_ = -1;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  xruns_ = std::strtol(read_file(dir_ / "recorded.f32.xruns").c_str(), nullptr, 10);
  const std::string bytes = read_file(dir_ / "recorded.f32");
  const std::size_t n = bytes.size() / sizeof(float) / 2;
  std::vector<std::vector<float>> channels(2, std::vector<float>(n));
  for (std::size_t c = 0; c < 2; ++c) std::memcpy(channels[c].data(), bytes.data() + c * n * sizeof(float), n * sizeof(float));
  return channels;
}

}  // namespace yoreva::testing
