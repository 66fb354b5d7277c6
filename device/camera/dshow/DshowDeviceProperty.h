#pragma once
// A webcam's picture controls as the program keeps them: read from the device, written back when
// it opens again, and stored in the driver's settings under "option".
#include "device/camera/CameraDevice.h"
#include "platform/dshow/DShow.h"

#include <boost/property_tree/ptree.hpp>

#include <map>
#include <memory>
#include <string>

namespace yoreva::device::camera::dshow {

struct DshowPropertyValue {
  bool is_auto = false;  // the device chooses the value itself
  int value = 0;         // the manual value (0 when read as automatic from the settings)
  bool operator==(const DshowPropertyValue& o) const { return is_auto == o.is_auto && value == o.value; }
};

using DshowPropertyMap = std::map<std::string, DshowPropertyValue>;

struct DshowDeviceProperty : CameraDeviceProperty {
  DshowPropertyMap camera_control;
  DshowPropertyMap video_proc_amp;
};

// The device's current values; either interface may be null.
std::shared_ptr<DshowDeviceProperty> ReadDshowDeviceProperty(platform::dshow::IAMCameraControl* camera_control,
                                                             platform::dshow::IAMVideoProcAmp* video_proc_amp);
// Writes every known entry of `property` (may be null) to the device; its answers are not read.
void ApplyDshowDeviceProperty(const DshowDeviceProperty* property, platform::dshow::IAMCameraControl* camera_control,
                              platform::dshow::IAMVideoProcAmp* video_proc_amp);
// From the "option" subtree: its children "camera_control" and "video_proc_amp".
std::shared_ptr<DshowDeviceProperty> LoadDshowDeviceProperty(const boost::property_tree::ptree& tree);
// One map as a subtree: a child per name, "auto" or the decimal value.
boost::property_tree::ptree SaveDshowDeviceProperty(const DshowPropertyMap& map);

}  // namespace yoreva::device::camera::dshow
