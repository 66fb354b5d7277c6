#pragma once
// The application's settings: the engine's part (core::Config) plus the command-line values, the
// interface language, the logging settings, the welcome-page flag and the whole settings tree of
// "Setting.json". The tree is kept whole, so keys the program does not use (the device models'
// subtrees "camera", "audio" and "midi" among them) survive a load followed by a save.
//
// Loads, saves and tree changes run on the GUI thread. The engine's part is read by the engine
// through core::Config::settings() while the GUI thread changes it.
#include "core/engine/Config.h"

#include <boost/property_tree/ptree.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace yoreva::app {

class Config : public core::Config {
 public:
  Config();

  // Reads "Setting.json" at `path` into the tree and the members; remembers the path for save.
  // A missing, unreadable or malformed file is logged and leaves the defaults (or the values read
  // so far) in force; it never fails towards the caller.
  void load(const std::wstring& path);
  // Writes the members into the tree and the tree to the path of the last load, through a
  // temporary file renamed over the old one: a failed write leaves the old file whole. Failures
  // are logged and swallowed; the members and the tree keep their new values.
  void save();

  // Command-line values and the language; never stored in the file.
  std::wstring input_file;
  std::int32_t fullscreen_mode = 0;  // 1 full screen, 2 full-screen edit
  bool start = false;
  bool timeline = false;
  std::int32_t select = -1;
  bool exhibition_mode = false;
  bool disable_exit_confirmation = false;
  bool experimental_animation_frames = false;
  bool experimental_visual_effect_editor = false;
  std::string lang;  // "ja" or "en" once start-up has chosen

  // Read by the Welcome page's queries on the browser runtime's thread, written on the GUI thread.
  std::atomic<bool> show_welcome_dialog{true};

  struct Logging {
    std::int32_t severity = 2;  // threshold of the main log: 0 Verbose ... 4 Error
    bool auto_flush = false;    // the main log is flushed after every record
  };
  Logging logging;

  std::wstring bundle_dir;     // system_dir / "bundle"
  std::wstring settings_path;  // the path of the last load; save writes there
  boost::property_tree::ptree tree;
};

// The product web site's base address, "web.site" of the settings (scheme and host, no
// trailing slash); the tutorial and the interface guide are pages below it.
std::string web_site(const boost::property_tree::ptree& settings);

}  // namespace yoreva::app
