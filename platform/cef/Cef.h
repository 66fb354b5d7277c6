#pragma once
// A small stand-in for the embedded browser runtime the web pages call: reference counting,
// runtime strings, the runtime's thread and task queue, start and stop, and the subprocess entry.
// Browsers, their clients and handlers are in CefBrowser.h; resources, the query router and URL
// requests have headers of their own.
//
// What stands under it:
// - The runtime is one thread of its own with a task queue (TID_UI and TID_IO both name it). The
//   client callbacks run there; `CefShutdown` runs what is queued and joins it.
// - Browsers are the toolkit's web views on WebKitGTK, made and driven on the GUI thread.
// - WebKitGTK starts its own web processes, never the subprocess executable. So `CefInitialize`
//   runs the subprocess once, as a renderer (`--type=renderer`): its render-process handler runs
//   on a recording JavaScript context (see `CefV8Context`) and what it did there is printed as a
//   script, which every frame of every browser then runs before its own scripts. A subprocess of
//   another interface version makes `CefInitialize` fail; one that cannot run leaves the pages
//   without it, and the runtime's log says so.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace platform::cef {

// --- reference counting ---

class CefBaseRefCounted {
 public:
  virtual void AddRef() const = 0;
  virtual bool Release() const = 0;
  virtual bool HasOneRef() const = 0;
  virtual bool HasAtLeastOneRef() const = 0;

 protected:
  virtual ~CefBaseRefCounted() = default;
};

// Thread-safe counting for a class and every counted interface it derives from.
#define IMPLEMENT_REFCOUNTING(ClassName)                                                         \
 public:                                                                                         \
  void AddRef() const override { ref_count_.fetch_add(1, std::memory_order_relaxed); }           \
  bool Release() const override {                                                                \
    if (ref_count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {                               \
      delete static_cast<const ClassName*>(this);                                                \
      return true;                                                                               \
    }                                                                                            \
    return false;                                                                                \
  }                                                                                              \
  bool HasOneRef() const override { return ref_count_.load(std::memory_order_acquire) == 1; }    \
  bool HasAtLeastOneRef() const override { return ref_count_.load(std::memory_order_acquire) >= 1; } \
                                                                                                 \
 private:                                                                                        \
  mutable std::atomic<int> ref_count_{0}

template <class T>
class CefRefPtr {
 public:
  CefRefPtr() = default;
  CefRefPtr(std::nullptr_t) {}
  CefRefPtr(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  CefRefPtr(const CefRefPtr& other) : CefRefPtr(other.p_) {}
  template <class U>
  CefRefPtr(const CefRefPtr<U>& other) : CefRefPtr(other.get()) {}
  CefRefPtr(CefRefPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ~CefRefPtr() {
    if (p_) p_->Release();
  }
  CefRefPtr& operator=(CefRefPtr other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  bool operator==(const CefRefPtr& other) const { return p_ == other.p_; }
  bool operator!=(const CefRefPtr& other) const { return p_ != other.p_; }

 private:
  T* p_ = nullptr;
};

// --- strings ---

// The runtime's string: UTF-16, made from UTF-8 or wide text.
class CefString {
 public:
  CefString() = default;
  CefString(const char* utf8) : CefString(std::string(utf8 ? utf8 : "")) {}
  CefString(const std::string& utf8);
  CefString(const wchar_t* wide) : CefString(std::wstring(wide ? wide : L"")) {}
  CefString(const std::wstring& wide);
  CefString(const std::u16string& utf16) : text_(utf16) {}

  std::string ToString() const;  // UTF-8
  std::wstring ToWString() const;
  const std::u16string& ToString16() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t length() const { return text_.size(); }
  void clear() { text_.clear(); }
  bool operator==(const CefString& other) const { return text_ == other.text_; }
  bool operator!=(const CefString& other) const { return text_ != other.text_; }
  bool operator<(const CefString& other) const { return text_ < other.text_; }

 private:
  std::u16string text_;
};

// --- threads and tasks ---

enum CefThreadId { TID_UI, TID_IO };

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

// Queues a task on the runtime's thread; false when the runtime is not running.
bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task);
bool CefPostTask(CefThreadId thread, std::function<void()> task);
// Whether the calling thread is the runtime's thread.
bool CefCurrentlyOn(CefThreadId thread);

// --- start and stop ---

struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int count, char** values) : argc(count), argv(values) {}
  int argc = 0;
  char** argv = nullptr;
};

// Every field starts zero or empty.
struct CefSettings {
  CefString browser_subprocess_path;
  int multi_threaded_message_loop = 0;
  int windowless_rendering_enabled = 0;
  int no_sandbox = 0;
  CefString cache_path;
  CefString user_agent;
  CefString product_version;
  CefString locale;
  CefString log_file;
  int log_severity = 0;
  CefString resources_dir_path;
  CefString locales_dir_path;
  CefString accept_language_list;
  int remote_debugging_port = 0;
};

class CefApp;

// Starts the runtime once per process, on the GUI thread, after the toolkit has started: runs the
// subprocess as a renderer (see above) and the runtime's thread. Only a multi-threaded message
// loop is offered (the runtime never runs on the caller's loop). False, with nothing started,
// when it already runs, when the subprocess answers with another interface version, or when a
// failure was injected.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windows_sandbox_info);
// Runs what is queued on the runtime's thread and joins it. Browsers must be closed before.
void CefShutdown();

// The subprocess entry: -1 when the command line names no subprocess type (the caller is not a
// subprocess), otherwise the subprocess's exit code. As a renderer it prints the script that
// its render-process handler made on the recording context.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windows_sandbox_info);

// The custom scheme of the program's internal origin. WebKitGTK lets no program serve http, so
// the pages come from a scheme of their own: registered with the web engine once per process when
// the runtime starts, its requests go to the resource calls of the requesting browser's client.
// Call before `CefInitialize`.
void CefRegisterInternalScheme(const std::string& scheme);
// Whether the address is on the internal scheme.
bool CefIsInternalURL(const std::string& url);

namespace testing {
// Makes the next `count` calls of the named function fail. Known: "CefInitialize".
void inject_failure(const std::string& call, int count = 1);
// How often `CefShutdown` has run in this process.
int shutdown_count();
// The most tasks that waited in the runtime's queue at once since it last started.
std::size_t most_queued_tasks();
// The script that every frame runs first (empty when the subprocess could not run).
std::string renderer_script();
}  // namespace testing

}  // namespace platform::cef
