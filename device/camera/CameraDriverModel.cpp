/*
 * Turns a camera status into display text, testing status, then error, then the raw code.
 */
#include "device/camera/CameraDriverModel.h"

#include <cwchar>

namespace yoreva::device::camera {

std::wstring CameraDeviceStatusText(const CameraDeviceStatus& status) {
  if (status.status == 1) return L"OK";
  if (status.status != 2) return L"";
  if (status.error == 1) return L"Not connected.";
  if (status.error == 2) return L"Invalid device.";
  wchar_t text[32];
  // A code of 31 gives "Error 1f"; even sixteen digits fit the buffer.
  std::swprintf(text, 32, L"Error %lx", static_cast<unsigned long>(status.code));
  return text;
}

}  // namespace yoreva::device::camera
