/*
 * Builds the text of an SDK failure for the base class, with a base code of 0 in both
 * constructors.
 */
#include "device/camera/rssdk/RssdkCameraRuntimeError.h"

#include "common/util/Format.h"

namespace yoreva::device::camera::rssdk {

RssdkCameraRuntimeError::RssdkCameraRuntimeError(const std::string& message) : CameraRuntimeError(message, 0) {}

// With "Failed to start stream" and -3 the text becomes "Failed to start stream: sts=-3", and sts
// keeps -3 for callers.
RssdkCameraRuntimeError::RssdkCameraRuntimeError(const std::string& message, std::int32_t status)
    : CameraRuntimeError(format("%s: sts=%d", message, status), 0), sts(status) {}

}  // namespace yoreva::device::camera::rssdk
