#include "device/camera/dshow/DshowDevice.h"

#include "common/logger/Logger.h"
#include "common/util/Format.h"
#include "device/camera/dshow/DshowCameraRuntimeError.h"
#include "device/camera/dshow/MediaSubtypeName.h"

#include <cmath>

namespace yoreva::device::camera::dshow {

using namespace platform::dshow;

bool DshowDeviceInfo::IsSame(const CameraDeviceInfo* other) const {
  const auto* o = dynamic_cast<const DshowDeviceInfo*>(other);
  return o != nullptr && o->device_path == device_path;
}

std::int32_t DshowColorInfo::Match(const CameraColorInfo* other) const {
  if (!other) return 0;
  std::int32_t score = 0;
  const cv::Size size = other->GetSize();
  if (size.width == width && size.height == height) score += 0xF000;
  const auto* o = dynamic_cast<const DshowColorInfo*>(other);
  if (o && o->subtype == subtype) score += 0x0F00;
  if (std::fabs(other->GetFrameRate() - GetFrameRate()) < 0.1f) score += 0x00F0;
  if (o && o->video_standard == video_standard) score += 0x000F;
  return score;
}

float DshowColorInfo::GetFrameRate() const {
  return avg_time_per_frame != 0 ? 10000000.0f / static_cast<float>(avg_time_per_frame) : 0.0f;
}

std::wstring DshowColorInfo::GetText() const {
  return wformat(L"%dx%d | %s (%g)", width, height, ColorFormatName(*this), GetFrameRate());
}

namespace {

std::wstring read_string(IPropertyBag* bag, const wchar_t* name) {
  VARIANT v;
  VariantInit(&v);
  std::wstring text;
  if (SUCCEEDED(bag->Read(name, &v, nullptr)) && v.vt == VT_BSTR && v.bstrVal) text = v.bstrVal;
  VariantClear(&v);
  return text;
}

// The category's enumerator: S_OK with monikers, S_FALSE for none, or a failure.
HRESULT video_inputs(ComPtr<IEnumMoniker>& monikers, bool* created) {
  ComPtr<ICreateDevEnum> devices;
  *created = SUCCEEDED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::iid,
                                        reinterpret_cast<void**>(&devices))) &&
             devices;
  if (!*created) return E_FAIL;
  return devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0);
}

}  // namespace

std::vector<std::shared_ptr<DshowDeviceInfo>> EnumDeviceList() {
  std::vector<std::shared_ptr<DshowDeviceInfo>> list;
  std::wstring text = L"[dshow] Enumerate Camera Devices";
  ComPtr<IEnumMoniker> monikers;
  bool created = false;
  if (video_inputs(monikers, &created) == S_OK && monikers) {
    ComPtr<IMoniker> moniker;
    for (int i = 0; monikers->Next(1, &moniker, nullptr) == S_OK; ++i) {
      auto info = std::make_shared<DshowDeviceInfo>();
      ComPtr<IPropertyBag> bag;
      if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid, reinterpret_cast<void**>(&bag))) && bag) {
        info->device_path = read_string(bag, L"DevicePath");
        info->friendly_name = read_string(bag, L"FriendlyName");
      }
      text += wformat(L"\n\t[%d]%s : %s", i, info->friendly_name, info->device_path);
      list.push_back(std::move(info));
    }
  }
  LOG(log::Info, L"%s", text);
  return list;
}

DshowDevice::DshowDevice(const std::wstring& path, const DshowDeviceProperty* property) : device_path(path) {
  LOG(log::Info, L"[dshow] Creating device  deviceid=%s", path);
  ComPtr<IEnumMoniker> monikers;
  bool created = false;
  const HRESULT hr = video_inputs(monikers, &created);
  if (!created) throw DshowCameraRuntimeError("Failed to create System Device Enumerater");
  if (hr == S_FALSE) throw DshowCameraRuntimeError(not_connected, "VideoInputDeviceCategory does not exist or is empty");
  if (hr != S_OK || !monikers) throw DshowCameraRuntimeError("Failed to create Video Enumerater", hr);

  auto bind = [this](IMoniker* moniker) {
    const HRESULT bind_hr = moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid, reinterpret_cast<void**>(&filter));
    if (FAILED(bind_hr)) throw DshowCameraRuntimeError("Failed to bind capture device", bind_hr);
  };
  ComPtr<IMoniker> moniker;
  if (!path.empty()) {
    bool found = false;
    while (!found && monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      if (FAILED(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid, reinterpret_cast<void**>(&bag))) || !bag)
        continue;
      if (read_string(bag, L"DevicePath") != path) continue;
      found = true;
      bind(moniker);
    }
    if (!found) throw DshowCameraRuntimeError(not_connected, "The device is not found");
  } else {
    const HRESULT next = monikers->Next(1, &moniker, nullptr);
    if (next != S_OK) throw DshowCameraRuntimeError("Failed to get first capture device", next);
    bind(moniker);
  }
  if (!filter) throw DshowCameraRuntimeError("Failed to create capture: unknown error");

  std::wstring text = L"[dshow] Enumerate Camera Colors " + path;
  ComPtr<IPin> pin;
  ComPtr<IAMStreamConfig> config;
  if (FindCapturePin(pin) && SUCCEEDED(pin.QueryInterface(&config)) && config) {
    int count = 0, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    if (size == static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
      for (int i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* mt = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        if (config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)) != S_OK || !mt) {
          text += wformat(L"\n\t[%d]Could not get stream caps", i);
          DeleteMediaType(mt);
          continue;
        }
        if (mt->majortype == MEDIATYPE_Video && mt->formattype == FORMAT_VideoInfo &&
            mt->cbFormat == sizeof(VIDEOINFOHEADER) && mt->pbFormat) {
          const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
          auto info = std::make_shared<DshowColorInfo>(i, vih->bmiHeader.biWidth, vih->bmiHeader.biHeight, mt->subtype,
                                                       vih->AvgTimePerFrame, caps.VideoStandard);
          text += wformat(L"\n\t[%d]%dx%d | %s %s(%g) %u", i, info->width, info->height, ColorFormatName(*info),
                          from_utf8(GuidToString(mt->subtype)), info->GetFrameRate(), caps.VideoStandard);
          color_infos.push_back(std::move(info));
        } else if (mt->formattype == FORMAT_VideoInfo2) {
          text += wformat(L"\n\t[%d]Skip VideoInfo2", i);
        } else {
          text += wformat(L"\n\t[%d]Skip unknown format", i);
        }
        DeleteMediaType(mt);
      }
    }
  }
  LOG(log::Info, L"%s", text);

  if (property) {
    ComPtr<IAMCameraControl> camera;
    ComPtr<IAMVideoProcAmp> procamp;
    filter.QueryInterface(&camera);
    filter.QueryInterface(&procamp);
    ApplyDshowDeviceProperty(property, camera, procamp);
  }
}

DshowDevice::~DshowDevice() {
  color_infos.clear();
  filter.Release();
}

std::shared_ptr<CameraDeviceProperty> DshowDevice::GetCameraDeviceProperty() const {
  if (!filter) return nullptr;
  ComPtr<IAMCameraControl> camera;
  ComPtr<IAMVideoProcAmp> procamp;
  filter.QueryInterface(&camera);
  filter.QueryInterface(&procamp);
  return ReadDshowDeviceProperty(camera, procamp);
}

bool DshowDevice::FindCapturePin(ComPtr<IPin>& pin) const {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(&pins)) || !pins) return false;
  ComPtr<IPin> p;
  while (pins->Next(1, &p, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (FAILED(p->QueryDirection(&direction)) || direction != PINDIR_OUTPUT) continue;
    ComPtr<IKsPropertySet> properties;
    if (FAILED(p.QueryInterface(&properties)) || !properties) continue;
    GUID category{};
    DWORD returned = 0;
    if (FAILED(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof category,
                               &returned)))
      continue;
    if (category == PIN_CATEGORY_CAPTURE) {
      pin = p;
      return true;
    }
  }
  return false;
}

}  // namespace yoreva::device::camera::dshow
