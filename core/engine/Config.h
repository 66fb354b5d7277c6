#pragma once
// The settings that the engine and the views read. The application's settings object derives
// from it and fills it from "Setting.json" and the command line; the engine holds a pointer to
// it (not owned) and draws a new frame whenever `changed` fires.
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <string>

namespace yoreva::core {

class Config {
 public:
  Config() = default;
  Config(const Config&) = delete;
  Config& operator=(const Config&) = delete;
  virtual ~Config() = default;

  std::wstring system_dir;          // folder of the executable
  std::wstring resource_dir;        // folder of the resource archive
  std::wstring app_data_dir;        // holds "Setting.json", the logs and the recent-file lists
  std::wstring local_app_data_dir;  // local application data
  std::wstring temp_dir;            // working containers and temporary files of projects
  std::wstring documents_dir;       // the user's documents / "YOREVA"
  std::wstring recording_dir;       // documents_dir / "rec"

  // Stage drawing switches, read as one block by the engine every frame.
  struct Visual {
    bool camera = true;
    bool wave = true;
    bool effect = true;
    bool mask = false;
    std::int32_t mask_alpha = 50;  // opacity of the item masks in percent, 0..100
    bool gray = false;
    bool diff = false;
    bool diff_debug = false;
    bool hand = false;
  } visual;

  struct Mirror {
    bool main = false;  // the main window's stage picture (and its mouse mapping)
    bool ext = false;   // the picture on the secondary display
  } mirror;

  struct Diff {
    std::int32_t smoothing = 10;  // radius of the difference image's smoothing
    float gain = 1.0f;
  } diff;

  struct Gesture {
    bool grab = true;
    bool recording = true;
    bool tempo = true;
  } gesture;

  std::string appcast_url;                     // update feed, set by the application
  bool disable_mask_for_visual_effect = true;  // visual effects are drawn without the item masks

  // Fired after the settings changed; the argument carries no meaning for the engine.
  using ChangedSignal = boost::signals2::signal<void(bool)>;
  ChangedSignal changed;
};

}  // namespace yoreva::core
