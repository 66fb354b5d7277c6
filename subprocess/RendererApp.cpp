/*
 * Passes the renderer's context and message callbacks on to one shared router_, after setting
 * three strings on each new context's global. CEF reports WebKit's initialisation before it
 * creates contexts, so router_ exists by the first one.
 */
#include "subprocess/RendererApp.h"

namespace yoreva::subprocess {

using namespace platform::cef;

// The default config's JavaScript function names must match those of the browser-side router, or
// queries go unanswered.
void RendererApp::OnWebKitInitialized() { router_ = CefMessageRouterRendererSide::Create(CefMessageRouterConfig()); }

void RendererApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
  CefRefPtr<CefV8Value> global = context->GetGlobal();
  // With no attributes the property stays writable and deletable, so a page's change affects only
  // its own context.
  global->SetValue("productName", CefV8Value::CreateString(CefString(kProductName)), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("productVersion", CefV8Value::CreateString(CefString(kProductVersion)), V8_PROPERTY_ATTRIBUTE_NONE);
  global->SetValue("productCopyright", CefV8Value::CreateString(CefString(kProductCopyright)),
                   V8_PROPERTY_ATTRIBUTE_NONE);
  if (router_) router_->OnContextCreated(browser, frame, context);
}

void RendererApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefV8Context> context) {
  if (router_) router_->OnContextReleased(browser, frame, context);
}

bool RendererApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefProcessId source_process,
                                           CefRefPtr<CefProcessMessage> message) {
  // True marks the message as handled; without a router it is false.
  return router_ && router_->OnProcessMessageReceived(browser, source_process, message);
}

}  // namespace yoreva::subprocess
