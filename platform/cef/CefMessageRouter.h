#pragma once
// The query router of the runtime's wrapper. Its renderer side gives every frame the query
// functions (by default "cefQuery" and "cefQueryCancel"); its browser side hands each query to
// the handlers in turn until one takes it, and carries the answer back to the page.
//
//   cefQuery({request: "text", persistent: false, onSuccess: function(reply) {},
//             onFailure: function(code, message) {}})   returns the query's id
//   cefQueryCancel(id)
//
// A query is answered only while its browser's main frame is on the internal scheme; from any
// other page every query fails at once (code -2) and reaches no handler. A query that no handler
// takes fails with code -1. Callbacks may answer from any thread, also later; answers of queries
// that were cancelled meanwhile are dropped. A navigation of the main frame, the end of the
// renderer and the closing of the browser cancel the browser's pending queries, and each
// handler that took one hears of it (OnQueryCanceled).
#include "platform/cef/CefBrowser.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace platform::cef {

struct CefMessageRouterConfig {
  std::string js_query_function = "cefQuery";
  std::string js_cancel_function = "cefQueryCancel";
};

class CefMessageRouterBrowserSide : public virtual CefBaseRefCounted {
 public:
  class Callback : public virtual CefBaseRefCounted {
   public:
    virtual void Success(const CefString& response) = 0;
    virtual void Failure(int error_code, const CefString& error_message) = 0;
  };

  class Handler {
   public:
    virtual ~Handler() = default;
    // True when the handler takes the query and answers it through the callback.
    virtual bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, std::int64_t /*query_id*/,
                         const CefString& /*request*/, bool /*persistent*/, CefRefPtr<Callback>) {
      return false;
    }
    virtual void OnQueryCanceled(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, std::int64_t /*query_id*/) {}
  };

  static CefRefPtr<CefMessageRouterBrowserSide> Create(const CefMessageRouterConfig& config);

  // Handlers are asked in their order; `first` puts one before those already there.
  virtual bool AddHandler(Handler* handler, bool first) = 0;
  virtual bool RemoveHandler(Handler* handler) = 0;
  virtual void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;
  virtual int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) = 0;

  virtual void OnBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

class CefMessageRouterRendererSide : public virtual CefBaseRefCounted {
 public:
  static CefRefPtr<CefMessageRouterRendererSide> Create(const CefMessageRouterConfig& config);

  // Adds the query functions to the context.
  virtual void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) = 0;
  virtual void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) = 0;
  // Answers reach the pages by script here: no message is the router's.
  virtual bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                        CefRefPtr<CefProcessMessage> message) = 0;
};

}  // namespace platform::cef
