/*
 * Serves the browser windows' local pages and routes their queries. Requests under the internal
 * origin go through the resource manager, either to files of the bundle directory or to entries of
 * the interface archive. Page queries travel through the message router to query_handler, which is
 * registered when the first browser appears and removed when that same browser closes. The browser
 * callbacks otherwise mostly forward to these two helpers.
 */
#include "app/webview/ClientHandler.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/ResourceZip.h"


namespace yoreva::app {

using namespace platform::cef;

namespace {

// The web-interface archive below a URL prefix, read through the program's zip container and
// opened on the first request. The archive has no password.
class ArchiveProvider : public CefResourceManager::Provider {
 public:
  ArchiveProvider(std::string url_path, std::wstring archive) : url_path_(std::move(url_path)), archive_(std::move(archive)) {}

  CefRefPtr<CefResourceHandler> OnRequest(const CefResourceManager::Request& request) override {
    std::string name;
    // A URL outside this provider's prefix gets no handler from here.
    if (!CefResourceManager::RelativePath(request.url, url_path_, name)) return nullptr;
    std::unique_ptr<std::istream> in;
    {
      // The lock covers both the first opening and the entry lookup, so simultaneous first
      // requests share one archive object.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!zip_) zip_ = std::make_shared<core::ResourceZip>(archive_);
      in = zip_->get_input_stream(from_utf8(name));
    }
    return CefResourceManager::StreamHandler(name, in.get());
  }

 private:
  std::string url_path_;
  std::wstring archive_;
  std::mutex mutex_;
  std::shared_ptr<core::ResourceZip> zip_;
};

}  // namespace

ClientHandler::ClientHandler(const std::wstring& system_dir, const std::wstring& bundle_dir)
    : resource_manager_(new CefResourceManager) {
  const std::string origin = kInternalOrigin;
  // Both providers have the same order, 100; their prefixes differ, so neither takes the other's
  // URLs.
  resource_manager_->AddDirectoryProvider(origin + "/bundle", to_utf8(bundle_dir), 100, std::string());
  resource_manager_->AddProvider(new ArchiveProvider(origin + "/ui.bin", core::join_path(system_dir, L"yoreva_ui.bin")),
                                 100, std::string());
  message_router_ = CefMessageRouterBrowserSide::Create(CefMessageRouterConfig());
}

ClientHandler::Browser ClientHandler::GetBrowser() {
  // Returns a counted reference copied under the lock, so the caller's browser object stays alive
  // even if OnBeforeClose clears the member meanwhile. It is null before creation and after
  // closing.
  std::lock_guard<std::mutex> lock(mutex_);
  return browser_;
}

bool ClientHandler::OnProcessMessageReceived(Browser browser, CefProcessId source_process,
                                             CefRefPtr<CefProcessMessage> message) {
  return message_router_->OnProcessMessageReceived(browser, source_process, message);
}

void ClientHandler::OnAfterCreated(Browser browser) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (browser_) return;  // a popup: not held
    browser_ = browser;
  }
  // Reached for the held browser only, since a popup has returned above; this keeps the handler
  // from being added twice. The false appends it after handlers already registered.
  if (query_handler) message_router_->AddHandler(query_handler.get(), false);
}

void ClientHandler::OnBeforeClose(Browser browser) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A closing popup fails this test and leaves the main browser and its query handler in place.
    if (!browser_ || !browser_->IsSame(browser)) return;
    browser_ = nullptr;
  }
  if (query_handler) message_router_->RemoveHandler(query_handler.get());
}

void ClientHandler::OnLoadError(Browser, Frame, ErrorCode error_code, const CefString&, const CefString&) {
  LOG(log::Error, "OnLoadError %d", static_cast<int>(error_code));
}

bool ClientHandler::OnBeforeBrowse(Browser browser, Frame frame, CefRefPtr<CefRequest>, bool, bool) {
  // The router must hear of the navigation so that it can cancel queries still pending from the
  // page being left; returning false lets the navigation go on.
  message_router_->OnBeforeBrowse(browser, frame);
  return false;
}

cef_return_value_t ClientHandler::OnBeforeResourceLoad(Browser browser, Frame frame, CefRefPtr<CefRequest> request,
                                                       CefRefPtr<CefRequestCallback> callback) {
  // The resource manager needs this call before GetResourceHandler for the same request: here it
  // looks for a provider, there it hands over the handler it found.
  return resource_manager_->OnBeforeResourceLoad(browser, frame, request, callback);
}

CefRefPtr<CefResourceHandler> ClientHandler::GetResourceHandler(Browser browser, Frame frame,
                                                                CefRefPtr<CefRequest> request) {
  return resource_manager_->GetResourceHandler(browser, frame, request);
}

void ClientHandler::OnRenderProcessTerminated(Browser browser, cef_termination_status_t) {
  message_router_->OnRenderProcessTerminated(browser);
}

void ClientHandler::OnBeforeContextMenu(Browser, Frame, CefRefPtr<CefContextMenuParams>,
                                        CefRefPtr<CefMenuModel> model) {
  // An emptied model makes the browser show no context menu.
  model->Clear();
}

}  // namespace yoreva::app
