#pragma once
// The runtime client of one page window's browser: it serves the internal origin ("/bundle"
// from the bundle folder, "/ui.bin" from the web-interface archive), holds the browser side of
// the query router with the window's query handler, holds on to the window's browser, shows no
// context menu and logs load errors. Its callbacks run on the runtime's thread; `GetBrowser`
// may be called from any thread.
#include "platform/cef/CefMessageRouter.h"
#include "platform/cef/CefResourceManager.h"

#include <memory>
#include <mutex>
#include <string>

namespace yoreva::app {

// The internal origin: a scheme of the program's own (see the browser layer), one host.
inline constexpr const char* kInternalScheme = "yoreva";
inline constexpr const char* kInternalOrigin = "yoreva://app";

class ClientHandler : public platform::cef::CefClient,
                      public platform::cef::CefLifeSpanHandler,
                      public platform::cef::CefLoadHandler,
                      public platform::cef::CefRequestHandler,
                      public platform::cef::CefContextMenuHandler {
 public:
  template <class T>
  using Ref = platform::cef::CefRefPtr<T>;
  using Browser = Ref<platform::cef::CefBrowser>;
  using Frame = Ref<platform::cef::CefFrame>;

  // Serves `bundle_dir` under "/bundle" and `system_dir` / "yoreva_ui.bin" under "/ui.bin".
  ClientHandler(const std::wstring& system_dir, const std::wstring& bundle_dir);

  // The window's browser; empty until it has been created and after it closed.
  Browser GetBrowser();

  // Set once by the owning window before its browser is created; added to the router when the
  // browser has been created and removed when it closes.
  std::shared_ptr<platform::cef::CefMessageRouterBrowserSide::Handler> query_handler;

  Ref<platform::cef::CefResourceManager> resource_manager() const { return resource_manager_; }
  Ref<platform::cef::CefMessageRouterBrowserSide> message_router() const { return message_router_; }

  // CefClient
  Ref<platform::cef::CefContextMenuHandler> GetContextMenuHandler() override { return this; }
  Ref<platform::cef::CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  Ref<platform::cef::CefLoadHandler> GetLoadHandler() override { return this; }
  Ref<platform::cef::CefRequestHandler> GetRequestHandler() override { return this; }
  bool OnProcessMessageReceived(Browser browser, platform::cef::CefProcessId source_process,
                                Ref<platform::cef::CefProcessMessage> message) override;

  // CefLifeSpanHandler
  void OnAfterCreated(Browser browser) override;
  void OnBeforeClose(Browser browser) override;

  // CefLoadHandler
  void OnLoadError(Browser browser, Frame frame, platform::cef::ErrorCode error_code,
                   const platform::cef::CefString& error_text, const platform::cef::CefString& failed_url) override;

  // CefRequestHandler
  bool OnBeforeBrowse(Browser browser, Frame frame, Ref<platform::cef::CefRequest> request, bool user_gesture,
                      bool is_redirect) override;
  platform::cef::cef_return_value_t OnBeforeResourceLoad(Browser browser, Frame frame,
                                                         Ref<platform::cef::CefRequest> request,
                                                         Ref<platform::cef::CefRequestCallback> callback) override;
  Ref<platform::cef::CefResourceHandler> GetResourceHandler(Browser browser, Frame frame,
                                                            Ref<platform::cef::CefRequest> request) override;
  void OnRenderProcessTerminated(Browser browser, platform::cef::cef_termination_status_t status) override;

  // CefContextMenuHandler
  void OnBeforeContextMenu(Browser browser, Frame frame, Ref<platform::cef::CefContextMenuParams> params,
                           Ref<platform::cef::CefMenuModel> model) override;

 private:
  std::mutex mutex_;
  Browser browser_;
  Ref<platform::cef::CefMessageRouterBrowserSide> message_router_;
  Ref<platform::cef::CefResourceManager> resource_manager_;
  IMPLEMENT_REFCOUNTING(ClientHandler);
};

}  // namespace yoreva::app
