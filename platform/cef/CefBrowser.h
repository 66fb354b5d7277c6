#pragma once
// Browsers of the runtime and what the program implements for them: the application object of
// the subprocess, the client with its life-span, load, request and context-menu handlers, process
// messages, requests and responses, resource handlers and the recording JavaScript context.
//
// A browser is a toolkit web view (WebKitGTK) made as a child of the given window; its native
// window handle is that web view. Every callback of a client runs on the runtime's thread; a
// handler that answers the web view at once (context menu) is waited for on the GUI thread.
#include "platform/cef/Cef.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace platform::cef {

using CefWindowHandle = wxWindow*;

struct CefRect {
  int x = 0, y = 0, width = 0, height = 0;
};

class CefWindowInfo {
 public:
  void SetAsChild(CefWindowHandle parent, const CefRect& rect) {
    parent_window = parent;
    bounds = rect;
  }
  CefWindowHandle parent_window = nullptr;
  CefRect bounds;
  int windowless_rendering_enabled = 0;
};

struct CefBrowserSettings {};
class CefRequestContext : public virtual CefBaseRefCounted {};

enum CefProcessId { PID_BROWSER, PID_RENDERER };

class CefListValue : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefListValue> Create();
  virtual std::size_t GetSize() = 0;
  virtual CefString GetString(std::size_t index) = 0;
  virtual int GetInt(std::size_t index) = 0;
  virtual bool GetBool(std::size_t index) = 0;
  virtual void SetString(std::size_t index, const CefString& value) = 0;
  virtual void SetInt(std::size_t index, int value) = 0;
  virtual void SetBool(std::size_t index, bool value) = 0;
};

class CefProcessMessage : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefProcessMessage> Create(const CefString& name);
  virtual CefString GetName() = 0;
  virtual CefRefPtr<CefListValue> GetArgumentList() = 0;
};

class CefRequest : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefRequest> Create();
  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
};

// Error codes of loads and requests.
enum cef_errorcode_t {
  ERR_NONE = 0,
  ERR_FAILED = -2,
  ERR_ABORTED = -3,
  ERR_INVALID_ARGUMENT = -4,
  ERR_FILE_NOT_FOUND = -6,
  ERR_TIMED_OUT = -7,
  ERR_ACCESS_DENIED = -10,
  ERR_CONNECTION_REFUSED = -102,
  ERR_NAME_NOT_RESOLVED = -105,
  ERR_INTERNET_DISCONNECTED = -106,
  ERR_SSL_PROTOCOL_ERROR = -107,
  ERR_INVALID_URL = -300,
  ERR_DISALLOWED_URL_SCHEME = -301,
  ERR_UNKNOWN_URL_SCHEME = -302,
  ERR_INVALID_RESPONSE = -320,
};
using ErrorCode = cef_errorcode_t;

class CefResponse : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefResponse> Create();
  virtual int GetStatus() = 0;
  virtual void SetStatus(int status) = 0;
  virtual CefString GetMimeType() = 0;
  virtual void SetMimeType(const CefString& mime_type) = 0;
  virtual ErrorCode GetError() = 0;
  virtual void SetError(ErrorCode error) = 0;
};

class CefCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue() = 0;
  virtual void Cancel() = 0;
};

// Serves one request. The runtime calls ProcessRequest, then GetResponseHeaders, then
// ReadResponse until it returns false; here all of it on the runtime's thread, without waiting.
class CefResourceHandler : public virtual CefBaseRefCounted {
 public:
  virtual bool ProcessRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefCallback> callback) = 0;
  virtual void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& response_length,
                                  CefString& redirect_url) = 0;
  virtual bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback> callback) = 0;
  virtual void Cancel() {}
};

// A resource handler over bytes in memory, status 200.
class CefStreamResourceHandler : public CefResourceHandler {
 public:
  CefStreamResourceHandler(const CefString& mime_type, std::string data)
      : mime_type_(mime_type), data_(std::move(data)) {}
  bool ProcessRequest(CefRefPtr<CefRequest>, CefRefPtr<CefCallback>) override { return true; }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, std::int64_t& response_length, CefString&) override;
  bool ReadResponse(void* data_out, int bytes_to_read, int& bytes_read, CefRefPtr<CefCallback>) override;

 private:
  CefString mime_type_;
  std::string data_;
  std::size_t offset_ = 0;
  IMPLEMENT_REFCOUNTING(CefStreamResourceHandler);
};

// The content type of a file extension (without the dot, any case); empty when unknown.
CefString CefGetMimeType(const CefString& extension);
// Percent-decodes a URL part (%XX of any case; other text as it stands).
std::string CefURIDecode(const std::string& text);

class CefBrowser;

class CefFrame : public virtual CefBaseRefCounted {
 public:
  virtual bool IsMain() = 0;
  virtual std::int64_t GetIdentifier() = 0;
  virtual CefString GetURL() = 0;
  // Runs a script in the browser's main frame, from any thread, without waiting.
  virtual void ExecuteJavaScript(const CefString& code, const CefString& script_url, int start_line) = 0;
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
};

class CefBrowserHost;

class CefBrowser : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowserHost> GetHost() = 0;
  virtual int GetIdentifier() = 0;
  virtual bool IsSame(CefRefPtr<CefBrowser> that) = 0;
  virtual bool IsPopup() = 0;
  virtual CefRefPtr<CefFrame> GetMainFrame() = 0;
};

class CefClient;

class CefBrowserHost : public virtual CefBaseRefCounted {
 public:
  // Makes a browser as a child of the window information's parent and loads the address. Call it
  // on the GUI thread while the runtime runs; the browser exists when the client's
  // OnAfterCreated arrives. False when the runtime is not running or there is no parent.
  static bool CreateBrowser(const CefWindowInfo& window_info, CefRefPtr<CefClient> client, const CefString& url,
                            const CefBrowserSettings& settings, CefRefPtr<CefRequestContext> request_context);
  virtual CefRefPtr<CefBrowser> GetBrowser() = 0;
  // The web view; null once it has been destroyed. Use it on the GUI thread.
  virtual CefWindowHandle GetWindowHandle() = 0;
  // Asks the browser's top-level window to close (not forced: the window decides).
  virtual void CloseBrowser(bool force_close) = 0;
};

// --- the client and its handlers ---

class CefLifeSpanHandler : public virtual CefBaseRefCounted {
 public:
  // A page asks for a new window: true cancels it; otherwise it opens as a browser of its own,
  // without the query functions, with the same client.
  virtual bool OnBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString& /*target_url*/) {
    return false;
  }
  virtual void OnAfterCreated(CefRefPtr<CefBrowser>) {}
  virtual bool DoClose(CefRefPtr<CefBrowser>) { return false; }
  virtual void OnBeforeClose(CefRefPtr<CefBrowser>) {}
};

class CefLoadHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool /*is_loading*/, bool, bool) {}
  virtual void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int /*http_status*/) {}
  virtual void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, ErrorCode, const CefString& /*error_text*/,
                           const CefString& /*failed_url*/) {}
};

enum cef_return_value_t { RV_CANCEL = 0, RV_CONTINUE, RV_CONTINUE_ASYNC };
enum cef_termination_status_t { TS_ABNORMAL_TERMINATION, TS_PROCESS_WAS_KILLED, TS_PROCESS_CRASHED };

class CefRequestCallback : public virtual CefBaseRefCounted {
 public:
  virtual void Continue(bool allow) = 0;
  virtual void Cancel() = 0;
};

class CefRequestHandler : public virtual CefBaseRefCounted {
 public:
  // Comes as the main frame begins to load a new document; the navigation goes on whatever the
  // handler returns (WebKitGTK has decided it by then).
  virtual bool OnBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, bool /*user_gesture*/,
                              bool /*is_redirect*/) {
    return false;
  }
  // Only requests of the internal scheme come here; one that no handler serves fails.
  virtual cef_return_value_t OnBeforeResourceLoad(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                                  CefRefPtr<CefRequestCallback>) {
    return RV_CONTINUE;
  }
  virtual CefRefPtr<CefResourceHandler> GetResourceHandler(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                           CefRefPtr<CefRequest>) {
    return nullptr;
  }
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t) {}
};

class CefContextMenuParams : public virtual CefBaseRefCounted {
 public:
  virtual int GetXCoord() = 0;
  virtual int GetYCoord() = 0;
};

class CefMenuModel : public virtual CefBaseRefCounted {
 public:
  virtual bool Clear() = 0;
  virtual std::size_t GetCount() = 0;
  virtual bool AddItem(int command_id, const CefString& label) = 0;
};

class CefContextMenuHandler : public virtual CefBaseRefCounted {
 public:
  // The model holds the web view's own entries; a model left empty shows no menu.
  virtual void OnBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                                   CefRefPtr<CefMenuModel>) {}
};

class CefClient : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefContextMenuHandler> GetContextMenuHandler() { return nullptr; }
  virtual CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() { return nullptr; }
  virtual CefRefPtr<CefLoadHandler> GetLoadHandler() { return nullptr; }
  virtual CefRefPtr<CefRequestHandler> GetRequestHandler() { return nullptr; }
  // Messages of the pages' query functions come here, as from a renderer.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

// --- the subprocess side ---

class CefV8Value;

// What a context's scripts see. Here a recording context: the values set on its global object
// and the code run in it are what the renderer script repeats in every frame.
class CefV8Context : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefV8Value> GetGlobal() = 0;
  virtual bool Eval(const CefString& code, const CefString& script_url, int start_line, CefRefPtr<CefV8Value>& retval,
                    std::string& exception) = 0;
};

enum cef_v8_propertyattribute_t { V8_PROPERTY_ATTRIBUTE_NONE = 0, V8_PROPERTY_ATTRIBUTE_READONLY = 1 };

class CefV8Value : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefV8Value> CreateString(const CefString& value);
  virtual bool IsString() = 0;
  virtual CefString GetStringValue() = 0;
  // On a global object: sets the property (only string values can be set).
  virtual bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, cef_v8_propertyattribute_t attribute) = 0;
};

class CefRenderProcessHandler : public virtual CefBaseRefCounted {
 public:
  virtual void OnRenderThreadCreated(CefRefPtr<CefListValue>) {}
  virtual void OnWebKitInitialized() {}
  virtual void OnBrowserCreated(CefRefPtr<CefBrowser>) {}
  virtual void OnBrowserDestroyed(CefRefPtr<CefBrowser>) {}
  virtual void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) {}
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) {
    return false;
  }
};

class CefBrowserProcessHandler : public virtual CefBaseRefCounted {};

class CefApp : public virtual CefBaseRefCounted {
 public:
  virtual CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() { return nullptr; }
  virtual CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() { return nullptr; }
};

}  // namespace platform::cef
