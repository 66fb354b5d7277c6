// The runtime's start, thread and stop, the subprocess entry with its recording context, and URL
// requests on the HTTP layer.
#include "platform/cef/CefMessageRouter.h"
#include "platform/cef/CefURLRequest.h"
#include "platform/wininet/LoopbackServer.h"
#include "platform/wininet/WinInet.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace yoreva::testing {
namespace {

namespace fs = boost::filesystem;
using namespace platform::cef;

// A subprocess of the tests: a shell script printing `output` and ending with `code`.
fs::path fake_helper(const TempDir& dir, const std::string& output, int code = 0) {
  // The name is fixed, so a second call with the same folder overwrites the first script.
  const fs::path path = dir / "fake Helper";
  // The output goes to printf as an argument behind %s, so percent signs and backslashes in it
  // stay as they are. It stands in single quotes for the shell and therefore must not contain one
  // itself.
  write_file(path, "#!/bin/sh\nprintf '%s' '" + output + "'\nexit " + std::to_string(code) + "\n");
  // A written file has no execute permission, without which the runtime could not start the
  // script.
  fs::permissions(path, fs::owner_all);
  return path;
}

// The log goes into the test's own folder, where a test can read back why a subprocess was not
// used.
CefSettings settings_for(const TempDir& dir, const fs::path& helper) {
  CefSettings settings;
  settings.browser_subprocess_path = helper.string();
  settings.multi_threaded_message_loop = 1;
  settings.log_file = (dir / "cef_debug.log").string();
  return settings;
}

TEST(CefRuntimeTest, StartsOnceRunsTasksOnItsThreadAndStopsAfterRunningWhatIsQueued) {
  TempDir dir;
  const fs::path helper = fake_helper(dir, "cef-renderer-interface 1\nwindow.x = 1;\n");
  // Before the start there is no runtime thread to take a task, so posting is refused.
  EXPECT_FALSE(CefPostTask(TID_UI, [] {}));
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings_for(dir, helper), nullptr, nullptr));
  // The first line of the helper's output only names the interface and is cut off. The rest is
  // kept to the byte, with its last newline.
  EXPECT_EQ(platform::cef::testing::renderer_script(), "window.x = 1;\n");
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings_for(dir, helper), nullptr, nullptr));
  // The runtime has a thread of its own, so the thread that called CefInitialize does not count as
  // the UI thread.
  EXPECT_FALSE(CefCurrentlyOn(TID_UI));

  // Waiting on the future keeps the promise alive until the task, which holds it by reference, has
  // set it.
  std::promise<bool> on_thread;
  ASSERT_TRUE(CefPostTask(TID_UI, [&] { on_thread.set_value(CefCurrentlyOn(TID_UI)); }));
  EXPECT_TRUE(on_thread.get_future().get());
  // What is queued when it stops still runs, in order.
  std::vector<int> ran;
  std::mutex mutex;
  // The sleep keeps the runtime busy so that the tasks posted next are probably still queued when
  // CefShutdown is called. Without it they could all have run before, and the check would say
  // little about stopping.
  CefPostTask(TID_UI, [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
  for (int i = 0; i < 5; ++i) {
    // The loop variable is captured by value, since it will have moved on by the time the task
    // runs. The vector and the mutex are captured by reference and outlive the shutdown.
    CefPostTask(TID_IO, [&, i] {
      std::lock_guard<std::mutex> lock(mutex);
      ran.push_back(i);
    });
  }
  // Other tests in the same process may have stopped the runtime already, so only the difference
  // counts.
  const int before = platform::cef::testing::shutdown_count();
  CefShutdown();
  // Read without the mutex: CefShutdown returns only after the queued tasks have run, so nothing
  // writes to the vector any more.
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(platform::cef::testing::shutdown_count(), before + 1);
  EXPECT_FALSE(CefPostTask(TID_UI, [] {}));
  // A second stop does nothing.
  CefShutdown();
  EXPECT_EQ(platform::cef::testing::shutdown_count(), before + 1);
}

TEST(CefRuntimeTest, ASubprocessThatCannotRunLeavesPagesWithoutItAndOneOfAnotherInterfaceFails) {
  TempDir dir;
  // A helper that is absent or ends with a non-zero code costs only the script, and the runtime
  // still starts. One that ends with 0 but does not announce interface 1 makes the start fail. So
  // the script of the second row, ending with 3, is tolerated, while "interface 2" and an empty
  // output, both ending with 0, are not.
  const struct {
    std::string output;
    int code;
    bool missing;
    bool starts;
    const char* logged;
  } cases[] = {
      {"", 0, true, true, "pages lack cefQuery"},
      {"cef-renderer-interface 1\nwindow.x = 1;\n", 3, false, true, "pages lack cefQuery"},
      {"cef-renderer-interface 2\nwindow.x = 1;\n", 0, false, false, "of another interface"},
      {"", 0, false, false, "of another interface"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output + std::to_string(c.code));
    // Two rows expect the same message in turn, so the log of the round before must not satisfy
    // the search.
    fs::remove(dir / "cef_debug.log");
    const fs::path helper = c.missing ? dir / "no such Helper" : fake_helper(dir, c.output, c.code);
    EXPECT_EQ(CefInitialize(CefMainArgs(), settings_for(dir, helper), nullptr, nullptr), c.starts);
    EXPECT_NE(read_file(dir / "cef_debug.log").find(c.logged), std::string::npos) << read_file(dir / "cef_debug.log");
    // Only a runtime that started is stopped. Left running, it would make the next round's
    // CefInitialize return false for the wrong reason.
    if (c.starts) {
      // The second row's helper did print a script, but what a failed subprocess printed is
      // dropped.
      EXPECT_EQ(platform::cef::testing::renderer_script(), "");
      CefShutdown();
    }
  }
  // An injected failure starts nothing.
  platform::cef::testing::inject_failure("CefInitialize");
  // The helper is a good one here, so the injected failure alone explains the refusal.
  EXPECT_FALSE(CefInitialize(CefMainArgs(), settings_for(dir, fake_helper(dir, "cef-renderer-interface 1\n")), nullptr,
                             nullptr));
  EXPECT_FALSE(CefPostTask(TID_UI, [] {}));
}

// A render-process handler that sets a value and installs the renderer side of the router.
class RecordingApp : public CefApp, public CefRenderProcessHandler {
 public:
  // One object is both the app and the handler, so the test can look at router_ after the calls.
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  // This has to run before OnContextCreated, which uses router_ without checking it.
  void OnWebKitInitialized() override { router_ = CefMessageRouterRendererSide::Create(CefMessageRouterConfig()); }
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefV8Context> context) override {
    // The value holds what a careless writer of script text would break: double quotes, a closing
    // script tag and a character of three UTF-8 bytes.
    context->GetGlobal()->SetValue("say", CefV8Value::CreateString(CefString("a \"quoted\" </script> \xe6\x97\xa5")),
                                   V8_PROPERTY_ATTRIBUTE_NONE);
    // The router adds its two query functions to the same global object that already holds "say".
    router_->OnContextCreated(browser, frame, context);
  }
  CefRefPtr<CefMessageRouterRendererSide> router_;
  IMPLEMENT_REFCOUNTING(RecordingApp);
};

TEST(CefExecuteProcessTest, WithoutASubprocessTypeEndsAtOnceAndAsARendererPrintsWhatItsHandlerDid) {
  CefRefPtr<RecordingApp> app = new RecordingApp;
  // The argument array needs pointers to writable characters, hence named strings instead of
  // literals. They must live as long as the arrays that point into them.
  std::string program = "helper", other = "--other";
  char* none[] = {program.data(), other.data(), nullptr};
  // With -1 the process is no subprocess and its caller goes on as the main program; 0 or more is
  // an exit code.
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, none), app.get(), nullptr), -1);
  EXPECT_FALSE(app->router_);

  std::string type = "--type=renderer";
  char* renderer[] = {program.data(), type.data(), nullptr};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, renderer), app.get(), nullptr), 0);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // A search from the end that may only match at position 0 tests whether the output starts with
  // this line, the one the runtime looks for when it reads a helper.
  EXPECT_EQ(out.rfind("cef-renderer-interface 1\n", 0), 0u) << out;
  // A string literal that stays one inside a script element.
  EXPECT_NE(out.find("window[\"say\"] = \"a \\\"quoted\\\" \\u003c/script\\u003e \xe6\x97\xa5\";\n"), std::string::npos) << out;
  EXPECT_NE(out.find("window[\"cefQuery\"] = function"), std::string::npos);
  EXPECT_NE(out.find("window[\"cefQueryCancel\"] = function"), std::string::npos);

  // Another subprocess type has no context to record and ends with 0, even without an app.
  std::string gpu = "--type=gpu-process";
  char* other_type[] = {program.data(), gpu.data(), nullptr};
  EXPECT_EQ(CefExecuteProcess(CefMainArgs(2, other_type), nullptr, nullptr), 0);
}

// Collects a URL request's calls and the thread they came on.
class Collector : public CefURLRequestClient {
 public:
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override {
    // The callbacks come on the runtime's thread while the test waits on its own, so the fields
    // are shared under the mutex.
    std::lock_guard<std::mutex> lock(mutex);
    // Once false it stays false, so a single call on a wrong thread is still seen at the end.
    on_runtime = on_runtime && CefCurrentlyOn(TID_UI);
    status = request->GetRequestStatus();
    error = request->GetRequestError();
    http = request->GetResponse()->GetStatus();
    done = true;
    wake.notify_all();
  }
  void OnDownloadProgress(CefRefPtr<CefURLRequest>, std::int64_t current, std::int64_t all) override {
    std::lock_guard<std::mutex> lock(mutex);
    on_runtime = on_runtime && CefCurrentlyOn(TID_UI);
    total = all;
    last = current;
  }
  void OnDownloadData(CefRefPtr<CefURLRequest>, const void* data, std::size_t length) override {
    std::lock_guard<std::mutex> lock(mutex);
    body.append(static_cast<const char*>(data), length);
  }
  // The predicate covers a request that completed before the wait began. False means that 20
  // seconds passed without completion.
  bool wait() {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, std::chrono::seconds(20), [&] { return done; });
  }
  std::mutex mutex;
  std::condition_variable wake;
  bool done = false, on_runtime = true;
  cef_urlrequest_status_t status = UR_UNKNOWN;
  ErrorCode error = ERR_NONE;
  int http = 0;
  std::int64_t total = 0, last = 0;
  std::string body;
  IMPLEMENT_REFCOUNTING(Collector);
};

TEST(CefURLRequestTest, ReadsBodiesWithAndWithoutALengthOnTheRuntimesThreadAndSpeaksOnlyHttp) {
  TempDir dir;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings_for(dir, dir / "none"), nullptr, nullptr));
  // Longer than two chunks of 16 KiB (32768 bytes), so the body has to be put together from
  // several calls.
  const std::string body(40000, 'b');
  LoopbackServer server(
      [&](const HttpExchange& exchange) {
        if (exchange.target == "/sized") return http_response(200, body);
        // Ten bytes are promised and three sent before the connection closes, which must count as
        // a failed transfer although the status was 200.
        if (exchange.target == "/short") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nConnection: close\r\n\r\nabc");
        // Without a Content-Length the closing of the connection ends the body, and the total is
        // reported as -1.
        return "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n" + body.substr(0, 5);
      },
      8);
  // The request status tells how the transfer went, not what the server answered: a 404 whose body
  // arrived whole is UR_SUCCESS. The two addresses that are not HTTP fail with no HTTP status at
  // all.
  const struct {
    std::string url;
    cef_urlrequest_status_t status;
    int http;
    std::int64_t total;
    std::string body;
  } cases[] = {
      {server.url("/sized"), UR_SUCCESS, 200, 40000, body},
      {server.url("/unsized"), UR_SUCCESS, 404, -1, "bbbbb"},
      {server.url("/short"), UR_FAILED, 200, 10, "abc"},
      {"ftp://127.0.0.1/file", UR_FAILED, 0, 0, ""},
      {"file:///etc/passwd", UR_FAILED, 0, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<CefRequest> request = CefRequest::Create();
    request->SetURL(c.url);
    request->SetMethod("GET");
    CefRefPtr<Collector> client = new Collector;
    CefRefPtr<CefURLRequest> url_request = CefURLRequest::Create(request, client.get(), nullptr);
    ASSERT_TRUE(url_request);
    ASSERT_TRUE(client->wait());
    EXPECT_EQ(client->status, c.status);
    EXPECT_EQ(client->http, c.http);
    EXPECT_EQ(client->body, c.body);
    // With no body expected, no progress call need have come, so total and last are not compared.
    if (!c.body.empty()) {
      EXPECT_EQ(client->total, c.total);
      // The last progress call must have counted the whole body received: 3 of the promised 10
      // bytes for "/short".
      EXPECT_EQ(client->last, std::int64_t(c.body.size()));
    }
    EXPECT_TRUE(client->on_runtime);
  }
  CefShutdown();
  // Not while the runtime is stopped.
  CefRefPtr<CefRequest> request = CefRequest::Create();
  // The server is still up and served this address before, so the refusal comes from the stopped
  // runtime.
  request->SetURL(server.url("/sized"));
  EXPECT_FALSE(CefURLRequest::Create(request, new Collector, nullptr));
}

// A request whose server stops answering is still under way when the runtime stops: the shut-down
// cancels it and waits for its thread, so that nothing of it touches the HTTP layer afterwards.
TEST(CefURLRequestTest, AShutDownStopsTheRequestsUnderWayAndWaitsForThem) {
  TempDir dir;
  StallingServer server;
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings_for(dir, dir / "none"), nullptr, nullptr));
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(server.url("/silent"));
  CefRefPtr<Collector> client = new Collector;
  // The returned reference is dropped at once, so the request has to stay alive without its
  // caller.
  ASSERT_TRUE(CefURLRequest::Create(request, client.get(), nullptr));
  // The shutdown must meet a transfer that has reached the server, not one whose thread has yet to
  // connect.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.connections() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(server.connections(), 1);
  const auto start = std::chrono::steady_clock::now();
  CefShutdown();
  // A bound on a hang (the transfer's own timeout is a minute), not a figure of speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Checked right after CefShutdown without any wait: a request thread that was merely told to
  // stop could still hold handles here.
  EXPECT_EQ(platform::wininet::testing::open_handles(), 0u) << "the request's thread still holds its handles";
}

// Takes each chunk slowly, as a busy runtime thread would, and keeps only the count.
class SlowReader : public CefURLRequestClient {
 public:
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override {
    std::lock_guard<std::mutex> lock(mutex);
    status = request->GetRequestStatus();
    done = true;
    wake.notify_all();
  }
  void OnDownloadProgress(CefRefPtr<CefURLRequest>, std::int64_t, std::int64_t) override {}
  void OnDownloadData(CefRefPtr<CefURLRequest>, const void*, std::size_t length) override {
    // The sleep comes before the lock, so the waiting test can read the count meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::lock_guard<std::mutex> lock(mutex);
    received += length;
    wake.notify_all();
  }
  // The predicate runs with the mutex held, so it may read received and done directly but must not
  // lock the mutex itself.
  template <class Predicate>
  bool wait(Predicate predicate) {
    std::unique_lock<std::mutex> lock(mutex);
    return wake.wait_for(lock, std::chrono::seconds(20), predicate);
  }
  std::mutex mutex;
  std::condition_variable wake;
  std::size_t received = 0;
  bool done = false;
  cef_urlrequest_status_t status = UR_UNKNOWN;
  IMPLEMENT_REFCOUNTING(SlowReader);
};

// A server that sends as fast as it can, to a runtime thread that takes its time: the transfer
// keeps pace with the runtime thread, so the chunks waiting in its queue stay few.
TEST(CefURLRequestTest, ASlowRuntimeThreadSlowsTheTransferInsteadOfQueueingTheBody) {
  TempDir dir;
  // 256 MiB are 16384 chunks of 16 KiB. At 2 ms each they would take over half a minute, so the
  // body is far from complete when the test cancels.
  EndlessServer server("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", std::uint64_t(256) << 20);
  ASSERT_TRUE(CefInitialize(CefMainArgs(), settings_for(dir, dir / "none"), nullptr, nullptr));
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(server.url("/endless"));
  CefRefPtr<SlowReader> client = new SlowReader;
  CefRefPtr<CefURLRequest> url_request = CefURLRequest::Create(request, client.get(), nullptr);
  ASSERT_TRUE(url_request);
  // Some hundred chunks taken, at 2 ms each.
  ASSERT_TRUE(client->wait([&] { return client->received >= std::size_t(100) * 16384; }));
  // Each queued task holds a chunk of 16 KiB.
  EXPECT_LE(platform::cef::testing::most_queued_tasks(), 8u);
  // A cancelled request still completes, and its client hears of it through OnRequestComplete. The
  // connection has to end as well, which the server's side shows.
  url_request->Cancel();
  ASSERT_TRUE(client->wait([&] { return client->done; }));
  EXPECT_EQ(client->status, UR_CANCELED);
  ASSERT_TRUE(server.wait_ended(1, std::chrono::seconds(10)));
  EXPECT_EQ(server.hung_up(), 1);
  CefShutdown();
}

}  // namespace
}  // namespace yoreva::testing
