/*
 * Opens one endpoint and finds out which stream formats and periods it offers. In shared mode the
 * system's mix format is the single choice; in exclusive mode each combination of sample format,
 * channel count and rate is probed, and the endpoint's stored properties then pick the default.
 * Construction either completes or throws WasapiRuntimeError, which the driver model turns into a
 * status. Loading this code also routes the audio layer's diagnostics into the log.
 */
#include "device/audio/wasapi/YorevaWasapiDevice.h"

#include "common/logger/Logger.h"
#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/PropertyStore.h"

namespace yoreva::device::audio::wasapi {

namespace pw = platform::wasapi;

namespace {

// What the audio layer tells of its devices goes to the log, its arguments copied as they are: on
// the layer's real-time threads the record is deferred, formatted by the log thread.
void log_diagnostic(pw::Diagnostic severity, const char* format, const pw::DiagnosticArgument* arguments,
                    std::size_t count) {
  log::detail::DeferredRecord record{};
  record.severity = severity == pw::Diagnostic::Error     ? log::Error
                    : severity == pw::Diagnostic::Warning ? log::Warning
                    : severity == pw::Diagnostic::Info    ? log::Info
                                                          : log::Debug;
  record.line = __LINE__;
  record.file = __FILE__;
  record.function = BOOST_CURRENT_FUNCTION;
  record.set_format(format);
  // Arguments are added in their given order, since the format string is applied to them later.
  for (std::size_t i = 0; i < count; ++i) {
    if (arguments[i].kind == pw::DiagnosticArgument::Kind::Integer) {
      record.add<char>(arguments[i].integer);
    } else {
      record.add<char>(arguments[i].text);
    }
  }
  log::detail::submit(record);
}
// The constant exists for its initialiser: the comma expression installs both hooks during static
// initialisation, with no call needed elsewhere.
const bool g_diagnostics_logged =
    (pw::SetDiagnosticSink(&log_diagnostic), pw::SetRealtimeThreadHook(&log::defer_on_this_thread), true);

constexpr int kProbeRates[] = {8000, 9600, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 192000};

// The value of a format property of the endpoint as a record, read within the value's own size;
// null when the store does not open or the value holds no data.
std::shared_ptr<WasapiFormatInfo> read_format_property(IMMDevice* device, const pw::PROPERTYKEY& key) {
  ComPtr<pw::IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(pw::STGM_READ, &store)) || !store) return nullptr;
  pw::PROPVARIANT value;
  pw::PropVariantInit(&value);
  std::shared_ptr<WasapiFormatInfo> info;
  // The type is checked before the blob member is read, because the value is a union.
  if (SUCCEEDED(store->GetValue(key, &value)) && value.vt == pw::VT_BLOB && value.blob.pBlobData && value.blob.cbSize > 0) {
    info = MakeFormatInfo(value.blob.pBlobData, value.blob.cbSize);
  }
  // Releases the blob, so MakeFormatInfo must have made its copy before this.
  pw::PropVariantClear(&value);
  return info;
}

}  // namespace

// Throws when there is no endpoint, the client cannot be activated or the mix format cannot be
// read. Failing to read the periods is not fatal.
WasapiDevice::WasapiDevice(ComPtr<IMMDevice> device, bool exclusive) : exclusive_(exclusive), device_(std::move(device)) {
  if (!device_) throw WasapiRuntimeError();
  ComPtr<pw::IAudioClient> client;
  HRESULT hr = device_->Activate(pw::IID_IAudioClient, platform::wasapi::CLSCTX_ALL, nullptr, platform::wasapi::out(client));
  if (FAILED(hr) || !client) {
    LOG(log::Error, "[wasapi] IMMDevice::Activate failed hr=%x", static_cast<unsigned>(hr));
    throw WasapiRuntimeError("IMMDevice::Activate failed", hr);
  }
  if (exclusive_) {
    ProbeExclusiveFormats(client.get());
    ChooseExclusiveDefault();
  } else {
    WAVEFORMATEX* mix = nullptr;
    hr = client->GetMixFormat(&mix);
    if (FAILED(hr) || !mix) {
      LOG(log::Error, "[wasapi] IAudioClient::GetMixFormat failed hr=%x", static_cast<unsigned>(hr));
      throw WasapiRuntimeError("IAudioClient::GetMixFormat failed", hr);
    }
    WasapiFormatInfoPtr info = MakeFormatInfo(mix);
    formats_.push_back(info);
    default_format_ = info;
    // The system allocated the mix format for the caller; info holds its own copy.
    platform::com::CoTaskMemFree(mix);
  }
  // Reached without a default only in exclusive mode, when no stored property settled it; the
  // first accepted probe is used. With no formats at all the default stays null.
  if (!default_format_ && !formats_.empty()) default_format_ = formats_.front();
  hr = client->GetDevicePeriod(&default_period_, &minimum_period_);
  if (FAILED(hr)) {
    LOG(log::Error, "GetDevicePeriod failed: hr=%x", static_cast<unsigned>(hr));
    // Zero periods still give the driver model a usable range, 0 to 100 ms.
    default_period_ = minimum_period_ = 0;
  }
}

WasapiDevice::~WasapiDevice() {
  formats_.clear();
  default_format_.reset();
  device_.Release();
}

void WasapiDevice::ProbeExclusiveFormats(pw::IAudioClient* client) {
  // Five sample formats, two channel counts and 13 rates make 130 probes. Their nesting fixes the
  // list order, and with it the fallback default: int16 mono at the lowest accepted rate comes
  // first if there is one.
  for (int code = SampleFormatInt16; code <= SampleFormatFloat32; ++code) {
    for (int channels = 1; channels <= 2; ++channels) {
      for (int rate : kProbeRates) {
        const WasapiFormatInfo info(channels, rate, code);
        const HRESULT hr = client->IsFormatSupported(pw::AUDCLNT_SHAREMODE_EXCLUSIVE, info.GetFormat(), nullptr);
        // A device that another program holds answers no probe: it is reported, not offered
        // without formats (the layer has logged the system's own error).
        if (hr == pw::AUDCLNT_E_DEVICE_IN_USE) throw WasapiRuntimeError("The device is in use by another program", hr);
        // A plain success test would not do, as S_FALSE also counts as success but means the exact
        // format was not accepted.
        if (hr != pw::S_OK) continue;
        LOG(log::Debug, "ok %d channels:%d samplerate:%d", code, channels, rate);
        formats_.push_back(std::make_shared<const WasapiFormatInfo>(info));
      }
    }
  }
}

void WasapiDevice::ChooseExclusiveDefault() {
  // Returns the list's own entry, so the default is the same object as the one offered.
  auto find = [this](const WasapiFormatInfo& wanted) -> WasapiFormatInfoPtr {
    for (const auto& f : formats_) {
      if (f->Equals(&wanted)) return f;
    }
    return nullptr;
  };
  if (auto oem = read_format_property(device_.get(), pw::PKEY_AudioEngine_OEMFormat)) {
    default_format_ = find(*oem);
    if (!default_format_) {
      // An OEM format outside the probed combinations, or one differing in a single byte, is added
      // to the list so that the default is always among the offered formats.
      formats_.push_back(oem);
      default_format_ = oem;
    }
  }
  // Runs only when there is no OEM format. Unlike that one, the device format is not added when
  // the list lacks it; the default then stays null and the constructor falls back to the first
  // entry.
  if (!default_format_) {
    if (auto device_format = read_format_property(device_.get(), pw::PKEY_AudioEngine_DeviceFormat)) {
      default_format_ = find(*device_format);
    }
  }
}

}  // namespace yoreva::device::audio::wasapi
