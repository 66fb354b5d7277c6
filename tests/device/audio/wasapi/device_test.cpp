/*
 * Checks how a WasapiDevice turns what an endpoint reports into a format list, a default format
 * and periods, and how an exclusive client gets its buffer. Each test sets up an endpoint first,
 * by registering a spec or using the layer's virtual output, because the device queries it during
 * construction. Failures are injected before the constructor runs for the same reason. The last
 * test bypasses WasapiDevice and calls InitializeExclusiveClient directly.
 */
#include "device/audio/wasapi/YorevaWasapiDevice.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"

#include "device/audio/wasapi/WasapiTestSupport.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace yoreva::device::audio::wasapi {
namespace {

using namespace testing;

// Passes just two formats, so the expected list sizes and indexes below follow from it: sample
// format 1 is 16-bit integer, 5 is float.
bool stereo_48k_int16_or_float(const pw::WAVEFORMATEXTENSIBLE& f) {
  if (f.Format.nChannels != 2 || f.Format.nSamplesPerSec != 48000) return false;
  WasapiFormatInfo w;
  w.format = f;
  return w.GetSampleFormat() == 1 || w.GetSampleFormat() == 5;
}

using WasapiDeviceTest = VirtualAudioTest;

TEST_F(WasapiDeviceTest, ExclusiveFormatsAreProbedInOrder) {
  pw::testing::add_endpoint(output_spec(L"t", stereo_48k_int16_or_float));
  const WasapiDevice device(endpoint(L"t"), true);
  ASSERT_EQ(device.GetFormats().size(), 2u);
  EXPECT_TRUE(device.GetFormats()[0]->Equals(std::make_shared<WasapiFormatInfo>(2, 48000, 1).get()));
  EXPECT_TRUE(device.GetFormats()[1]->Equals(std::make_shared<WasapiFormatInfo>(2, 48000, 5).get()));
  // Compares pointers, so the default must be the very object in the list, not an equal copy.
  EXPECT_EQ(device.GetDefaultFormat(), device.GetFormats()[0]);  // no format property: the first
  // Periods are in units of 100 ns: 100000 is 10 ms and 30000 is 3 ms.
  EXPECT_EQ(device.GetDefaultPeriod(), 100000);
  EXPECT_EQ(device.GetMinimumPeriod(), 30000);
  EXPECT_TRUE(device.IsExclusive());
}

TEST_F(WasapiDeviceTest, TheOemFormatIsPreferredAndOfferedEvenUnprobed) {
  struct Row {
    std::vector<pw::BYTE> oem, device_format;
    std::size_t formats;
    int default_index;
  };
  const auto float48 = bytes_of(WasapiFormatInfo(2, 48000, 5).format);
  const auto int16_48 = bytes_of(WasapiFormatInfo(2, 48000, 1).format);
  const auto int24_96 = bytes_of(WasapiFormatInfo(2, 96000, 2).format);
  // Probing yields int16 at index 0 and float at 1. An OEM format the endpoint refuses (24-bit at
  // 96 kHz) is still appended, as index 2 of 3; the same value as device format is not added, and
  // the default falls back to index 0.
  for (const Row& r : {Row{float48, {}, 2, 1}, Row{int24_96, {}, 3, 2}, Row{{}, float48, 2, 1}, Row{{}, int24_96, 2, 0}}) {
    auto spec = output_spec(L"t", stereo_48k_int16_or_float);
    spec.oem_format = r.oem;
    spec.device_format = r.device_format;
    pw::testing::add_endpoint(spec);
    const WasapiDevice device(endpoint(L"t"), true);
    ASSERT_EQ(device.GetFormats().size(), r.formats);
    EXPECT_EQ(device.GetDefaultFormat(), device.GetFormats()[r.default_index]);
  }
}

TEST_F(WasapiDeviceTest, SharedModeOffersTheMixFormatOnly) {
  const WasapiDevice device(endpoint(pw::kVirtualOutputId), false);
  ASSERT_EQ(device.GetFormats().size(), 1u);
  EXPECT_EQ(device.GetDefaultFormat(), device.GetFormats()[0]);
  EXPECT_EQ(device.GetDefaultFormat()->GetSampleFormat(), 5);
  EXPECT_EQ(device.GetDefaultFormat()->format.Format.nSamplesPerSec, 48000u);
}

TEST_F(WasapiDeviceTest, FailuresThrowOrAreLogged) {
  yoreva::testing::LogCapture log;
  EXPECT_THROW(WasapiDevice(nullptr, false), WasapiRuntimeError);
  pw::testing::inject_failure("IMMDevice::Activate", static_cast<HRESULT>(0x88890004u));
  try {
    WasapiDevice d(endpoint(pw::kVirtualOutputId), false);
    ADD_FAILURE();
  } catch (const WasapiRuntimeError& e) {
    EXPECT_STREQ(e.what(), "IMMDevice::Activate failed: hr=88890004");
    EXPECT_EQ(e.reason, 2);
  }
  // Each injected failure is used up by one construction, so this one gets past Activate and fails
  // at the mix format.
  pw::testing::inject_failure("IAudioClient::GetMixFormat", platform::com::E_OUTOFMEMORY);
  EXPECT_THROW(WasapiDevice(endpoint(pw::kVirtualOutputId), false), WasapiRuntimeError);
  pw::testing::inject_failure("IAudioClient::GetDevicePeriod", platform::com::E_FAIL);
  // A failed period query is not fatal: the device is built, with a default period of 0.
  const WasapiDevice device(endpoint(pw::kVirtualOutputId), false);
  EXPECT_EQ(device.GetDefaultPeriod(), 0);
  EXPECT_TRUE(log.has("[wasapi] IMMDevice::Activate failed hr=88890004"));
  EXPECT_TRUE(log.has("[wasapi] IAudioClient::GetMixFormat failed hr=8007000e"));
  EXPECT_TRUE(log.has("GetDevicePeriod failed: hr=80004005"));
}

TEST_F(WasapiDeviceTest, AnUnalignedExclusiveBufferIsAskedOnceMoreAtTheOfferedSize) {
  auto spec = output_spec(L"t", nullptr);
  spec.alignment = 441;
  pw::testing::add_endpoint(spec);
  const WasapiFormatInfo f(2, 44100, 1);
  const auto device = endpoint(L"t");
  ComPtr<IAudioClient> client;
  device->Activate(pw::IID_IAudioClient, platform::wasapi::CLSCTX_ALL, nullptr, platform::wasapi::out(client));
  // 30000 is 3 ms, about 132 frames at 44.1 kHz, which is no multiple of 441, so the first attempt
  // is refused.
  ASSERT_EQ(InitializeExclusiveClient(device, client, f.GetFormat(), 30000), pw::S_OK);
  EXPECT_EQ(pw::testing::live_clients(), 1);  // the refused client was released
  REFERENCE_TIME latency = 0;
  client->GetStreamLatency(&latency);
  EXPECT_EQ(latency, 100000);  // 441 frames at 44.1 kHz

}

}  // namespace
}  // namespace yoreva::device::audio::wasapi
