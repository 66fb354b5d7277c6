#include "platform/wasapi/AudioClient.h"
#include "platform/wasapi/MMDevice.h"
#include "platform/wasapi/PropertyStore.h"

namespace platform::wasapi {

// The two sub-formats as wave files carry them.
const GUID KSDATAFORMAT_SUBTYPE_PCM = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const GUID KSDATAFORMAT_SUBTYPE_IEEE_FLOAT = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

// The ids of this layer's interfaces and properties: one family, told apart by the first field.
namespace detail {
constexpr GUID layer_id(std::uint32_t n) { return GUID{0x59A0D100u + n, 0x7A3E, 0x4C21, {0x9B, 0x1F, 0x3D, 0x52, 0x68, 0xE4, 0x0A, 0x17}}; }
}  // namespace detail
using detail::layer_id;

const IID IID_IMMDeviceEnumerator = layer_id(0x02);
const IID IID_IMMDevice = layer_id(0x03);
const IID IID_IMMDeviceCollection = layer_id(0x04);
const IID IID_IMMNotificationClient = layer_id(0x05);
const IID IID_IAudioClient = layer_id(0x06);
const IID IID_IAudioRenderClient = layer_id(0x07);
const IID IID_IAudioCaptureClient = layer_id(0x08);
const IID IID_IAudioSessionControl = layer_id(0x09);
const IID IID_IAudioSessionEvents = layer_id(0x0A);
const IID IID_IPropertyStore = layer_id(0x0B);

const PROPERTYKEY PKEY_Device_FriendlyName = {layer_id(0x20), 14};
const PROPERTYKEY PKEY_AudioEngine_DeviceFormat = {layer_id(0x21), 0};
const PROPERTYKEY PKEY_AudioEngine_OEMFormat = {layer_id(0x22), 3};

}  // namespace platform::wasapi
