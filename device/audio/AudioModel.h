#pragma once
// The program's one way to the audio hardware: one driver model per audio driver, each driver's
// settings, the current driver, and its stream passed on to whoever listens (the engine).
//
// Every operation expects its caller to hold the model's mutex; those that reach a driver model
// lock that model too, always after this one. The stream-changed signal fires on the thread on
// which the driver model announces a stream (the GUI thread, or the driver's worker when devices
// are reopened), and a null stream is always announced before the stream it replaces goes.
#include "device/audio/AudioDriverModel.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::device::audio {

struct AudioDriver {
  std::string key;                          // the name in the settings
  std::wstring name;                        // the name shown to the user
  std::shared_ptr<AudioDriverModel> model;  // lives as long as the audio model
  boost::property_tree::ptree settings;     // the driver's last known settings
};

class AudioModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  using DriverSignal = boost::signals2::signal<void(const AudioDriver*)>;
  using StreamSignal = boost::signals2::signal<void(AudioStream*)>;

  // A model over a fixed table of drivers, closed, with no driver current.
  explicit AudioModel(std::vector<AudioDriver> drivers);
  // The owner closes the model first.
  virtual ~AudioModel();
  AudioModel(const AudioModel&) = delete;
  AudioModel& operator=(const AudioModel&) = delete;

  // Chooses the driver named by "api" (the first one when it names none) and keeps every driver's
  // subtree for when it opens.
  void LoadSettings(const boost::property_tree::ptree& tree);
  // "api" first, then each driver's subtree (the current driver's asked of its model).
  boost::property_tree::ptree SaveSettings();
  // Makes the driver with that key current (none when no key matches), closing the old one and
  // opening and starting the new one as far as the model's state says.
  void SetDriver(const std::string& key);
  // Loads and initialises the current driver model and links its stream to the model's signal.
  void OpenDriver();
  // Saves and finalises the current driver model and unlinks its stream.
  void CloseDriver();
  void Start();
  void Stop();

  const std::vector<AudioDriver>& drivers() const { return drivers_; }
  const AudioDriver* current() const { return current_; }

  boost::signals2::connection connect_driver_changed(const DriverSignal::slot_type& slot) { return driver_changed_.connect(slot); }
  boost::signals2::connection connect_stream_changed(const StreamSignal::slot_type& slot) { return stream_changed_.connect(slot); }

  // 0 closed, 1 opened, 2 started; moved by the owner (open, start, stop, close).
  int state = 0;

 private:
  std::vector<AudioDriver> drivers_;
  AudioDriver* current_ = nullptr;
  DriverSignal driver_changed_;
  StreamSignal stream_changed_;
  boost::signals2::scoped_connection stream_connection_;
};

}  // namespace yoreva::device::audio
