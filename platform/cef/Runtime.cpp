// The runtime's thread and task queue, start and stop, and the subprocess entry with its
// recording JavaScript context.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/Internal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace platform::cef {

namespace {

// The first line that a renderer subprocess prints: its interface version. A subprocess built
// against another interface prints another one.
constexpr const char* kRendererHeader = "cef-renderer-interface 1";
// How long the renderer subprocess may take to print its script.
constexpr int kRendererSeconds = 20;

struct Runtime {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  bool running = false;
  bool stopping = false;
  std::thread thread;
  std::thread::id thread_id;
  std::string log_file;
  std::string script;
  std::string scheme;
  std::map<std::string, int> failures;
  int shutdowns = 0;
  std::size_t most_queued = 0;
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

void run_loop() {
  Runtime& r = runtime();
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock<std::mutex> lock(r.mutex);
      r.wake.wait(lock, [&] { return !r.tasks.empty() || r.stopping; });
      if (r.tasks.empty()) return;
      task = std::move(r.tasks.front());
      r.tasks.pop_front();
    }
    task();
  }
}

bool take_failure(const std::string& call) {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.failures.find(call);
  if (it == r.failures.end() || it->second <= 0) return false;
  --it->second;
  return true;
}

// Runs the subprocess as a renderer and collects what it prints; false when it could not run
// or ended badly, with the reason.
bool run_renderer(const std::string& path, std::string& out, std::string& reason) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  std::string arg0 = path, arg1 = "--type=renderer";
  char* argv[] = {arg0.data(), arg1.data(), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    reason = std::strerror(spawned);
    return false;
  }
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kRendererSeconds);
  bool timed_out = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, int(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, std::size_t(n));
  }
  close(pipe_fds[0]);
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) {
    reason = "it did not end in time";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    // posix_spawn reports a missing program only through the child's exit code 127.
    reason = WIFEXITED(status) ? "exit code " + std::to_string(WEXITSTATUS(status)) : "killed by a signal";
    return false;
  }
  return true;
}

}  // namespace

void detail::log_line(const std::string& line) {
  Runtime& r = runtime();
  std::string file;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    file = r.log_file;
  }
  std::cerr << "[cef] " << line << std::endl;
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << "[cef] " << line << "\n";
}

const std::string& detail::renderer_script() { return runtime().script; }

bool CefPostTask(CefThreadId, std::function<void()> task) {
  Runtime& r = runtime();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.running || r.stopping) return false;
    r.tasks.push_back(std::move(task));
    r.most_queued = std::max(r.most_queued, r.tasks.size());
    // Under the lock: a poster on a thread of its own (a URL request's) may still be signalling
    // when the runtime shuts down, and the shutdown takes the lock before the runtime goes.
    r.wake.notify_one();
  }
  return true;
}

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task) {
  if (!task) return false;
  return CefPostTask(thread, std::function<void()>([task] { task->Execute(); }));
}

bool CefCurrentlyOn(CefThreadId) {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.running && std::this_thread::get_id() == r.thread_id;
}

void CefRegisterInternalScheme(const std::string& scheme) {
  Runtime& r = runtime();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.scheme = scheme;
}

bool CefIsInternalURL(const std::string& url) {
  Runtime& r = runtime();
  std::string scheme;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    scheme = r.scheme;
  }
  if (scheme.empty() || url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(url[i])) != std::tolower(static_cast<unsigned char>(scheme[i]))) {
      return false;
    }
  }
  return true;
}

bool CefInitialize(const CefMainArgs&, const CefSettings& settings, CefRefPtr<CefApp>, void*) {
  Runtime& r = runtime();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.running) return false;
    r.log_file = settings.log_file.ToString();
  }
  if (take_failure("CefInitialize")) {
    detail::log_line("start failed (injected)");
    return false;
  }
  if (settings.multi_threaded_message_loop != 1) {
    detail::log_line("only a multi-threaded message loop is offered");
    return false;
  }
  const std::string helper = settings.browser_subprocess_path.ToString();
  std::string out, reason;
  std::string script;
  if (helper.empty() || !run_renderer(helper, out, reason)) {
    detail::log_line("the subprocess \"" + helper + "\" could not run as a renderer (" +
                     (helper.empty() ? std::string("none given") : reason) +
                     "): pages lack cefQuery and the product values");
  } else {
    const std::size_t eol = out.find('\n');
    const std::string header = out.substr(0, eol);
    if (header != kRendererHeader) {
      detail::log_line("the subprocess \"" + helper + "\" is of another interface (\"" + header.substr(0, 80) +
                       "\"): not started");
      return false;
    }
    script = eol == std::string::npos ? std::string() : out.substr(eol + 1);
  }
  std::string scheme;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.script = script;
    scheme = r.scheme;
    r.stopping = false;
    r.running = true;
    r.most_queued = 0;
    r.thread = std::thread([] {
      {
        std::lock_guard<std::mutex> started(runtime().mutex);
        runtime().thread_id = std::this_thread::get_id();
      }
      run_loop();
    });
  }
  if (!scheme.empty()) detail::register_internal_scheme(scheme);
  detail::log_line("started");
  return true;
}

void CefShutdown() {
  Runtime& r = runtime();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!r.running) return;
    r.stopping = true;
    ++r.shutdowns;
  }
  r.wake.notify_all();
  if (r.thread.joinable()) r.thread.join();
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.running = false;
    r.thread_id = std::thread::id();
  }
  detail::stop_url_requests();
  detail::log_line("shut down");
}

void testing::inject_failure(const std::string& call, int count) {
  std::lock_guard<std::mutex> lock(runtime().mutex);
  runtime().failures[call] = count;
}

int testing::shutdown_count() {
  std::lock_guard<std::mutex> lock(runtime().mutex);
  return runtime().shutdowns;
}

std::size_t testing::most_queued_tasks() {
  std::lock_guard<std::mutex> lock(runtime().mutex);
  return runtime().most_queued;
}

std::string testing::renderer_script() {
  std::lock_guard<std::mutex> lock(runtime().mutex);
  return runtime().script;
}

// --- the recording context of the renderer subprocess ---

namespace {

class StringValue : public CefV8Value {
 public:
  explicit StringValue(const CefString& value) : value_(value) {}
  bool IsString() override { return true; }
  CefString GetStringValue() override { return value_; }
  bool SetValue(const CefString&, CefRefPtr<CefV8Value>, cef_v8_propertyattribute_t) override { return false; }

 private:
  CefString value_;
  IMPLEMENT_REFCOUNTING(StringValue);
};

// The global object: every property set on it becomes a line of the script.
class RecordingGlobal : public CefV8Value {
 public:
  explicit RecordingGlobal(std::string& script) : script_(script) {}
  bool IsString() override { return false; }
  CefString GetStringValue() override { return CefString(); }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) override {
    if (!value || !value->IsString()) return false;
    const std::string name = detail::js_string(key.ToString());
    const std::string text = detail::js_string(value->GetStringValue().ToString());
    if (attribute == V8_PROPERTY_ATTRIBUTE_NONE) {
      script_ += "window[" + name + "] = " + text + ";\n";
    } else {
      script_ += "Object.defineProperty(window, " + name + ", {value: " + text +
                 ", writable: false, enumerable: true, configurable: true});\n";
    }
    return true;
  }

 private:
  std::string& script_;
  IMPLEMENT_REFCOUNTING(RecordingGlobal);
};

class RecordingContext : public CefV8Context {
 public:
  RecordingContext() : global_(new RecordingGlobal(script_)) {}
  CefRefPtr<CefV8Value> GetGlobal() override { return global_; }
  bool Eval(const CefString& code, const CefString&, int, CefRefPtr<CefV8Value>& retval, std::string&) override {
    script_ += code.ToString();
    if (!script_.empty() && script_.back() != '\n') script_ += "\n";
    retval = nullptr;
    return true;
  }
  const std::string& script() const { return script_; }

 private:
  std::string script_;
  CefRefPtr<CefV8Value> global_;
  IMPLEMENT_REFCOUNTING(RecordingContext);
};

}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& value) { return new StringValue(value); }

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void*) {
  std::string type;
  for (int i = 1; i < args.argc; ++i) {
    const std::string arg = args.argv[i] ? args.argv[i] : "";
    if (arg.rfind("--type=", 0) == 0) type = arg.substr(7);
  }
  if (type.empty()) return -1;
  if (type != "renderer") return 0;
  std::string script;
  if (application) {
    if (CefRefPtr<CefRenderProcessHandler> handler = application->GetRenderProcessHandler()) {
      handler->OnWebKitInitialized();
      CefRefPtr<RecordingContext> context = new RecordingContext;
      handler->OnContextCreated(nullptr, nullptr, context);
      script = context->script();
      handler->OnContextReleased(nullptr, nullptr, context);
    }
  }
  std::cout << kRendererHeader << "\n" << script << std::flush;
  return std::cout ? 0 : 1;
}

}  // namespace platform::cef
