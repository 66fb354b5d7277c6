// Page windows in real WebKit views: pages of the internal origin, the query functions and their
// answers, the product values in every frame, load errors, context menus, and windows opened,
// closed and opened again.
#include "app/webview/ClientHandler.h"
#include "app/webview/SongListHandler.h"
#include "app/webview/WebViewDialog.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceZip.h"
#include "platform/wininet/LoopbackServer.h"
#include "support/Artefacts.h"
#include "support/LogCapture.h"
#include "support/ScreenPixels.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"

#include <gtk/gtk.h>
#include <wx/webview.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace yoreva::testing {
namespace {

namespace fs = boost::filesystem;
using namespace platform::cef;
using app::ClientHandler;
using app::WebViewDialog;

// The subprocess beside the program in the build.
fs::path helper() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "yoreva Helper"; }

// Each answer is added to `results` with the prefix ok: or fail:, which the tests read back by
// script. ask() returns the query's id, needed later for cefQueryCancel. The iframe's address is
// relative, so it resolves beside whichever address the page was loaded from.
const char* kQueryPage = R"(<!DOCTYPE html><html><head><title>query</title></head><body><script>
window.results = [];
function ask(request, persistent) {
  return cefQuery({request: request, persistent: !!persistent,
                   onSuccess: function(reply) { results.push('ok:' + reply); },
                   onFailure: function(code, text) { results.push('fail:' + code); }});
}
</script><iframe src="child.html"></iframe></body></html>)";
// With no margin and a link 300 pixels high, a click near the top left corner is sure to hit the
// link, and target="_blank" asks for a new window.
const char* kPopupPage = R"(<!DOCTYPE html><html><body style="margin:0">
<a id="link" href="child.html" target="_blank" style="display:block;width:100%;height:300px">open</a></body></html>)";
// Used both as the iframe of the query page and as the popup's page. It keeps a `results` list of
// its own, so an answer that reached the wrong frame would show. It has no title, which is why the
// popup test looks for a window titled with the address.
const char* kChildPage = R"(<!DOCTYPE html><html><body><script>
window.results = [];
function ask(request) {
  return cefQuery({request: request, onSuccess: function(reply) { results.push('ok:' + reply); },
                   onFailure: function(code) { results.push('fail:' + code); }});
}
</script></body></html>)";

// A query handler that records what it was asked and answers by the request: "thread" from a
// thread of its own, "decline" not at all (declined), "hold" later (kept).
class RecordingHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  // Returning true takes the query and promises an answer through the callback; returning false
  // declines it, and the page then sees failure -1. The lock is needed because queries arrive on
  // the runtime's thread while the test polls the counts on its own. The answering thread is
  // detached and copies the callback and the text, so it depends on neither the handler nor the
  // request.
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, std::int64_t id, const CefString& request, bool,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    const std::string text = request.ToString();
    std::lock_guard<std::mutex> lock(mutex);
    queries.push_back(text);
    if (text == "decline") return false;
    if (text == "hold") {
      // Keeping the callback leaves the query open, so that the page or a navigation has something
      // to cancel.
      held[id] = callback;
      return true;
    }
    std::thread([callback, text] { callback->Success("re:" + text); }).detach();
    return true;
  }
  // Called for a query that the page cancelled and for one ended by a navigation. Erasing an id
  // that is not held does nothing, so the order of answer and cancellation does not matter here.
  void OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, std::int64_t id) override {
    std::lock_guard<std::mutex> lock(mutex);
    cancelled.push_back(id);
    held.erase(id);
  }
  std::size_t count_queries() {
    std::lock_guard<std::mutex> lock(mutex);
    return queries.size();
  }
  std::size_t count_cancelled() {
    std::lock_guard<std::mutex> lock(mutex);
    return cancelled.size();
  }

  std::mutex mutex;
  std::vector<std::string> queries;
  std::vector<std::int64_t> cancelled;
  std::map<std::int64_t, CefRefPtr<CefMessageRouterBrowserSide::Callback>> held;
};

// A page window of the tests: its size, its handler, then its browser.
class PageWindow : public WebViewDialog {
 public:
  // The order matters: the size is set first so that the browser is created at its final size, and
  // the query handler is in place before CreateBrowser, so that the first page's queries already
  // find it. The default argument is evaluated per call, so windows opened without a handler do
  // not share one.
  PageWindow(const wxString& title, const fs::path& folder, const std::string& url,
             std::shared_ptr<CefMessageRouterBrowserSide::Handler> handler = std::make_shared<RecordingHandler>(),
             wxSize size = {480, 360})
      : WebViewDialog(title, from_utf8(folder.string()), from_utf8((folder / "bundle").string())), handler_(handler) {
    SetClientSize(size);
    client_handler().query_handler = handler;
    CreateBrowser(url);
  }
  // The browser's native handle is the wxWebView itself in this build. The result is null before
  // the browser exists and after it has gone, so polling code checks it on each pass.
  wxWebView* view() const {
    CefRefPtr<CefBrowser> browser = client_handler().GetBrowser();
    return browser ? static_cast<wxWebView*>(browser->GetHost()->GetWindowHandle()) : nullptr;
  }
  std::shared_ptr<CefMessageRouterBrowserSide::Handler> handler_;
};

// The runtime is started once for the whole suite and not per test, so the tests share it together
// with the folder of pages. Each test opens its own windows and closes them again before it ends.
class WebViewTest : public ::testing::Test {
 protected:
  // The pages and the archive are written before the runtime starts, and the internal scheme is
  // registered before CefInitialize, as the runtime takes its schemes at start-up. With the
  // multi-threaded message loop the handlers run on a thread other than the test's. A failed start
  // prints the runtime's own log.
  static void SetUpTestSuite() {
    folder_ = new TempDir;
    fs::create_directories(*folder_ / "bundle");
    write_file(*folder_ / "bundle" / "query.html", kQueryPage);
    write_file(*folder_ / "bundle" / "child.html", kChildPage);
    write_file(*folder_ / "bundle" / "other.html", "<html><body>other</body></html>");
    write_file(*folder_ / "bundle" / "popup.html", kPopupPage);
    // The web-interface archive with the three pages, each under its own title.
    core::ResourceZip zip(from_utf8((*folder_ / "yoreva_ui.bin").string()));
    for (const char* page : {"about", "home", "welcome"}) {
      zip.add_entry(from_utf8(std::string(page) + "/index.html"),
                    std::make_unique<std::istringstream>(std::string("<html><head><title>") + page +
                                                         " page</title></head><body style='background:#2a6'>" + page +
                                                         "</body></html>"));
    }
    ASSERT_TRUE(zip.write_out({}));
    CefRegisterInternalScheme(app::kInternalScheme);
    CefSettings settings;
    settings.browser_subprocess_path = helper().string();
    settings.multi_threaded_message_loop = 1;
    settings.log_file = (*folder_ / "cef_debug.log").string();
    ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) << read_file(*folder_ / "cef_debug.log");
  }
  // The runtime stops before its folder is deleted, because its log file and the served pages lie
  // there. Resetting the pointer lets a derived suite run the set-up again.
  static void TearDownTestSuite() {
    CefShutdown();
    delete folder_;
    folder_ = nullptr;
  }

  // Opens a window on the address and waits until its page is there.
  PageWindow* open(const std::string& url, std::shared_ptr<RecordingHandler> handler = std::make_shared<RecordingHandler>(),
                   const wxString& title = "page") {
    // The toolkit owns the window, which lives until close() destroys it.
    auto* window = new PageWindow(title, folder_->path(), url, handler);
    window->Show();
    EXPECT_TRUE(PumpUntil(
        [&] {
          // The address is compared as well because a view that has not begun to load is also
          // idle. The script check comes last, once the view exists and is no longer busy. On a
          // timeout the expectation fails but the window is still returned, so callers go on to
          // their own checks.
          return window->view() && window->view()->GetCurrentURL() == wxString::FromUTF8(url) &&
                 !window->view()->IsBusy() && Script(window, "document.readyState") == "complete";
        },
        15000));
    return window;
  }
  // Closes the window and waits until its browser is gone.
  static void close(PageWindow* window) {
    // Takes a reference to the client handler before the window is destroyed, so that the polling
    // below does not reach through a deleted window.
    ClientHandler* keep = &window->client_handler();
    CefRefPtr<ClientHandler> handler(keep);
    window->Destroy();
    EXPECT_TRUE(PumpUntil([&] { return !handler->GetBrowser(); }, 5000));
  }
  // The script's result as text; "" when it fails.
  static std::string Script(PageWindow* window, const std::string& code) {
    // A missing view and a failed script both give "", so a poll simply tries again. A script
    // whose true result is empty cannot be told from a failure.
    wxString out;
    if (!window->view() || !window->view()->RunScript(wxString::FromUTF8(code), &out)) return std::string();
    return out.utf8_string();
  }
  static bool WaitScript(PageWindow* window, const std::string& code, const std::string& expected, int ms = 8000) {
    // Runs the script again and again until it matches, so `code` must only read. Calls with an
    // effect, such as ask(), go through Script once and their results are then awaited here.
    return PumpUntil([&] { return Script(window, code) == expected; }, ms);
  }

  static TempDir* folder_;
  DisplayLock display_;
};
TempDir* WebViewTest::folder_ = nullptr;

TEST_F(WebViewTest, QueriesReachTheHandlerAndTheirAnswersThePage) {
  auto handler = std::make_shared<RecordingHandler>();
  PageWindow* window = open(std::string(app::kInternalOrigin) + "/bundle/query.html", handler);
  // Three times "function" also shows that the iframe has loaded and defined its own ask(), which
  // the next step calls.
  ASSERT_TRUE(WaitScript(window, "typeof cefQuery + typeof cefQueryCancel + typeof frames[0].ask", "functionfunctionfunction"));

  // Answered from another thread; declined; the iframe's own query reaches the iframe.
  Script(window, "ask('thread'); ask('decline'); frames[0].ask('inner');");
  // The two answers come from different threads in either order, so the list is sorted before it
  // is compared. "re:" is the handler's mark, and -1 is the declined query.
  EXPECT_TRUE(WaitScript(window, "results.slice().sort().join()", "fail:-1,ok:re:thread")) << Script(window, "results.join()");
  EXPECT_TRUE(WaitScript(window, "frames[0].results.join()", "ok:re:inner"));

  // A query cancelled by the page: the handler hears of it, and its late answer is dropped.
  Script(window, "window.held = ask('hold');");
  // The fourth query after "thread", "decline" and "inner". Waiting for it makes sure that the
  // handler holds the query before the page cancels it.
  ASSERT_TRUE(PumpUntil([&] { return handler->count_queries() == 4; }, 5000));
  Script(window, "cefQueryCancel(held);");
  EXPECT_TRUE(PumpUntil([&] { return handler->count_cancelled() == 1; }, 5000));

  // A navigation cancels what is pending.
  Script(window, "ask('hold'); window.old = true;");
  // `old` marks the present document. The navigation goes to the same address, so the address
  // alone could not tell when the new page is there; the mark being undefined does.
  ASSERT_TRUE(PumpUntil([&] { return handler->count_queries() == 5; }, 5000));
  window->view()->LoadURL(wxString::FromUTF8(std::string(app::kInternalOrigin) + "/bundle/query.html"));
  EXPECT_TRUE(PumpUntil([&] { return handler->count_cancelled() == 2; }, 5000));
  ASSERT_TRUE(WaitScript(window, "typeof old + typeof cefQuery + typeof ask", "undefinedfunctionfunction"));
  Script(window, "ask('again');");
  // The new page's list starts empty, so this single entry also shows that no answer meant for the
  // old page reached it.
  EXPECT_TRUE(WaitScript(window, "results.join()", "ok:re:again"));
  close(window);
}

TEST_F(WebViewTest, PagesOffTheInternalOriginHaveEveryQueryRefused) {
  LoopbackServer server([](const HttpExchange&) { return http_response(200, kQueryPage, "Content-Type: text/html\r\n"); }, 8);
  auto handler = std::make_shared<RecordingHandler>();
  // Served over http.
  PageWindow* window = open(server.url("/query.html"), handler);
  ASSERT_TRUE(WaitScript(window, "typeof cefQuery", "function"));
  Script(window, "ask('thread'); ask('hold');");
  // The functions exist on such a page, but both queries fail with -2 and not with the -1 of a
  // handler that declined. "hold" failing too shows that the answer did not come from the handler,
  // which would have kept it open.
  EXPECT_TRUE(WaitScript(window, "results.join()", "fail:-2,fail:-2")) << Script(window, "results.join()");
  close(window);

  // Opened on the internal origin, then navigated away.
  window = open(std::string(app::kInternalOrigin) + "/bundle/query.html", handler);
  ASSERT_TRUE(WaitScript(window, "typeof cefQuery", "function"));
  Script(window, "window.old = true;");
  window->view()->LoadURL(wxString::FromUTF8(server.url("/query.html")));
  // The missing mark proves a new document and the protocol proves that it is the http one, so the
  // next query cannot still run on the internal page.
  ASSERT_TRUE(WaitScript(window, "typeof old + typeof cefQuery + typeof ask + location.protocol",
                         "undefinedfunctionfunctionhttp:", 10000));
  Script(window, "ask('thread');");
  EXPECT_TRUE(WaitScript(window, "results.join()", "fail:-2"));
  // The same handler served both windows, so a count of zero covers the page opened over http and
  // the one navigated to it.
  EXPECT_EQ(handler->count_queries(), 0u);
  close(window);
}

TEST_F(WebViewTest, EveryFrameHoldsTheProductValuesAgainAfterAReload) {
  PageWindow* window = open(std::string(app::kInternalOrigin) + "/bundle/query.html");
  const std::string values =
      "[productName, productVersion, typeof productCopyright, frames[0].productName, frames[0].productVersion].join()";
  const std::string expected = "YOREVA,2.7.0.308,string,YOREVA,2.7.0.308";
  ASSERT_TRUE(WaitScript(window, values, expected)) << Script(window, values);
  EXPECT_NE(Script(window, "productCopyright").find("BRENNIX DESIGN"), std::string::npos);
  // A page may change its own values; a reload gives them back.
  Script(window, "productName = 'changed'; delete window.productVersion;");
  // The assignment and the delete must both take effect first; otherwise the values found after
  // the reload would prove nothing.
  EXPECT_EQ(Script(window, "productName + typeof productVersion"), "changedundefined");
  window->view()->Reload();
  EXPECT_TRUE(WaitScript(window, values, expected)) << Script(window, values);
  close(window);
}

TEST_F(WebViewTest, AddressesThatNothingServesFailWithTheirErrorLogged) {
  LogCapture log;
  PageWindow* window = open(std::string(app::kInternalOrigin) + "/bundle/other.html");
  // Besides plain missing files there are encoded forms: %2e%2e is "..", %5c is a backslash and
  // %00 a null byte. Taken as a separator, the backslashes would lead to other.html, and cut at
  // the null byte the last path would too. That page exists, so either mistake would load it and
  // log no error.
  for (const char* path : {"/bundle/missing.html", "/nothing/here.html", "/ui.bin/none.html", "/bundle/%2e%2e/secret.html",
                           "/bundle/sub%5c..%5cother.html", "/bundle/other.html%00.txt"}) {
    SCOPED_TRACE(path);
    // The search starts where the log ended before this load, so an earlier address's error cannot
    // satisfy it.
    const std::size_t before = log.text().size();
    window->view()->LoadURL(wxString::FromUTF8(std::string(app::kInternalOrigin) + path));
    EXPECT_TRUE(PumpUntil([&] { return log.text().find("OnLoadError -6", before) != std::string::npos; }, 8000))
        << log.text();
  }
  close(window);
}

// The web view of the top-level window titled `title`, with that window; null when there is none.
wxWebView* PopupView(const wxString& title, wxWindow*& frame) {
  // The title must match exactly, and only direct children of the window are searched. `frame` is
  // written only when a view is found, so the caller's value stays as it was otherwise.
  for (wxWindow* window : wxTopLevelWindows) {
    auto* top = dynamic_cast<wxTopLevelWindow*>(window);
    if (!top || top->GetTitle() != title) continue;
    for (wxWindow* child : top->GetChildren()) {
      if (auto* view = dynamic_cast<wxWebView*>(child)) {
        frame = top;
        return view;
      }
    }
  }
  return nullptr;
}

TEST_F(WebViewTest, APopupOpensAsABrowserOfItsOwnWithoutTheQueryFunctionsAndLeavesThePageItsHandler) {
  auto handler = std::make_shared<RecordingHandler>();
  PageWindow* window = open(std::string(app::kInternalOrigin) + "/bundle/popup.html", handler);
  // Kept for the IsSame checks below, which would fail if the popup's browser had taken the place
  // of the page's.
  const CefRefPtr<CefBrowser> page = window->client_handler().GetBrowser();
  window->Raise();
  // The click is a real pointer event, so the window must be in front and the pointer in place
  // first; the pauses give the desktop time for both.
  Pump(300);
  wxUIActionSimulator mouse;
  mouse.MouseMove(window->view()->GetScreenPosition() + wxPoint(40, 40));
  Pump(100);
  mouse.MouseClick();
  const wxString address = wxString::FromUTF8(std::string(app::kInternalOrigin) + "/bundle/child.html");
  wxWindow* popup_frame = nullptr;
  wxWebView* popup = nullptr;
  ASSERT_TRUE(PumpUntil([&] { return (popup = PopupView(address, popup_frame)) != nullptr; }, 10000));
  // Once its page runs, it has neither the query functions nor the product values.
  wxString out;
  EXPECT_TRUE(PumpUntil(
      [&] {
        // Until the page's script has run, typeof ask is "undefined", so waiting for a leading
        // "function" waits for the page itself. The exact comparison follows outside the loop,
        // where the absent names mean something.
        return popup->RunScript("typeof ask + typeof cefQuery + typeof productName", &out) &&
               out.StartsWith("function");
      },
      10000));
  EXPECT_EQ(out, "functionundefinedundefined");
  // The page window still holds its own browser, and its queries still reach its handler after
  // the popup closed.
  EXPECT_TRUE(window->client_handler().GetBrowser()->IsSame(page));
  popup_frame->Destroy();
  Pump(300);
  EXPECT_TRUE(window->client_handler().GetBrowser()->IsSame(page));
  window->view()->LoadURL(wxString::FromUTF8(std::string(app::kInternalOrigin) + "/bundle/query.html"));
  ASSERT_TRUE(WaitScript(window, "typeof ask + typeof cefQuery", "functionfunction"));
  Script(window, "ask('after');");
  EXPECT_TRUE(WaitScript(window, "results.join()", "ok:re:after"));
  close(window);
}

// The visible pop-up windows of the toolkit (a context menu is one).
int VisiblePopups() {
  // A menu's window may exist without being shown, so only mapped windows count. The list returned
  // by the toolkit belongs to the caller and is freed, but the windows in it are not.
  int count = 0;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    if (gtk_window_get_window_type(window) == GTK_WINDOW_POPUP && gtk_widget_get_mapped(GTK_WIDGET(window))) ++count;
  }
  g_list_free(windows);
  return count;
}

TEST_F(WebViewTest, ThreeWindowsOpenCloseAndOpenAgainEachWithItsPageAndNoContextMenu) {
  const struct {
    const char* title;
    const char* page;
  } pages[] = {{"About", "about"}, {"Home", "home"}, {"Welcome", "welcome"}};
  cv::Mat4b shot;
  // The second round opens each page again after its first window and browser have gone.
  for (int round = 0; round < 2; ++round) {
    for (const auto& p : pages) {
      SCOPED_TRACE(std::string(p.page) + " round " + std::to_string(round));
      PageWindow* window = open(std::string(app::kInternalOrigin) + "/ui.bin/" + p.page + "/index.html",
                                std::make_shared<RecordingHandler>(), p.title);
      EXPECT_TRUE(WaitScript(window, "document.title", std::string(p.page) + " page"));
      // The browser fills the client area.
      EXPECT_EQ(window->view()->GetSize(), window->GetClientSize());
      window->SetClientSize(wxSize(520, 380));
      // The view has to follow the window's new client size without a call from the test.
      EXPECT_TRUE(PumpUntil([&] { return window->view()->GetSize() == wxSize(520, 380); }));

      // A right click on the page shows no menu.
      window->Raise();
      Pump(300);
      wxUIActionSimulator mouse;
      mouse.MouseMove(window->view()->GetScreenPosition() + wxPoint(60, 60));
      Pump(100);
      mouse.MouseClick(wxMOUSE_BTN_RIGHT);
      // Leaves time for a menu to appear; a count taken at once could be zero merely because it
      // was early.
      Pump(600);
      EXPECT_EQ(VisiblePopups(), 0);
      if (round == 1 && std::string(p.page) == "home") {
        const wxRect r(window->GetScreenPosition(), window->GetSize());
        // The picture runs from the screen's corner to the window's far edge, so its row length is
        // GetRight() + 1. A window at x 100 and 520 wide has GetRight() 619 and rows of 620
        // pixels, and its pixel (x, y) lies at (r.y + y) * 620 + 100 + x.
        const std::vector<std::uint32_t> rgb = ScreenPixels(0, r.GetRight() + 1, r.GetBottom() + 1);
        if (!rgb.empty()) {
          shot.create(r.height, r.width);
          for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x) {
              const std::uint32_t px = rgb[std::size_t(r.y + y) * std::size_t(r.GetRight() + 1) + std::size_t(r.x + x)];
              shot(y, x) = cv::Vec4b((px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff, 255);
            }
        }
      }
      close(window);
    }
  }
  // The shot stays empty when the screen could not be read, and the test then fails here and not
  // on the count of pixels.
  ASSERT_FALSE(shot.empty());
  EXPECT_TRUE(write_png(artefact_path("webview_home_page.png"), shot));
  // The page's own colour shows in the window.
  int green = 0;
  // The page's background #2a6 is short for #22aa66, and the shot holds red first. A count above
  // 1000 is a small part of a 520 by 380 client area, so the exact extent of the page does not
  // matter.
  for (const cv::Vec4b& px : shot) green += px == cv::Vec4b(0x22, 0xaa, 0x66, 255);
  EXPECT_GT(green, 1000);
}

// The home page's song library may end on the runtime's thread while the GUI thread closes the
// home window: the library holds no reference to the window, whose toolkit list of references
// that thread must never touch.
TEST_F(WebViewTest, TheSongLibraryEndsOnTheRuntimesThreadWithoutTouchingTheHomeWindow) {
  auto* home = new wxFrame(nullptr, wxID_ANY, "home");
  const std::wstring folder = from_utf8(folder_->path().string());
  auto library = std::make_unique<app::SongListHandler>(home, nullptr, app::SongListFolders{folder, folder, folder},
                                                       "http://127.0.0.1:1/libraries/26/songs.json");
  // The window's list of trackers is empty although the library was given the window, so no weak
  // reference was registered in it.
  EXPECT_EQ(home->GetFirst(), nullptr);
  std::promise<void> ended;
  // The task uses `library` and `ended` by reference, so the wait at the end must come before they
  // go out of scope. Meanwhile this thread destroys the window and pumps events, so the two
  // endings may overlap.
  ASSERT_TRUE(CefPostTask(TID_UI, [&] {
    library.reset();
    ended.set_value();
  }));
  home->Destroy();
  Pump(20);
  ended.get_future().wait();
}

}  // namespace
}  // namespace yoreva::testing

namespace yoreva::testing {
namespace {

// Answers each request from a table, declining the rest.
class TableHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  explicit TableHandler(std::map<std::string, std::string> replies) : replies_(std::move(replies)) {}
  // Answers within the call and not from another thread. The table does not change after
  // construction, so it needs no lock. A request has to match its key exactly.
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, std::int64_t, const CefString& request, bool,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    const auto it = replies_.find(request.ToString());
    if (it == replies_.end()) return false;
    callback->Success(it->second);
    return true;
  }

 private:
  std::map<std::string, std::string> replies_;
};

// Runs the shared set-up again for its own suite, but serves pages from a separate folder, because
// the suite's folder holds an archive of the same name with the small test pages.
class HomePage : public WebViewTest {
 protected:
  // The program's own page archive, as the build packed it.
  HomePage() { fs::copy_file(helper().parent_path() / "yoreva_ui.bin", pages_ / "yoreva_ui.bin"); }
  TempDir pages_;
};

TEST_F(HomePage, TextsOfTheLibraryAndTheRecentSongsShowAsTextAndPicturesComeOnlyFromTheProgramOrHttps) {
  // In a raw string the backslashes stay in the text, where they are JSON escapes for the quotes.
  // Parsed by the page they vanish, which gives the `plain` text expected below.
  const std::string markup = R"(<img src=x onerror=\"window.hacked=1\"><b>bold</b>)";
  std::string list = "[";
  // The first two may be shown as pictures. The last one starts like the internal origin but names
  // the host "apps", so a check of the first letters that leaves out the slash after "app" would
  // let it through.
  const char* artworks[] = {"yoreva://app/bundle/Demo1.jpg", "https://127.0.0.1/a.jpg", "http://127.0.0.1/b.jpg",
                            "javascript:window.hacked=2", "data:image/png;base64,AAAA", "file:///etc/passwd",
                            "yoreva://apps/x.jpg"};
  for (std::size_t i = 0; i < std::size(artworks); ++i) {
    list += std::string(i ? "," : "") + R"({"id":"s)" + std::to_string(i) + R"(","title":")" + markup +
            R"(","author":")" + markup + R"(","artwork":")" + artworks[i] + R"(","offline":false})";
  }
  list += "]";
  auto handler = std::make_shared<TableHandler>(std::map<std::string, std::string>{
      {"song_list/query_song_list", list},
      {"recent_files", R"([{"name":")" + markup + R"(","path":"/songs/<i>x</i>.yss","readonly":false}])"}});
  // Created directly and not through open(), since it needs its own folder, a table handler and a
  // larger size.
  auto* window = new PageWindow("HOME", pages_.path(), std::string(app::kInternalOrigin) + "/ui.bin/home/index.html",
                                handler, {800, 600});
  window->Show();
  ASSERT_TRUE(WaitScript(window, "document.querySelectorAll('.song').length", "7", 15000));
  ASSERT_TRUE(WaitScript(window, "document.querySelectorAll('#recent .name').length", "1"));
  const std::string plain = R"(<img src=x onerror="window.hacked=1"><b>bold</b>)";
  EXPECT_EQ(Script(window, "document.querySelector('.song .title').textContent"), plain);
  EXPECT_EQ(Script(window, "document.querySelector('.song .author').textContent"), plain);
  EXPECT_EQ(Script(window, "document.querySelector('#recent .name').textContent"), plain);
  EXPECT_EQ(Script(window, "document.querySelector('#recent .path').textContent"), "/songs/<i>x</i>.yss");
  // Counts elements that could only have come from the markup in the texts: bold, italic, or a
  // picture that is not a song's artwork.
  EXPECT_EQ(Script(window, "document.querySelectorAll('b, i, #songs img:not(.art), #recent img').length"), "0");
  // A refused artwork leaves its picture without a src and shows as "-", so the joined text has
  // one entry per song, in list order.
  EXPECT_EQ(Script(window, "Array.from(document.querySelectorAll('.song .art')).map(function (i) { "
                           "return i.getAttribute('src') || '-'; }).join(' ')"),
            "yoreva://app/bundle/Demo1.jpg https://127.0.0.1/a.jpg - - - - -");
  EXPECT_EQ(Script(window, "typeof window.hacked"), "undefined");
  close(window);
}

}  // namespace
}  // namespace yoreva::testing
