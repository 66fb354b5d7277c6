// Browsers as the toolkit's web views on WebKitGTK: creation, the internal scheme's requests,
// the query functions' messages, navigation, load errors, context menus, popups and closing.
// Everything that touches a web view runs on the GUI thread; client calls go to the runtime's
// thread.
#include "platform/cef/CefBrowser.h"
#include "platform/cef/Internal.h"

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/toplevel.h>
#include <wx/webview.h>

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>

namespace platform::cef {

namespace {

// Queues f on the GUI thread's event loop, even when the caller is already on that thread, so f
// runs after the caller has gone on. What f uses must be captured by value or by a counted
// reference. Without an application object f is dropped.
void on_gui(std::function<void()> f) {
  if (wxTheApp) wxTheApp->CallAfter(std::move(f));
}

class BrowserImpl;

// The live browsers by their web view; GUI thread only.
std::map<WebKitWebView*, BrowserImpl*>& views() {
  static std::map<WebKitWebView*, BrowserImpl*> map;
  return map;
}

// One object is both the browser and its host, with one reference count for both. It can outlive
// its web view, because queued tasks and event handlers hold references. So code on the GUI thread
// tests view_ before it touches the view; other threads may read the pointer but not use what it
// points to.
class BrowserImpl : public CefBrowser, public CefBrowserHost {
 public:
  BrowserImpl(CefRefPtr<CefClient> client, bool popup) : client_(std::move(client)), popup_(popup) {}

  CefRefPtr<CefBrowserHost> GetHost() override { return this; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return detail::make_frame(this, std::string(), true); }
  CefRefPtr<CefBrowser> GetBrowser() override { return this; }
  CefWindowHandle GetWindowHandle() override { return view_.load(); }
  // Asks the top-level window around the view to close, which that window may refuse. The client
  // hears of the end from the view's destroy handler, not from here. The counted reference keeps
  // the browser alive until the queued call runs.
  void CloseBrowser(bool) override {
    CefRefPtr<BrowserImpl> self(this);
    on_gui([self] {
      if (wxWebView* view = self->view_.load()) {
        if (wxWindow* top = wxGetTopLevelParent(view)) top->Close(false);
      }
    });
  }

  // Returns a copy made under the lock, because the GUI thread writes the address while client
  // callbacks read it on the runtime's thread.
  std::string main_url() {
    std::lock_guard<std::mutex> lock(mutex_);
    return main_url_;
  }
  void set_main_url(const std::string& url) {
    std::lock_guard<std::mutex> lock(mutex_);
    main_url_ = url;
  }
  void run_script(const std::string& code) {
    CefRefPtr<BrowserImpl> self(this);
    // Straight to the engine, with no answer asked for: the toolkit's own asynchronous call hands
    // its answer to the web view, which may have been destroyed by then (its window closed as a
    // query was answered).
    on_gui([self, code] {
      // view_ has to be tested as well: it is cleared when the view is destroyed, while native_
      // keeps its old pointer.
      if (self->view_.load() && self->native_) {
        webkit_web_view_evaluate_javascript(self->native_, code.data(), static_cast<gssize>(code.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
      }
    });
  }

  CefRefPtr<CefClient> client_;
  const bool popup_;
  const int id_ = next_id_++;
  std::atomic<wxWebView*> view_{nullptr};
  WebKitWebView* native_ = nullptr;         // GUI thread
  std::map<std::string, ErrorCode> errors_;  // GUI thread: the internal scheme's failed addresses

 private:
  static inline std::atomic<int> next_id_{1};
  std::mutex mutex_;
  std::string main_url_;
  IMPLEMENT_REFCOUNTING(BrowserImpl);
};

// A light handle that keeps its browser alive. A new one is made for each request for a frame, so
// two handles to the same frame are different objects; compare their identifiers, not their
// pointers.
class Frame : public CefFrame {
 public:
  Frame(CefRefPtr<BrowserImpl> browser, std::string token, bool main)
      : browser_(std::move(browser)), token_(std::move(token)), main_(main) {}
  bool IsMain() override { return main_; }
  std::int64_t GetIdentifier() override {
    if (main_) return 1;
    // The mask keeps 62 bits, so the number stays positive and adding 2 cannot overflow. 1 belongs
    // to the main frame, and a hash of 0 gives 2. The same token gives the same identifier in
    // every handle.
    return std::int64_t(std::hash<std::string>()(token_) & 0x3fffffffffffffffull) + 2;
  }
  CefString GetURL() override { return main_ ? CefString(browser_->main_url()) : CefString(); }
  void ExecuteJavaScript(const CefString& code, const CefString&, int) override {
    browser_->run_script(code.ToString());
  }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_.get(); }

 private:
  CefRefPtr<BrowserImpl> browser_;
  std::string token_;
  bool main_;
  IMPLEMENT_REFCOUNTING(Frame);
};

// Locked because the GUI thread fills and counts the items while the client may change them on the
// runtime's thread, even after on_context_menu has stopped waiting.
class MenuModel : public CefMenuModel {
 public:
  bool Clear() override {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.clear();
    return true;
  }
  std::size_t GetCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    return items_.size();
  }
  bool AddItem(int command_id, const CefString& label) override {
    std::lock_guard<std::mutex> lock(mutex_);
    items_.emplace_back(command_id, label);
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<int, CefString>> items_;
  IMPLEMENT_REFCOUNTING(MenuModel);
};

class MenuParams : public CefContextMenuParams {
 public:
  MenuParams(int x, int y) : x_(x), y_(y) {}
  int GetXCoord() override { return x_; }
  int GetYCoord() override { return y_; }

 private:
  int x_, y_;
  IMPLEMENT_REFCOUNTING(MenuParams);
};

// Requests are answered from the return values of the handler's calls, so nothing waits for these
// callbacks. A resource handler must have its headers and data ready when each call returns.
class NoCallback : public CefRequestCallback, public CefCallback {
 public:
  void Continue(bool) override {}
  void Continue() override {}
  void Cancel() override {}
  IMPLEMENT_REFCOUNTING(NoCallback);
};

// Maps the toolkit's coarse kinds of error. For the internal scheme, a more exact code kept in
// errors_ takes precedence in the error event's handler.
ErrorCode error_of(wxWebViewNavigationError error) {
  switch (error) {
    case wxWEBVIEW_NAV_ERR_CONNECTION: return ERR_CONNECTION_REFUSED;
    case wxWEBVIEW_NAV_ERR_CERTIFICATE: return ERR_SSL_PROTOCOL_ERROR;
    case wxWEBVIEW_NAV_ERR_AUTH:
    case wxWEBVIEW_NAV_ERR_SECURITY: return ERR_ACCESS_DENIED;
    case wxWEBVIEW_NAV_ERR_NOT_FOUND: return ERR_FILE_NOT_FOUND;
    case wxWEBVIEW_NAV_ERR_REQUEST: return ERR_INVALID_URL;
    case wxWEBVIEW_NAV_ERR_USER_CANCELLED: return ERR_ABORTED;
    default: return ERR_FAILED;
  }
}

GQuark error_domain() { return g_quark_from_static_string("cef-error"); }

// The internal scheme's request: asked of the client on the runtime's thread, answered on the
// GUI thread.
void fail_request(WebKitURISchemeRequest* request, ErrorCode code, const std::string& why) {
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  if (WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request)) {
    // The error event brings just a coarse kind, so the exact code is left under the address for
    // the event's handler to pick up. It must be there before the request is finished, since that
    // is what leads to the event.
    auto it = views().find(web);
    if (it != views().end()) it->second->errors_[url] = code;
  }
  GError* error = g_error_new_literal(error_domain(), int(code), why.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  WebKitWebView* web = webkit_uri_scheme_request_get_web_view(request);
  // A request with no view and one whose view has left the map end the same way, as aborted.
  auto it = web ? views().find(web) : views().end();
  if (it == views().end()) {
    fail_request(request, ERR_ABORTED, "no browser");
    return;
  }
  CefRefPtr<BrowserImpl> browser(it->second);
  const std::string url = webkit_uri_scheme_request_get_uri(request);
  // Keeps the request alive on its way to the runtime's thread and back. It is released once:
  // after the answer on the GUI thread, or below when the task could not be posted.
  g_object_ref(request);
  const bool posted = CefPostTask(TID_IO, [browser, url, request] {
    struct Result {
      ErrorCode error = ERR_NONE;
      std::string mime;
      std::string data;
    };
    // Shared, so the body passes to the GUI task without being copied along with the closure.
    auto result = std::make_shared<Result>();
    CefRefPtr<CefRequestHandler> handler = browser->client_ ? browser->client_->GetRequestHandler() : nullptr;
    CefRefPtr<CefRequest> cef_request = CefRequest::Create();
    cef_request->SetURL(url);
    CefRefPtr<NoCallback> callback = new NoCallback;
    CefRefPtr<CefFrame> frame = browser->GetMainFrame();
    CefRefPtr<CefResourceHandler> resource;
    // The steps run in order and the first that fails sets the error: no handler, a cancelled
    // load, no resource for the address, then a resource that declines the request. Just the last
    // branch reads headers and data.
    if (!handler) {
      result->error = ERR_UNKNOWN_URL_SCHEME;
    } else if (handler->OnBeforeResourceLoad(browser.get(), frame, cef_request, callback.get()) == RV_CANCEL) {
      result->error = ERR_ABORTED;
    } else if (!(resource = handler->GetResourceHandler(browser.get(), frame, cef_request))) {
      result->error = ERR_FILE_NOT_FOUND;
    } else if (!resource->ProcessRequest(cef_request, callback.get())) {
      result->error = ERR_ABORTED;
    } else {
      CefRefPtr<CefResponse> response = CefResponse::Create();
      std::int64_t length = -1;
      CefString redirect;
      resource->GetResponseHeaders(response, length, redirect);
      // An explicit error goes before the status. Any status from 400 up, 404 and 500 alike,
      // becomes ERR_FILE_NOT_FOUND, and the body is not read.
      if (response->GetError() != ERR_NONE) {
        result->error = response->GetError();
      } else if (response->GetStatus() >= 400) {
        result->error = ERR_FILE_NOT_FOUND;
      } else {
        result->mime = response->GetMimeType().ToString();
        char buffer[65536];
        int read = 0;
        // Collects the whole body before answering; the announced length is not used. If the
        // handler fills the buffer each time, 150000 bytes come as 65536, 65536 and 18928. A false
        // return or a read of zero bytes ends the loop.
        while (resource->ReadResponse(buffer, int(sizeof buffer), read, callback.get()) && read > 0) {
          result->data.append(buffer, std::size_t(read));
        }
      }
    }
    on_gui([request, result] {
      if (result->error != ERR_NONE) {
        fail_request(request, result->error, "not served");
      } else {
        GBytes* bytes = g_bytes_new(result->data.data(), result->data.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        // The size is the number of bytes really read. A null type tells WebKit that the content
        // type is unknown. The stream holds its own reference to the bytes, so the two releases
        // below give up just the ones taken here.
        webkit_uri_scheme_request_finish(request, stream, gint64(result->data.size()),
                                         result->mime.empty() ? nullptr : result->mime.c_str());
        g_object_unref(stream);
        g_bytes_unref(bytes);
      }
      g_object_unref(request);
    });
  });
  // No task was queued, so the request is answered here, already on the GUI thread.
  if (!posted) {
    fail_request(request, ERR_ABORTED, "the runtime is not running");
    g_object_unref(request);
  }
}

// The raw browser pointer stays valid because make_browser took a reference that lasts as long as
// the engine's view. That view can outlive the toolkit's window, hence the test of view_.
void on_load_changed(WebKitWebView* web, WebKitLoadEvent event, gpointer data) {
  auto* browser = static_cast<BrowserImpl*>(data);
  if (!browser->view_.load()) return;
  const char* uri = webkit_web_view_get_uri(web);
  const std::string url = uri ? uri : "";
  if (event == WEBKIT_LOAD_STARTED) {
    CefRefPtr<BrowserImpl> self(browser);
    CefPostTask(TID_UI, [self, url] {
      if (CefRefPtr<CefRequestHandler> handler = self->client_ ? self->client_->GetRequestHandler() : nullptr) {
        CefRefPtr<CefRequest> request = CefRequest::Create();
        request->SetURL(url);
        handler->OnBeforeBrowse(self.get(), self->GetMainFrame(), request, false, false);
      }
    });
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // The address changes at commit, not at the start: while a new page is still being fetched,
    // GetURL gives the old one.
    browser->set_main_url(url);
  }
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult*,
                         gpointer data) {
  auto* browser = static_cast<BrowserImpl*>(data);
  if (!browser->view_.load()) return FALSE;
  CefRefPtr<MenuModel> model = new MenuModel;
  const guint n = webkit_context_menu_get_n_items(menu);
  // One blank item stands for each native item, so the client sees the right count and can clear
  // the model. Afterwards it matters only whether the model is empty.
  for (guint i = 0; i < n; ++i) model->AddItem(int(i), CefString());
  double x = 0, y = 0;
  if (event) gdk_event_get_coords(event, &x, &y);
  CefRefPtr<CefContextMenuParams> params = new MenuParams(int(x), int(y));
  CefRefPtr<BrowserImpl> self(browser);
  // Shared with the task, because the wait below can give up after five seconds; a handler that
  // ends later still needs a live promise to set.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  const bool posted = CefPostTask(TID_UI, [self, model, params, done] {
    if (CefRefPtr<CefContextMenuHandler> handler = self->client_ ? self->client_->GetContextMenuHandler() : nullptr) {
      handler->OnBeforeContextMenu(self.get(), self->GetMainFrame(), params, model.get());
    }
    // Set even when the client has no menu handler, so that the GUI thread does not wait out the
    // five seconds.
    done->set_value();
  });
  // The runtime's thread never waits for the GUI thread, so this wait ends.
  if (posted) finished.wait_for(std::chrono::seconds(5));
  // TRUE tells WebKit that the event is handled and keeps its menu from showing; FALSE lets the
  // native menu appear.
  if (model->GetCount() == 0) return TRUE;
  return FALSE;
}

// Gives back the reference that make_browser took for the signal handlers, when the engine's view
// goes away. This may be the last one and delete the browser.
void release_browser(gpointer data, GObject*) { static_cast<BrowserImpl*>(data)->Release(); }

// Declared ahead because the two functions need each other: open_popup makes a browser, and a
// browser's new-window handler opens popups.
CefRefPtr<BrowserImpl> make_browser(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                    CefRefPtr<CefClient> client, const std::string& url, bool popup);

// Called after make_browser has returned, so view_ is already set and GetWindowHandle gives the
// view when the client was told of its browser.
void post_after_created(CefRefPtr<BrowserImpl> browser) {
  CefPostTask(TID_UI, [browser] {
    if (CefRefPtr<CefLifeSpanHandler> life = browser->client_ ? browser->client_->GetLifeSpanHandler() : nullptr) {
      life->OnAfterCreated(browser.get());
    }
  });
}

// The popup gets a top-level frame without a parent and shares the opener's client, so that
// client's handlers are called for several browsers and must tell them apart by the browser passed
// in.
void open_popup(CefRefPtr<CefClient> client, const std::string& url) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(url), wxDefaultPosition, wxSize(800, 600));
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  frame->SetSizer(sizer);
  CefRefPtr<BrowserImpl> browser = make_browser(frame, wxDefaultPosition, frame->GetClientSize(), client, url, true);
  if (browser) sizer->Add(browser->view_.load(), 1, wxEXPAND);
  frame->Layout();
  frame->Show();
  if (browser) post_after_created(browser);
}

CefRefPtr<BrowserImpl> make_browser(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                    CefRefPtr<CefClient> client, const std::string& url, bool popup) {
  CefRefPtr<BrowserImpl> browser = new BrowserImpl(client, popup);
  wxWebView* view = wxWebView::New(wxWebViewBackendWebKit);
  if (!view) return nullptr;
  // Making the web view runs a nested event loop: every handler is bound before.
  view->Bind(wxEVT_WEBVIEW_SCRIPT_MESSAGE_RECEIVED, [browser](wxWebViewEvent& event) {
    const std::string text = event.GetString().utf8_string();
    // "query\ntoken\nmain\nid\npersistent\nrequest" or "cancel\ntoken\nmain\nid"
    std::vector<std::string> parts;
    std::size_t at = 0;
    // At most five splits; what follows stays whole, so a request may hold line breaks of its own.
    // "query\nt\n1\n7\n0\na\nb" gives "query", "t", "1", "7", "0" and "a\nb"; "cancel\nt\n1\n7"
    // gives four parts.
    while (parts.size() < 5) {
      const std::size_t eol = text.find('\n', at);
      if (eol == std::string::npos) break;
      parts.push_back(text.substr(at, eol - at));
      at = eol + 1;
    }
    parts.push_back(text.substr(std::min(at, text.size())));
    // These checks guard the indexing below: both kinds read up to parts[3], and a query also
    // reads parts[5].
    if (parts.size() < 4) return;
    const bool query = parts[0] == "query";
    if (!query && parts[0] != "cancel") return;
    if (query && parts.size() < 6) return;
    CefRefPtr<CefProcessMessage> message =
        CefProcessMessage::Create(query ? detail::kQueryMessage : detail::kCancelMessage);
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // The positions are fixed for the receiver: token, main frame, id, then for a query persistent
    // and request. A cancel ends after the id.
    args->SetString(0, parts[1]);
    args->SetBool(1, parts[2] == "1");
    args->SetInt(2, std::atoi(parts[3].c_str()));
    if (query) {
      args->SetBool(3, parts[4] == "1");
      args->SetString(4, parts[5]);
    }
    CefPostTask(TID_UI, [browser, message] {
      if (browser->client_) browser->client_->OnProcessMessageReceived(browser.get(), PID_RENDERER, message);
    });
  });
  view->Bind(wxEVT_WEBVIEW_ERROR, [browser](wxWebViewEvent& event) {
    const std::string failed = event.GetURL().utf8_string();
    ErrorCode code = error_of(static_cast<wxWebViewNavigationError>(event.GetInt()));
    // A code left by fail_request replaces the coarse one and is removed at once, so a later
    // failure of the same address does not pick up an old code.
    auto it = browser->errors_.find(failed);
    if (it != browser->errors_.end()) {
      code = it->second;
      browser->errors_.erase(it);
    }
    const std::string text = event.GetString().utf8_string();
    CefPostTask(TID_UI, [browser, code, text, failed] {
      if (CefRefPtr<CefLoadHandler> load = browser->client_ ? browser->client_->GetLoadHandler() : nullptr) {
        load->OnLoadError(browser.get(), browser->GetMainFrame(), code, text, failed);
      }
    });
  });
  view->Bind(wxEVT_WEBVIEW_LOADED, [browser](wxWebViewEvent&) {
    CefPostTask(TID_UI, [browser] {
      if (CefRefPtr<CefLoadHandler> load = browser->client_ ? browser->client_->GetLoadHandler() : nullptr) {
        // The toolkit's event carries no HTTP status, so a finished load is reported as 200.
        load->OnLoadEnd(browser.get(), browser->GetMainFrame(), 200);
      }
    });
  });
  view->Bind(wxEVT_WEBVIEW_NEWWINDOW, [browser](wxWebViewEvent& event) {
    const std::string target = event.GetURL().utf8_string();
    CefPostTask(TID_UI, [browser, target] {
      CefRefPtr<CefLifeSpanHandler> life = browser->client_ ? browser->client_->GetLifeSpanHandler() : nullptr;
      // True from the client means that no window is opened here. False, or no life span handler,
      // opens one, which takes a hop back to the GUI thread because windows are made there.
      if (life && life->OnBeforePopup(browser.get(), browser->GetMainFrame(), target)) return;
      CefRefPtr<CefClient> owner = browser->client_;
      on_gui([owner, target] { open_popup(owner, target); });
    });
  });
  view->Bind(wxEVT_DESTROY, [browser, view](wxWindowDestroyEvent& event) {
    event.Skip();
    // Destroy events also travel up from child windows, so others than the view's own are ignored.
    // The test of view_ lets the closing run once, and skips a view whose creation failed and
    // which the client never heard of.
    if (event.GetEventObject() != view || !browser->view_.load()) return;
    // Cleared first, so that scripts and signals arriving from now on find no view. native_ is
    // kept, as it is the key for the removal from the map.
    browser->view_.store(nullptr);
    views().erase(browser->native_);
    CefPostTask(TID_UI, [browser] {
      if (CefRefPtr<CefLifeSpanHandler> life = browser->client_ ? browser->client_->GetLifeSpanHandler() : nullptr) {
        life->OnBeforeClose(browser.get());
      }
    });
  });
  // On failure view_ is still null, so the destroy handler reports nothing to the client. Deleting
  // the view also drops the references held by its bound handlers.
  if (!view->Create(parent, wxID_ANY, "about:blank", position, size, 0, "cef browser")) {
    delete view;
    return nullptr;
  }
  view->EnableAccessToDevTools(false);
  auto* web = static_cast<WebKitWebView*>(view->GetNativeBackend());
  browser->native_ = web;
  browser->view_.store(view);
  // Must precede the load below: a request of the internal scheme from a view that is not in this
  // map is refused.
  views()[web] = browser.get();
  // The signal handlers' browser lives as long as the web engine's view.
  browser->AddRef();
  g_object_weak_ref(G_OBJECT(web), release_browser, browser.get());
  g_signal_connect(web, "load-changed", G_CALLBACK(on_load_changed), browser.get());
  g_signal_connect(web, "context-menu", G_CALLBACK(on_context_menu), browser.get());
  // Popups get neither the start script nor the message handler, so no query messages are received
  // from their pages.
  if (!popup) {
    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(web);
    const std::string& script = detail::renderer_script();
    if (!script.empty()) {
      WebKitUserScript* user = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, user);
      webkit_user_script_unref(user);
      view->AddScriptMessageHandler(detail::kRouterHandler);
    }
  }
  // Loaded last, when the map entry, the signals and the script are in place for the first page.
  view->LoadURL(wxString::FromUTF8(url));
  return browser;
}

}  // namespace

void detail::register_internal_scheme(const std::string& scheme) {
  // Once per process, on the engine's shared context: a registration tied to one view's context
  // would point at that view after it closed.
  static bool registered = false;
  // Only the first call counts: a later one with another scheme name registers nothing.
  if (registered) return;
  registered = true;
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_scheme_request, nullptr, nullptr);
}

CefRefPtr<CefFrame> detail::make_frame(CefRefPtr<CefBrowser> browser, const std::string& token, bool main) {
  // A null browser or one of another class gives no frame.
  auto* impl = dynamic_cast<BrowserImpl*>(browser.get());
  if (!impl) return nullptr;
  return new Frame(impl, token, main);
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                                   const CefBrowserSettings&, CefRefPtr<CefRequestContext>) {
  // The web view is made during this call, so the caller has to be on the GUI thread already.
  if (!window_info.parent_window || !wxIsMainThread()) return false;
  // Only while the runtime runs: a task posts then.
  if (!CefPostTask(TID_UI, [] {})) return false;
  const CefRect& r = window_info.bounds;
  CefRefPtr<BrowserImpl> browser = make_browser(window_info.parent_window, wxPoint(r.x, r.y),
                                                wxSize(r.width, r.height), client, url.ToString(), false);
  if (!browser) return false;
  // Runs on the runtime's thread, possibly before this function returns. The result says that the
  // view was made, not that its page has loaded.
  post_after_created(browser);
  return true;
}

}  // namespace platform::cef
