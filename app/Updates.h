#pragma once
// The program's update checks and help page: the update checker (platform/winsparkle)
// configured at the end of start-up with the settings' feed address, its registry key and the
// program's two shut-down callbacks, reading its feed through the program's HTTP client and
// opening pages through the browser function; the help page's address.
#include "app/Config.h"

#include <wx/string.h>

#include <functional>

namespace yoreva::app {

// Opens a web page in the user's browser; false when that failed.
using BrowserFunction = std::function<bool(const wxString& url)>;

// The checker's own state, as a registry key (an INI file below the configuration folder here).
inline constexpr const char* kUpdatesRegistryPath = "Software\\BRENNIX DESIGN\\YOREVA RS2\\Updates";
// The help page of the product's web site.
inline constexpr const char* kHelpUrl = "http://yoreva.example/learn";

// Opens the page at `url` in the system's default browser.
bool LaunchDefaultBrowser(const wxString& url);

// Whether the program may be shut down for an update: always. The checker may call it from a
// thread of its own.
int win_sparkle_can_shutdown_callback();
// Closes the toolkit's top window with force (the unsaved-changes question cannot stop it), on
// the GUI thread; callable from any thread.
void win_sparkle_set_shutdown_request();

// Hands the checker its host (the feed read with the HTTP client of http_client_factory, pages
// opened through `browser`, the program's version), the feed address of `config`, the registry
// key and the two callbacks, and starts it. Nothing is checked.
void InitUpdates(const Config& config, BrowserFunction browser);
// Asks the checker for a check with its window.
void CheckForUpdates();
// The checker's clean-up, at the end of the program.
void CleanupUpdates();

}  // namespace yoreva::app
