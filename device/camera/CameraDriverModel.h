#pragma once
// The selection and life-cycle object of one camera driver: the cameras it sees, the chosen
// camera and formats, the open camera and its running stream, and a status for the settings
// page.
//
// Locking: every operation takes a strict lock over the model's own base as proof that the
// caller holds the model's recursive mutex; operations never lock it themselves. Signals fire on
// the calling thread with the lock held, so a slot may call the model again but must not wait
// for another thread that needs it.
#include "core/stream/CameraStream.h"
#include "device/camera/CameraDevice.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/lockable_adapter.hpp>
#include <boost/thread/strict_lock.hpp>

#include <cstdint>
#include <mutex>

namespace yoreva::device::camera {

// The one mutex of a driver model, shared by both interfaces. Destroyed through this base.
class CameraDriverModelBase : public boost::lockable_adapter<std::recursive_mutex> {
 public:
  virtual ~CameraDriverModelBase() = default;
};

using CameraDriverLock = boost::strict_lock<CameraDriverModelBase>;

// The text the settings page shows for a status: "OK", "Not connected.", "Invalid device.",
// "Error %lx" with the code, or nothing before the first status.
std::wstring CameraDeviceStatusText(const CameraDeviceStatus& status);

class CameraDriverModel : public virtual CameraDriverModelBase {
 public:
  using DeviceListSignal = boost::signals2::signal<void(const CameraDeviceInfoList&, CameraDeviceInfoPtr)>;
  using DeviceSignal = boost::signals2::signal<void(CameraDeviceInfoPtr)>;
  using ColorListSignal = boost::signals2::signal<void(const CameraColorInfoList&, CameraColorInfoPtr)>;
  using ColorSignal = boost::signals2::signal<void(CameraColorInfoPtr)>;
  using StreamSignal = boost::signals2::signal<void(CameraStream*)>;
  using StatusSignal = boost::signals2::signal<void(CameraDeviceStatus)>;

  // 0 not initialised, 1 initialised, 2 started.
  virtual unsigned GetState(const CameraDriverLock& lock) const = 0;
  // Lists the cameras, selects one and opens it.
  virtual void Initialize(const CameraDriverLock& lock) = 0;
  // Closes the camera and forgets lists and choices (in state 1 only: the owner stops first).
  virtual void Finalize(const CameraDriverLock& lock) = 0;
  virtual void Start(const CameraDriverLock& lock) = 0;
  virtual void Stop(const CameraDriverLock& lock) = 0;
  // Applies, respectively writes, the driver's settings subtree.
  virtual void LoadSettings(const CameraDriverLock& lock, const boost::property_tree::ptree& tree) = 0;
  virtual boost::property_tree::ptree SaveSettings(const CameraDriverLock& lock) = 0;

  // The listed cameras, valid while the lock is held.
  virtual const CameraDeviceInfoList& GetDeviceList(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectDeviceList(const CameraDriverLock& lock,
                                                        const DeviceListSignal::slot_type& slot) = 0;
  virtual void SetDevice(const CameraDriverLock& lock, CameraDeviceInfoPtr info) = 0;
  virtual CameraDeviceInfoPtr GetDevice(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectDevice(const CameraDriverLock& lock, const DeviceSignal::slot_type& slot) = 0;

  // The formats of the open camera.
  virtual const CameraColorInfoList& GetColorList(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectColorList(const CameraDriverLock& lock,
                                                       const ColorListSignal::slot_type& slot) = 0;
  virtual void SetColor(const CameraDriverLock& lock, CameraColorInfoPtr info) = 0;
  virtual CameraColorInfoPtr GetColor(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectColor(const CameraDriverLock& lock, const ColorSignal::slot_type& slot) = 0;

  // The open camera and the running stream, or null; borrowed while the lock is held or until
  // the stream signal announces a change.
  virtual CameraDevice* GetCameraDevice(const CameraDriverLock& lock) const = 0;
  virtual CameraStream* GetStream(const CameraDriverLock& lock) const = 0;
  // Fires with a new stream, with null before a stream is destroyed, and with the same stream
  // again when its flip flags changed.
  virtual boost::signals2::connection ConnectStream(const CameraDriverLock& lock, const StreamSignal::slot_type& slot) = 0;

  virtual CameraDeviceStatus GetStatus(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectStatus(const CameraDriverLock& lock, const StatusSignal::slot_type& slot) = 0;

  // Mirrors the picture left to right; a driver without its own version ignores it.
  virtual void SetMirror(const CameraDriverLock& lock, bool mirror) = 0;
};

class DepthCameraDriverModel : public virtual CameraDriverModelBase {
 public:
  using DepthListSignal = boost::signals2::signal<void(const CameraDepthInfoList&, CameraDepthInfoPtr)>;
  using DepthSignal = boost::signals2::signal<void(CameraDepthInfoPtr)>;
  using DepthRangeSignal = boost::signals2::signal<void(std::uint16_t)>;

  virtual const CameraDepthInfoList& GetDepthList(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectDepthList(const CameraDriverLock& lock,
                                                       const DepthListSignal::slot_type& slot) = 0;
  virtual void SetDepth(const CameraDriverLock& lock, CameraDepthInfoPtr info) = 0;
  virtual CameraDepthInfoPtr GetDepth(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectDepth(const CameraDriverLock& lock, const DepthSignal::slot_type& slot) = 0;
  // The depth limit handed to the stream, in millimetres (the settings page offers 0 to 2000).
  virtual void SetDepthRange(const CameraDriverLock& lock, std::uint16_t range) = 0;
  virtual std::uint16_t GetDepthRange(const CameraDriverLock& lock) const = 0;
  virtual boost::signals2::connection ConnectDepthRange(const CameraDriverLock& lock,
                                                        const DepthRangeSignal::slot_type& slot) = 0;
};

}  // namespace yoreva::device::camera
