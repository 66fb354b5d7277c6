#pragma once
// A small update checker in place of the platform's update library: the calls that configure
// it, start it, ask it for a check with its own window, and clean it up.
//
// What the checker does, whatever the caller asks:
// - `win_sparkle_init` only takes the configuration in: nothing is checked by itself and nothing
//   reaches the network until a check is asked for;
// - a check reads the feed through the host's fetch function (Host, below) on a thread of its
//   own, takes the item with the highest version and tells the user in its window whether that
//   version is newer than the running program, or that the feed could not be read;
// - a newer version comes with a button that opens its web page (http or https only) through the
//   host's page opener. Nothing is downloaded or run, so the checker never asks the program to
//   shut down: the two shut-down callbacks are kept but never called;
// - its own state (the time of the last check) lies in an INI file under the user's
//   configuration folder, named after the registry path (state_file_for, below).
//
// Every call runs on the GUI thread, while the toolkit's application object exists.
#include <functional>
#include <string>

namespace platform::winsparkle {

using win_sparkle_can_shutdown_callback_t = int (*)();
using win_sparkle_shutdown_request_callback_t = void (*)();

// The feed's address, an http or https URL; a check with any other address reads nothing and
// says that the feed could not be read.
void win_sparkle_set_appcast_url(const char* url);
// Where the checker keeps its state, as a registry key ("Software\Vendor\Product\Updates").
void win_sparkle_set_registry_path(const char* path);
void win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback);
void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback);
// Takes the configuration set so far as the checker's; checks nothing.
void win_sparkle_init();
// Opens the checker's window and checks the feed; while a check runs, only raises the window.
void win_sparkle_check_update_with_ui();
// Gives up a running check, waits for its thread, closes the window and forgets the
// configuration.
void win_sparkle_cleanup();

// What the checker needs of the program around it.
struct Host {
  // Reads the document at `url` into `body` and returns the HTTP status, 0 on a failure. Runs on
  // the checker's thread; `cancelled` turns true when the check is given up, and the fetch
  // should then end soon.
  std::function<int(const std::string& url, std::string& body, const std::function<bool()>& cancelled)> fetch;
  // Opens a web page in the user's browser; false when that failed. GUI thread.
  std::function<bool(const std::string& url)> open_page;
  // The running program's version, compared with the feed's.
  std::string version;
};

// Replaces the host; a check that runs already keeps the one it started with.
void set_host(Host host);

// The INI file that stands for `registry_path` below `config_home`: the key's parts become
// folders, a leading "Software" dropped, and the last part the file's name with ".ini"
// ("Software\A\B\Updates" gives config_home/A/B/Updates.ini). Empty when the path has no part,
// or a part that is "." or "..".
std::string state_file_for(const std::string& registry_path, const std::string& config_home);
// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else $HOME/.config.
std::string config_home();

namespace testing {
// The configuration that win_sparkle_init took in ("" and false before it and after clean-up).
std::string appcast_url();
std::string registry_path();
bool initialized();
// Whether a check's thread still runs.
bool check_running();
}  // namespace testing

}  // namespace platform::winsparkle
