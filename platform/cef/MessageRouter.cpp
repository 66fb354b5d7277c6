// The query router: the query functions that every frame gets, and the browser side that hands
// queries to their handlers and carries the answers back by script.
#include "platform/cef/CefMessageRouter.h"
#include "platform/cef/Internal.h"

#include <algorithm>
#include <tuple>

namespace platform::cef {

namespace {

// The query functions of one frame. Messages go to the browser through the script message
// handler; answers come back through the main frame's answer object, which passes those of
// other frames on to the frames below it that it can reach (frames of the same origin).
std::string router_script(const CefMessageRouterConfig& config) {
  // Every name enters the script as a string literal and is used as a key of window, so a
  // configured function name needs no escaping by the caller.
  const std::string handler = detail::js_string(detail::kRouterHandler);
  const std::string answer = detail::js_string(detail::kRouterAnswer);
  const std::string query = detail::js_string(config.js_query_function);
  const std::string cancel = detail::js_string(config.js_cancel_function);
  // Messages are fields joined by newlines with the request last, so its own newlines can follow
  // the fixed fields. A frame's first query "a", sent from the main frame and not persistent,
  // gives query, token, 1, 1, 0, a. A second run of the script in the same window returns at once
  // and leaves its token and pending table as they are. A success keeps a persistent query's
  // entry; any other answer deletes it before the page's function runs.
  return "(function() {\n"
         "  if (window[" + answer + "]) return;\n"
         "  // The handler may show on the page's object only once the page runs: looked up at each call.\n"
         "  var port = {postMessage: function(text) {\n"
         "    var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "    if (handlers && handlers[" + handler + "]) handlers[" + handler + "].postMessage(text);\n"
         "  }};\n"
         "  var token = Math.random().toString(36).slice(2) + Date.now().toString(36);\n"
         "  var main = window === window.top ? '1' : '0';\n"
         "  var next = 1, pending = {};\n"
         "  window[" + query + "] = function(q) {\n"
         "    q = q || {};\n"
         "    var id = next++;\n"
         "    pending[id] = q;\n"
         "    port.postMessage(['query', token, main, String(id), q.persistent ? '1' : '0',\n"
         "                      String(q.request === undefined ? '' : q.request)].join('\\n'));\n"
         "    return id;\n"
         "  };\n"
         "  window[" + cancel + "] = function(id) {\n"
         "    if (!(id in pending)) return;\n"
         "    delete pending[id];\n"
         "    port.postMessage(['cancel', token, main, String(id)].join('\\n'));\n"
         "  };\n"
         "  Object.defineProperty(window, " + answer + ", {value: {answer: function(to, id, ok, code, text) {\n"
         "    if (to !== token) {\n"
         "      for (var i = 0; i < window.frames.length; ++i) {\n"
         "        try { window.frames[i][" + answer + "].answer(to, id, ok, code, text); } catch (e) {}\n"
         "      }\n"
         "      return;\n"
         "    }\n"
         "    var q = pending[id];\n"
         "    if (!q) return;\n"
         "    if (!(ok && q.persistent)) delete pending[id];\n"
         "    if (ok) { if (q.onSuccess) q.onSuccess(text); }\n"
         "    else if (q.onFailure) q.onFailure(code, text);\n"
         "  }}});\n"
         "})();\n";
}

class RendererSide : public CefMessageRouterRendererSide {
 public:
  explicit RendererSide(const CefMessageRouterConfig& config) : config_(config) {}
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context> context) override {
    // Without a context there is nothing to record into, and the frames then get no query
    // functions from this call.
    if (!context) return;
    CefRefPtr<CefV8Value> retval;
    std::string exception;
    // The context records this code for the renderer script to repeat, so the token and the id
    // counter come into being in each frame, not here. The result and the exception text are not
    // looked at.
    context->Eval(router_script(config_), CefString(), 0, retval, exception);
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>) override {}
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) override {
    return false;
  }

 private:
  CefMessageRouterConfig config_;
  IMPLEMENT_REFCOUNTING(RendererSide);
};

// Declared early because QueryCallback keeps a reference to the router; its two methods are
// defined below BrowserSide, whose Answer they call.
class BrowserSide;

// One pending query.
struct Pending {
  int browser_id;
  // The router's own id, unique over all its browsers; handlers and callbacks know the query by
  // it.
  std::int64_t query_id;
  std::string token;
  // The id the page counted. It starts at 1 in every frame, so it names a query only together with
  // the token.
  int page_id;
  bool persistent;
  std::int64_t frame_id;
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
  // The handler being asked or the one that took the query; null until the first is asked. Not
  // owned.
  CefMessageRouterBrowserSide::Handler* handler;
};

// Holds just the query's id and a reference that keeps the router alive. An answer given late or
// twice is harmless, as Answer looks the id up and finds no entry.
class QueryCallback : public CefMessageRouterBrowserSide::Callback {
 public:
  QueryCallback(CefRefPtr<BrowserSide> router, std::int64_t query_id) : router_(std::move(router)), query_id_(query_id) {}
  void Success(const CefString& response) override;
  void Failure(int error_code, const CefString& error_message) override;

 private:
  CefRefPtr<BrowserSide> router_;
  std::int64_t query_id_;
  IMPLEMENT_REFCOUNTING(QueryCallback);
};

// The answer of one query reaching its page.
void answer_page(CefRefPtr<CefFrame> frame, const std::string& token, int page_id, bool ok, int code,
                 const std::string& text) {
  if (!frame) return;
  const std::string answer = detail::js_string(detail::kRouterAnswer);
  // The script runs in the main frame and tests for the answer object first, so a document without
  // it raises no error. The token lets the object pass the answer down to the frame that asked.
  frame->ExecuteJavaScript("window[" + answer + "] && window[" + answer + "].answer(" + detail::js_string(token) + ", " +
                               std::to_string(page_id) + ", " + (ok ? "true" : "false") + ", " + std::to_string(code) +
                               ", " + detail::js_string(text) + ");",
                           CefString(), 0);
}

// Judges by the main frame's address, not that of the frame that asked. No browser or no main
// frame counts as not internal.
bool on_internal_page(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  return main && CefIsInternalURL(main->GetURL().ToString());
}

// One mutex guards the handler list, the pending map and the id counter. Handlers are called and
// answers sent only after it is released, because either may lead back into the router.
class BrowserSide : public CefMessageRouterBrowserSide {
 public:
  explicit BrowserSide(const CefMessageRouterConfig& config) : config_(config) {}

  bool AddHandler(Handler* handler, bool first) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // Null and a handler already in the list are refused, so no handler is asked twice for one
    // query.
    if (!handler || std::find(handlers_.begin(), handlers_.end(), handler) != handlers_.end()) return false;
    if (first) handlers_.insert(handlers_.begin(), handler);
    else handlers_.push_back(handler);
    return true;
  }
  bool RemoveHandler(Handler* handler) override {
    std::vector<Pending> cancelled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = std::find(handlers_.begin(), handlers_.end(), handler);
      if (it == handlers_.end()) return false;
      handlers_.erase(it);
      // Taken under the same lock that removed the handler from the list.
      cancelled = take([&](const Pending& p) { return p.handler == handler; });
    }
    // The removed handler itself still hears of its queries here, so it must stay alive until this
    // call returns.
    cancel(cancelled);
    return true;
  }
  void CancelPending(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    std::vector<Pending> cancelled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      cancelled = take([&](const Pending& p) {
        // A null browser matches every browser and a null handler every handler; with both null,
        // all pending queries go.
        return (!browser || p.browser_id == browser->GetIdentifier()) && (!handler || p.handler == handler);
      });
    }
    cancel(cancelled);
  }
  int GetPendingCount(CefRefPtr<CefBrowser> browser, Handler* handler) override {
    std::lock_guard<std::mutex> lock(mutex_);
    // A query still being offered counts too, for the handler being asked at that moment.
    return int(std::count_if(pending_.begin(), pending_.end(), [&](const auto& entry) {
      const Pending& p = entry.second;
      return (!browser || p.browser_id == browser->GetIdentifier()) && (!handler || p.handler == handler);
    }));
  }
  void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { CancelPending(browser, nullptr); }
  void OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser) override { CancelPending(browser, nullptr); }
  void OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override {
    if (!browser) return;
    std::vector<Pending> cancelled;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // No frame is treated like the main frame: all queries of the browser go. For another frame
      // only those with its identifier do.
      const bool main = !frame || frame->IsMain();
      const std::int64_t frame_id = frame ? frame->GetIdentifier() : 0;
      cancelled = take([&](const Pending& p) {
        return p.browser_id == browser->GetIdentifier() && (main || p.frame_id == frame_id);
      });
    }
    cancel(cancelled);
  }

  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    if (!browser || !message) return false;
    const std::string name = message->GetName().ToString();
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    // The arguments come in the order token, main, page id, persistent, request; a cancel message
    // is read only up to the page id.
    const std::string token = args->GetString(0).ToString();
    const bool main = args->GetBool(1);
    const int page_id = args->GetInt(2);
    CefRefPtr<CefFrame> frame = detail::make_frame(browser, token, main);
    if (name == detail::kCancelMessage) {
      std::vector<Pending> cancelled;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled = take([&](const Pending& p) {
          // All three must match: two frames may each have a query 1, and only the token tells
          // them apart.
          return p.browser_id == browser->GetIdentifier() && p.token == token && p.page_id == page_id;
        });
      }
      cancel(cancelled);
      // The message counts as the router's even when the query was already answered and nothing
      // matched.
      return true;
    }
    if (name != detail::kQueryMessage) return false;
    const bool persistent = args->GetBool(3);
    const CefString request = args->GetString(4);
    // Only the program's own pages may reach the handlers.
    if (!on_internal_page(browser)) {
      // Refused before an entry exists, so nothing stays pending and no cancellation follows.
      answer_page(frame, token, page_id, false, -2, "Queries are answered only on the program's own pages");
      return true;
    }
    std::vector<Handler*> handlers;
    std::int64_t query_id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // A copy, so that handlers can be asked without the lock; one added meanwhile is not asked
      // for this query.
      handlers = handlers_;
      query_id = next_query_id_++;
      // The entry must be in the map before the first handler is asked, since a handler may answer
      // from within OnQuery.
      pending_[query_id] = Pending{browser->GetIdentifier(), query_id, token, page_id, persistent,
                                   frame ? frame->GetIdentifier() : 0, browser, frame, nullptr};
    }
    CefRefPtr<QueryCallback> callback = new QueryCallback(this, query_id);
    for (Handler* handler : handlers) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = pending_.find(query_id);
        if (it == pending_.end()) return true;  // answered meanwhile
        // Set before the call, so that a cancellation arriving during OnQuery is reported to this
        // handler.
        it->second.handler = handler;
      }
      // Once a handler takes the query, its entry stays in the map until an answer or a
      // cancellation removes it.
      if (handler->OnQuery(browser, frame, query_id, request, persistent, callback.get())) return true;
    }
    bool still = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Erasing tells whether the query was still open. If the last handler answered it or it was
      // cancelled, nothing is erased and the page gets no extra -1.
      still = pending_.erase(query_id) > 0;
    }
    if (still) answer_page(frame, token, page_id, false, -1, "The query was not handled");
    return true;
  }

  // The answer of a callback, from any thread.
  void Answer(std::int64_t query_id, bool ok, int code, const std::string& text) {
    Pending p;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pending_.find(query_id);
      if (it == pending_.end()) return;
      // Copied out, since the entry may be erased next and the script is sent without the lock.
      p = it->second;
      // Follows the page's own rule: only a success of a persistent query leaves it open for more.
      // A second Success on an ordinary query finds no entry and is dropped.
      if (!(ok && p.persistent)) pending_.erase(it);
    }
    // Checked again because the main frame may have moved to another page since the query came;
    // the answer is then dropped.
    if (!on_internal_page(p.browser)) return;
    answer_page(p.frame, p.token, p.page_id, ok, code, text);
  }

 private:
  // Moves the matching queries out of the map, in the order of their ids. The caller must hold the
  // mutex; it is not recursive, so this must not lock it again. Once out, a query can no longer be
  // answered.
  template <class F>
  std::vector<Pending> take(F match) {
    std::vector<Pending> out;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (match(it->second)) {
        out.push_back(it->second);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    return out;
  }
  // Tells the handlers; outside the lock, since a handler may call the router.
  static void cancel(const std::vector<Pending>& cancelled) {
    for (const Pending& p : cancelled) {
      // The handler is null when the query was cancelled before anyone was asked; then nobody has
      // to hear of it.
      if (p.handler) p.handler->OnQueryCanceled(p.browser, p.frame, p.query_id);
    }
  }

  CefMessageRouterConfig config_;
  std::mutex mutex_;
  // Not owned: a handler must outlive its stay in the list.
  std::vector<Handler*> handlers_;
  std::map<std::int64_t, Pending> pending_;
  std::int64_t next_query_id_ = 1;
  IMPLEMENT_REFCOUNTING(BrowserSide);
};

// The code 0 is only a filler: the page hands onSuccess the text alone.
void QueryCallback::Success(const CefString& response) { router_->Answer(query_id_, true, 0, response.ToString()); }
void QueryCallback::Failure(int error_code, const CefString& error_message) {
  router_->Answer(query_id_, false, error_code, error_message.ToString());
}

}  // namespace

CefRefPtr<CefMessageRouterBrowserSide> CefMessageRouterBrowserSide::Create(const CefMessageRouterConfig& config) {
  return new BrowserSide(config);
}

CefRefPtr<CefMessageRouterRendererSide> CefMessageRouterRendererSide::Create(const CefMessageRouterConfig& config) {
  return new RendererSide(config);
}

}  // namespace platform::cef
