/*
 * Starts and stops the embedded browser runtime for the application. Start-up turns the configured
 * language and folders into settings, registers the internal scheme and only then initializes the
 * runtime, with cef_started recording success. Shut-down lowers that flag first, stops the runtime
 * and lastly clears away what unfinished downloads left.
 */
#include "app/webview/WebView.h"

#include "app/App.h"
#include "app/webview/ClientHandler.h"
#include "app/webview/FileDownloadClient.h"
#include "common/logger/Logger.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem.hpp>

namespace yoreva::app {

bool cef_started = false;

platform::cef::CefSettings MakeCefSettings(const std::string& lang, const std::wstring& system_dir,
                                           const std::wstring& app_data_dir, const std::wstring& local_app_data_dir) {
  platform::cef::CefSettings settings;
  if (lang == "ja") settings.locale = "ja";
  settings.log_file = core::join_path(app_data_dir, L"cef_debug.log");
  const std::wstring cache = core::join_path(local_app_data_dir, L"cef");
  if (!boost::filesystem::exists(core::fs_path(cache))) boost::filesystem::create_directories(core::fs_path(cache));
  settings.cache_path = cache;
  // The runtime then calls handlers on a thread of its own, so those that touch windows have to
  // post to the GUI thread.
  settings.multi_threaded_message_loop = 1;
  settings.browser_subprocess_path = core::join_path(system_dir, L"yoreva Helper");
  return settings;
}

bool InitializeCef() {
  const Config& config = GetApp().config;
  const platform::cef::CefMainArgs args;
  const platform::cef::CefSettings settings =
      MakeCefSettings(config.lang, config.system_dir, config.app_data_dir, config.local_app_data_dir);
  platform::cef::CefRegisterInternalScheme(kInternalScheme);
  // A failed start returns before the flag is raised.
  if (!platform::cef::CefInitialize(args, settings, nullptr, nullptr)) return false;
  cef_started = true;
  return true;
}

void ShutdownCef() {
  cef_started = false;
  LOG(log::Info, "[cef] CefShutdown");
  platform::cef::CefShutdown();
  // Song downloads still under way never complete now.
  RemoveUnfinishedDownloads();
}

}  // namespace yoreva::app
