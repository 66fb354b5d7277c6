#include "app/Updates.h"

#include "common/logger/Logger.h"
#include "common/util/HttpClient.h"
#include "common/util/StringUtil.h"
#include "platform/winsparkle/WinSparkle.h"

#include <wx/app.h>
#include <wx/utils.h>
#include <wx/window.h>

namespace yoreva::app {

namespace sparkle = platform::winsparkle;

namespace {

// A feed lists the released versions with the addresses of their pages; a few hundred kilobytes
// at the very most. A larger answer is not held in memory.
constexpr int kMaxFeedBytes = 2 * 1024 * 1024;

// The feed through the program's HTTP client; the transfer stops at its next block once the
// check is given up, and before it starts when the answer is larger than a feed can be.
int read_feed(const std::string& url, std::string& body, const std::function<bool()>& cancelled) {
  LOG(log::Info, "[update] Reading the update feed %s", url_without_credentials(url));
  const LimitedGet got = get_at_most(*http_client_factory(), url, {}, body, kMaxFeedBytes, [&] { return !cancelled(); });
  if (got.too_large) {
    LOG(log::Error, "[update] The update feed is larger than %d bytes", kMaxFeedBytes);
    return 0;
  }
  LOG(log::Info, "[update] The update feed answered %d with %d bytes", got.status, static_cast<int>(body.size()));
  return got.status;
}

}  // namespace

bool LaunchDefaultBrowser(const wxString& url) { return wxLaunchDefaultBrowser(url, 0); }

int win_sparkle_can_shutdown_callback() {
  LOG(log::Debug, "[WinSparkle] can shutdown?");
  return 1;
}

void win_sparkle_set_shutdown_request() {
  LOG(log::Info, "[WinSparkle] shutdown...");
  wxAppConsole* app = wxApp::GetInstance();
  if (app == nullptr) return;
  app->CallAfter([] {
    wxApp* gui = dynamic_cast<wxApp*>(wxApp::GetInstance());
    if (gui == nullptr) return;
    if (wxWindow* top = gui->GetTopWindow()) top->Close(true);
  });
}

void InitUpdates(const Config& config, BrowserFunction browser) {
  sparkle::Host host;
  host.fetch = read_feed;
  host.open_page = [browser = std::move(browser)](const std::string& url) {
    LOG(log::Info, "[update] Opening %s", url_without_credentials(url));
    return browser && browser(wxString::FromUTF8(url));
  };
  host.version = YOREVA_VERSION_STRING;
  sparkle::set_host(std::move(host));

  sparkle::win_sparkle_set_appcast_url(config.appcast_url.c_str());
  sparkle::win_sparkle_set_registry_path(kUpdatesRegistryPath);
  sparkle::win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback);
  sparkle::win_sparkle_set_shutdown_request_callback(win_sparkle_set_shutdown_request);
  sparkle::win_sparkle_init();
}

void CheckForUpdates() { sparkle::win_sparkle_check_update_with_ui(); }

void CleanupUpdates() { sparkle::win_sparkle_cleanup(); }

}  // namespace yoreva::app
