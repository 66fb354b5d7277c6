#pragma once
// The application object of the browser subprocess: in every renderer it puts the product's
// facts on each context's global object and installs the renderer side of the query router.
#include "platform/cef/CefMessageRouter.h"

namespace yoreva::subprocess {

// The facts every page can read.
inline constexpr const char* kProductName = "YOREVA";
inline constexpr const char* kProductVersion = YOREVA_VERSION_STRING;  // the build's one version
inline constexpr const char* kProductCopyright = "Copyright (C) BRENNIX DESIGN, Inc. All rights reserved.";

class RendererApp : public platform::cef::CefApp, public platform::cef::CefRenderProcessHandler {
 public:
  platform::cef::CefRefPtr<platform::cef::CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnWebKitInitialized() override;
  void OnContextCreated(platform::cef::CefRefPtr<platform::cef::CefBrowser> browser,
                        platform::cef::CefRefPtr<platform::cef::CefFrame> frame,
                        platform::cef::CefRefPtr<platform::cef::CefV8Context> context) override;
  void OnContextReleased(platform::cef::CefRefPtr<platform::cef::CefBrowser> browser,
                         platform::cef::CefRefPtr<platform::cef::CefFrame> frame,
                         platform::cef::CefRefPtr<platform::cef::CefV8Context> context) override;
  bool OnProcessMessageReceived(platform::cef::CefRefPtr<platform::cef::CefBrowser> browser,
                                platform::cef::CefProcessId source_process,
                                platform::cef::CefRefPtr<platform::cef::CefProcessMessage> message) override;

 private:
  platform::cef::CefRefPtr<platform::cef::CefMessageRouterRendererSide> router_;
  IMPLEMENT_REFCOUNTING(RendererApp);
};

}  // namespace yoreva::subprocess
