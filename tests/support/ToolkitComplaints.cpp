#include "support/ToolkitComplaints.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace yoreva::testing {

// The standard error as a pipe whose reader passes every write on to the standard error it found
// and keeps the text since the last `take`.
class ToolkitComplaintGuard::Tap {
 public:
  Tap() {
    int data[2] = {-1, -1};
    if (pipe2(data, O_CLOEXEC) != 0) return;
    if (pipe2(wake_, O_CLOEXEC) != 0) {
      close(data[0]);
      close(data[1]);
      return;
    }
    std::fflush(stderr);
    passed_to_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (passed_to_ < 0) {
      for (int fd : {data[0], data[1], wake_[0], wake_[1]}) close(fd);
      return;
    }
    read_ = data[0];
    fcntl(read_, F_SETFL, fcntl(read_, F_GETFL) | O_NONBLOCK);
    // The copy on the standard error's number is inherited by the programs a test starts.
    dup2(data[1], STDERR_FILENO);
    close(data[1]);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A report ends the program at once: straight to where it is read.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(passed_to_)));
#endif
    reader_ = std::thread([this] { Run(); });
  }

  ~Tap() {
    if (passed_to_ < 0) return;
    std::fflush(stderr);
    dup2(passed_to_, STDERR_FILENO);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The leak report at the program's end comes after the copy has gone.
    __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(STDERR_FILENO)));
#endif
    const char stop = 0;
    while (write(wake_[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_.join();
    // What is still in the pipe; programs that a test started and left running may keep its
    // other end open.
    {
      std::lock_guard<std::mutex> hold(mutex_);
      Drain();
    }
    for (int fd : {read_, wake_[0], wake_[1], passed_to_}) close(fd);
  }

  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;

  // Everything written to the standard error (by this program, up to the call) since the last.
  std::string take() {
    std::fflush(stderr);
    std::lock_guard<std::mutex> hold(mutex_);
    Drain();
    std::string taken;
    taken.swap(text_);
    return taken;
  }

 private:
  void Run() {
    pollfd fds[2] = {{read_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (fds[1].revents != 0) return;
      std::lock_guard<std::mutex> hold(mutex_);
      Drain();
    }
  }

  // Reads what the pipe holds, keeps it and passes it on. The caller holds the mutex.
  void Drain() {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(read_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      text_.append(buffer, static_cast<std::size_t>(n));
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = write(passed_to_, buffer + done, static_cast<std::size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += w;
      }
    }
  }

  int read_ = -1;
  int wake_[2] = {-1, -1};
  int passed_to_ = -1;
  std::mutex mutex_;
  std::string text_;
  std::thread reader_;
};

namespace {

// Fails the running test, or outside a test the program, for the complaints written since the
// last check.
class ComplaintListener : public ::testing::EmptyTestEventListener {
 public:
  explicit ComplaintListener(ToolkitComplaintGuard::Tap& tap) : tap_(tap) {}

  void OnEnvironmentsSetUpEnd(const ::testing::UnitTest&) override { Check(); }
  // Before the result is printed: the listeners hear of a test's end in reverse order.
  void OnTestEnd(const ::testing::TestInfo&) override { Check(); }
  void OnEnvironmentsTearDownEnd(const ::testing::UnitTest&) override { Check(); }

 private:
  void Check() {
    for (const std::string& line : ToolkitComplaintGuard::complaints(tap_.take())) {
      ADD_FAILURE() << "the toolkit complained: " << line;
    }
  }

  ToolkitComplaintGuard::Tap& tap_;
};

}  // namespace

ToolkitComplaintGuard::ToolkitComplaintGuard() : tap_(std::make_unique<Tap>()), listener_(new ComplaintListener(*tap_)) {
  ::testing::UnitTest::GetInstance()->listeners().Append(listener_);
}

ToolkitComplaintGuard::~ToolkitComplaintGuard() {
  delete ::testing::UnitTest::GetInstance()->listeners().Release(listener_);
}

std::vector<std::string> ToolkitComplaintGuard::complaints(const std::string& text) {
  // As GLib's default writer puts a warning, critical or error of any library at the start of a
  // line: "(program:pid): GdkPixbuf-CRITICAL **: ...", and of no domain
  // "** (program:pid): WARNING **: ..." (the program's part may be turned off). Other levels have
  // no " **" after theirs; a message that quotes a complaint quotes it after its own level.
  static const std::regex complaint(
      R"(^(\*\* (\(.*:[0-9]+\): )?|(\(.*:[0-9]+\): )?[^ ]+-)(WARNING|CRITICAL|ERROR)( \(recursed\))? \*\*: )");
  std::vector<std::string> found;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (std::regex_search(line, complaint)) found.push_back(line);
  }
  return found;
}

}  // namespace yoreva::testing
