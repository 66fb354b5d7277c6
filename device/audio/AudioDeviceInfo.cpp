/*
 * Defines how an audio device choice is compared and how it is written to and read from settings.
 * Saving writes an id and name for an enabled endpoint only, and loading goes by the id, so a tree
 * without one falls back to the shared default object.
 */
#include "device/audio/AudioDeviceInfo.h"

#include "common/util/Utf.h"

namespace yoreva::device::audio {

const AudioDeviceInfoPtr DefaultDeviceInfo = std::make_shared<const AudioDeviceInfo>(AudioDeviceInfo::Default, L"", L"");
const AudioDeviceInfoPtr DisabledDeviceInfo = std::make_shared<const AudioDeviceInfo>(AudioDeviceInfo::Disabled, L"", L"");

// The argument's status must match as well, so a default description never equals an endpoint. A
// status outside the three known values equals nothing, not even itself.
bool AudioDeviceInfo::Equals(const AudioDeviceInfo* other) const {
  if (other == nullptr) return false;
  if (status == Disabled || status == Default) return other->status == status;
  if (status == Enabled) return other->status == Enabled && other->id == id;
  return false;
}

boost::property_tree::ptree SaveDeviceInfo(const AudioDeviceInfo& info) {
  boost::property_tree::ptree tree;
  switch (info.status) {
    case AudioDeviceInfo::Disabled:
      tree.put("status", "disabled");
      break;
    case AudioDeviceInfo::Enabled:
      tree.put("status", "enabled");
      tree.put("id", to_utf8(info.id));
      tree.put("name", to_utf8(info.name));
      break;
    case AudioDeviceInfo::Default:
      tree.put("status", "default");
      break;
    default:
      // An unknown status leaves the tree empty, which LoadDeviceInfo reads back as the default
      // device.
      break;
  }
  return tree;
}

AudioDeviceInfoPtr LoadDeviceInfo(const boost::property_tree::ptree& tree) {
  if (tree.get<std::string>("status", "") == "disabled") return DisabledDeviceInfo;
  // Apart from "disabled" the status text is not looked at: "default" with an id still gives an
  // endpoint.
  std::wstring id = from_utf8(tree.get<std::string>("id", ""));
  if (id.empty()) return DefaultDeviceInfo;
  return std::make_shared<const AudioDeviceInfo>(AudioDeviceInfo::Enabled, std::move(id),
                                                 from_utf8(tree.get<std::string>("name", "")));
}

}  // namespace yoreva::device::audio
