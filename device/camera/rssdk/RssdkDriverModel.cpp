/*
 * Runs the SDK session for the driver model and turns the current choices of device and modes into
 * open objects. DoInitialize creates the session that enumeration, device and stream all use, and
 * DoFinalize releases it after the base class has finished. CreateDevice and CreateStream report
 * through SetStatus and return null on failure instead of letting the SDK error escape. Settings
 * travel as a property tree: loading rebuilds partial descriptions from it, saving writes out the
 * current ones. The public methods and hooks take the driver lock as a parameter, so a caller must
 * already hold one.
 */
#include "device/camera/rssdk/RssdkDriverModel.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "device/camera/rssdk/RssdkCameraRuntimeError.h"
#include "device/camera/rssdk/RssdkDevice.h"
#include "device/camera/rssdk/RssdkStream.h"

#include <boost/optional.hpp>

#include <algorithm>

namespace yoreva::device::camera::rssdk {
namespace {

using boost::property_tree::ptree;

template <std::size_t N>
void copy_text(pxcCHAR (&out)[N], const std::wstring& text) {
  // One place is kept for the terminator: a field of 4 characters takes "abc" from "abcdef".
  const std::size_t n = std::min(text.size(), N - 1);  // longer texts are cut to the SDK's field
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), out);
  out[n] = 0;
}

// A mode read from the settings; none when a key is missing or unreadable.
bool read_mode(const ptree& tree, const char* key, PXCCapture::Device::StreamProfile* profile) {
  const auto node = tree.get_child_optional(key);
  if (!node) return false;
  try {
    *profile = PXCCapture::Device::StreamProfile{};
    // get throws on a missing or unreadable value, which may leave the profile half filled; after
    // a false result the caller must drop it, as LoadSettings does.
    profile->imageInfo.width = node->get<pxcI32>("width");
    profile->imageInfo.height = node->get<pxcI32>("height");
    profile->imageInfo.format = static_cast<PXCImage::PixelFormat>(node->get<pxcI32>("type"));
    const float fps = node->get<float>("fps");
    // Only one rate is stored, so both ends of the range get it: a mode of 30 to 60 is saved as 30
    // and comes back as 30 to 30.
    profile->frameRate = PXCRangeF32{fps, fps};
    return true;
  } catch (const boost::property_tree::ptree_error&) {
    return false;
  }
}

ptree write_mode(const PXCCapture::Device::StreamProfile& profile) {
  ptree node;
  node.put("width", profile.imageInfo.width);
  node.put("height", profile.imageInfo.height);
  // The format is stored as its enumerator's number, which read_mode casts back without checking
  // that it names a known format.
  node.put("type", static_cast<pxcI32>(profile.imageInfo.format));
  node.put("fps", profile.frameRate.min);
  return node;
}

}  // namespace

RssdkDriverModel::~RssdkDriverModel() {
  // Its owner finalises it first; whatever is still held goes with it.
  if (power_state_ != nullptr) power_state_->Release();
  // DoFinalize sets both pointers to null, so nothing is released a second time here.
  if (session_ != nullptr) session_->Release();
}

void RssdkDriverModel::DoInitialize(const CameraDriverLock& lock) {
  LOG(log::Info, "[rssdk] Creating PXCSession...");
  session_ = PXCSession_Create();
  // Without a session the base class is not initialised either, and EnumerateDevices yields an
  // empty list because session_ is null.
  if (session_ == nullptr) {
    LOG(log::Error, "[rssdk] PXCSession_Create error");
    return;
  }
  const PXCSession::ImplVersion version = session_->QueryVersion();
  LOG(log::Info, "[rssdk] Creating PXCSession OK version=%d.%d", static_cast<int>(version.major),
      static_cast<int>(version.minor));
  LOG(log::Info, "[rssdk] Creating PowerManager...");
  session_->CreateImpl<PXCPowerState>(PXCPowerState::IUID, &power_state_);
  // The power state is optional: if it can't be created the pointer stays null and initialisation
  // goes on.
  if (power_state_ != nullptr) {
    LOG(log::Info, "[rssdk] Creating PowerManager OK");
    power_state_->SetState(PXCPowerState::STATE_PERFORMANCE);
    LOG(log::Info, "[rssdk] Set PowerState to STATE_PERFORMANCE OK");
  }
  LOG(log::Info, "[rssdk] Created RSRssdkManager successfully");
  // Comes after the session is made, since the hooks overridden here read session_.
  DepthCameraDriverModelImpl::DoInitialize(lock);
}

void RssdkDriverModel::DoFinalize(const CameraDriverLock& lock) {
  // The base class finishes first, while the session behind the SDK objects still exists; then the
  // power state goes, and the session that created it last.
  DepthCameraDriverModelImpl::DoFinalize(lock);
  if (power_state_ != nullptr) power_state_->Release();
  power_state_ = nullptr;
  if (session_ != nullptr) session_->Release();
  session_ = nullptr;
}

CameraDeviceInfoList RssdkDriverModel::EnumerateDevices(const CameraDriverLock&) { return device_list(session_); }

CameraDevice* RssdkDriverModel::CreateDevice(const CameraDriverLock&) {
  const auto* info = dynamic_cast<const RssdkDeviceInfo*>(current_device.get());
  // No device chosen, or an entry of another driver, gives null and leaves the status as it was.
  if (info == nullptr) return nullptr;
  try {
    auto* created = new RssdkDevice(session_, info->desc.iuid, info->info.didx);
    SetStatus({1, 0, 0});
    return created;
  } catch (const RssdkCameraRuntimeError& e) {
    // The cast keeps the bits of a negative status: -1 is reported as 4294967295. A failure
    // without an SDK status reports 0.
    SetStatus({2, 0, static_cast<std::uint32_t>(e.sts)});
    return nullptr;
  }
}

CameraStream* RssdkDriverModel::CreateStream(const CameraDriverLock&) {
  const auto* open = dynamic_cast<const RssdkDevice*>(device);
  const auto* color = dynamic_cast<const RssdkColorInfo*>(current_color.get());
  const auto* depth = dynamic_cast<const RssdkDepthInfo*>(current_depth.get());
  // A stream needs the chosen device, its open object and both modes; if one is absent nothing is
  // tried and the status stays unchanged.
  if (!current_device || open == nullptr || color == nullptr || depth == nullptr) return nullptr;
  try {
    // The stream opens the camera through a sense manager of its own, so it gets the device's
    // record and not its handle.
    auto* created = new RssdkStream(session_, open->GetDeviceInfo(), color->profile, depth->profile, mirror_);
    // A new stream starts with a depth range of 0, so the current range has to be passed on before
    // the stream is handed out.
    created->SetDepthRange(depth_range);
    SetStatus({1, 0, 0});
    return created;
  } catch (const RssdkCameraRuntimeError& e) {
    SetStatus({2, 0, static_cast<std::uint32_t>(e.sts)});
    return nullptr;
  }
}

void RssdkDriverModel::SetMirror(const CameraDriverLock& lock, bool mirror) {
  if (mirror == mirror_) return;
  if (state == 2) StopStream(lock);
  mirror_ = mirror;
  if (state == 2) StartStream(lock);
}

void RssdkDriverModel::LoadSettings(const CameraDriverLock& lock, const ptree& tree) {
  std::shared_ptr<RssdkDeviceInfo> device_entry;
  if (const auto node = tree.get_child_optional("device")) {
    const auto id = node->get_optional<std::string>("id");
    const auto name = node->get_optional<std::string>("name");
    // Both texts must be present, though IsSame later compares only the id.
    if (id && name) {
      device_entry = std::make_shared<RssdkDeviceInfo>();
      copy_text(device_entry->info.did, from_utf8(*id));
      copy_text(device_entry->info.name, from_utf8(*name));
    }
  }
  std::shared_ptr<RssdkColorInfo> color_entry = std::make_shared<RssdkColorInfo>();
  // An unreadable mode becomes a null entry, which tells SetProfiles that none is wanted.
  if (!read_mode(tree, "color", &color_entry->profile)) color_entry.reset();
  std::shared_ptr<RssdkDepthInfo> depth_entry = std::make_shared<RssdkDepthInfo>();
  if (!read_mode(tree, "depth", &depth_entry->profile)) depth_entry.reset();
  // A value that can't be read as 16 bits counts as absent: 70000 gives 2000.
  const std::uint16_t range = tree.get_optional<std::uint16_t>("depthRange").value_or(2000);

  // All values have been read by now, so a bad one can't interrupt the setters halfway.
  SetDevice(lock, device_entry);
  SetProfiles(lock, color_entry, depth_entry);
  SetDepthRange(lock, range);
}

ptree RssdkDriverModel::SaveSettings(const CameraDriverLock&) {
  ptree tree;
  // A choice that is not set, or not of this driver, leaves its section out, and LoadSettings then
  // reads it as none.
  if (const auto* d = dynamic_cast<const RssdkDeviceInfo*>(current_device.get())) {
    ptree node;
    node.put("id", to_utf8(d->info.did));
    node.put("name", to_utf8(d->info.name));
    tree.add_child("device", node);
  }
  if (const auto* c = dynamic_cast<const RssdkColorInfo*>(current_color.get())) tree.add_child("color", write_mode(c->profile));
  if (const auto* d = dynamic_cast<const RssdkDepthInfo*>(current_depth.get())) tree.add_child("depth", write_mode(d->profile));
  tree.put("depthRange", depth_range);
  return tree;
}

}  // namespace yoreva::device::camera::rssdk
