#pragma once
// The embedded browser runtime as start-up and shut-down see it. GUI thread only.
#include "platform/cef/Cef.h"

#include <string>

namespace yoreva::app {

// Set once the runtime has started; shut-down clears it and stops the runtime.
extern bool cef_started;

// The runtime's settings: the subprocess "yoreva Helper" beside the executable, a
// multi-threaded message loop, the cache "cef" in the local data folder (made with its parents
// when missing; a failure throws the file system's error), the locale "ja" for a Japanese
// interface (otherwise the runtime's default) and the log "cef_debug.log" in the roaming data
// folder.
platform::cef::CefSettings MakeCefSettings(const std::string& lang, const std::wstring& system_dir,
                                           const std::wstring& app_data_dir, const std::wstring& local_app_data_dir);

// Starts the runtime with the settings of the application's folders and language; true, with
// `cef_started` set, when it started.
bool InitializeCef();
// Clears `cef_started`, then stops the runtime and removes the temporary files of the song
// downloads that were still under way.
void ShutdownCef();

}  // namespace yoreva::app
