#pragma once
// The settings that the engine and the views read. The application's settings object derives
// from it and fills it from "Setting.json" and the command line; the engine holds a pointer to
// it (not owned) and draws a new frame whenever `changed` fires.
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <mutex>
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

  // Stage drawing switches.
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
  };

  struct Mirror {
    bool main = false;  // the main window's stage picture (and its mouse mapping)
    bool ext = false;   // the picture on the secondary display
  };

  struct Diff {
    std::int32_t smoothing = 10;  // radius of the difference image's smoothing
    float gain = 1.0f;
  };

  struct Gesture {
    bool grab = true;
    bool recording = true;
    bool tempo = true;
  };

  // The settings that the GUI thread writes and the engine reads every frame. They are kept
  // under a lock: the engine takes a copy once per frame, never reading them while they change.
  struct Settings {
    Visual visual;
    Mirror mirror;
    Diff diff;
    Gesture gesture;
    bool disable_mask_for_visual_effect = true;  // visual effects are drawn without the item masks
  };

  // A copy taken under the lock. Any thread.
  Settings settings() const {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    return settings_;
  }
  // Edits the settings under the lock, then fires `changed`. Any thread; `edit` must not call
  // back into this object.
  template <class Edit>
  void change(Edit&& edit) {
    {
      std::lock_guard<std::mutex> lock(settings_mutex_);
      edit(settings_);
    }
    changed(true);
  }

  std::string appcast_url;  // update feed, set by the application

  // Fired after the settings changed; the argument carries no meaning for the engine.
  using ChangedSignal = boost::signals2::signal<void(bool)>;
  ChangedSignal changed;

 private:
  mutable std::mutex settings_mutex_;
  Settings settings_;
};

}  // namespace yoreva::core
