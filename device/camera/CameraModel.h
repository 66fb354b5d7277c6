#pragma once
// The application's one camera object: a fixed table of camera drivers (webcams, the legacy
// depth-camera SDK, librealsense2), the current one, its life cycle as the application asks, the
// mirror option, and the current driver's stream changes re-announced as its own. Its settings
// are the "camera" subtree: "api" (the current driver's key), one child per driver key, "mirror".
//
// Every operation is called with the model locked (it is lockable); each call into a driver
// model locks that driver model for its duration: the model's lock comes before a driver's.
#include "core/stream/CameraStream.h"
#include "device/camera/CameraDriverModel.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::device::camera {

// One row of the driver table.
struct CameraDriver {
  std::string key;
  std::wstring name;
  std::shared_ptr<CameraDriverModel> model;
  boost::property_tree::ptree settings;  // kept while the driver is not open
};

class CameraModel : public boost::basic_lockable_adapter<std::recursive_mutex> {
 public:
  using DriverSignal = boost::signals2::signal<void(const CameraDriver*)>;
  using StreamSignal = boost::signals2::signal<void(CameraStream*)>;
  using MirrorSignal = boost::signals2::signal<void(bool)>;

  // The table "dshow" (DirectShow), "rssdk" (RealSense), "rssdk2" (RealSense 2); no current
  // driver, closed, mirrored.
  CameraModel();
  virtual ~CameraModel();
  CameraModel(const CameraModel&) = delete;
  CameraModel& operator=(const CameraModel&) = delete;

  // Reads the "camera" subtree: an absent "api" chooses the first driver.
  void LoadSettings(const boost::property_tree::ptree& tree);
  // The "camera" subtree; the current driver's settings are taken from it first.
  boost::property_tree::ptree SaveSettings();

  // Makes the driver of `key` current (none when no row has it), moving it into the state the
  // model is in.
  void SetDriver(const std::string& key);
  // Each does nothing without a current driver.
  void OpenDriver();
  void CloseDriver();
  void Start();
  void Stop();
  // Stores the option, hands it to the current driver and signals it (also when unchanged).
  void SetMirror(bool mirror);

  // The state moves of the model's owner, each under the model's lock: open (0 to 1), start
  // (1 to 2), stop (2 to 1) and close (1 to 0); in any other state they do nothing.
  void OpenCamera();
  void StartCamera();
  void StopCamera();
  void CloseCamera();

  // The current driver's stream signal, re-emitted on the thread the driver emitted on.
  void forward_stream(CameraStream* stream);

  const std::vector<CameraDriver>& GetDrivers() const { return drivers; }
  const CameraDriver* GetCurrent() const { return current; }
  int GetState() const { return state; }
  bool GetMirror() const { return mirror; }

  boost::signals2::connection ConnectDriver(const DriverSignal::slot_type& slot) { return driver_changed.connect(slot); }
  boost::signals2::connection ConnectStream(const StreamSignal::slot_type& slot) { return stream_changed.connect(slot); }
  boost::signals2::connection ConnectMirror(const MirrorSignal::slot_type& slot) { return mirror_changed.connect(slot); }

 private:
  std::vector<CameraDriver> drivers;
  CameraDriver* current = nullptr;
  int state = 0;  // 0 closed, 1 opened, 2 started
  DriverSignal driver_changed;
  StreamSignal stream_changed;
  boost::signals2::connection stream_connection;
  bool mirror = true;
  MirrorSignal mirror_changed;
};

}  // namespace yoreva::device::camera
