#pragma once
// The test interface of the audio session layer: endpoints that tests add and remove, the
// default endpoint, disconnected sessions, injected failures and what the virtual output received.
//
// At the start the layer offers two virtual endpoints clocked in real time, "Virtual Output"
// (render, keeps what it is given) and "Virtual Input" (capture, plays a sine of 440 Hz at half
// of full scale), plus the endpoints of ALSA where ALSA has devices. Without ALSA endpoints the
// virtual ones are the defaults.
#include "platform/wasapi/Types.h"

#include <functional>
#include <string>
#include <vector>

namespace platform::wasapi {

// The ids of the two virtual endpoints.
extern const wchar_t* const kVirtualOutputId;
extern const wchar_t* const kVirtualInputId;

// An extensible wave format record: integer samples of `bits` bits (`valid` of them used), or
// 32-bit floats; channel mask 3.
WAVEFORMATEXTENSIBLE make_wave_format(WORD channels, DWORD rate, WORD bits, WORD valid, bool is_float);

namespace testing {

// One virtual endpoint as a test describes it.
struct EndpointSpec {
  std::wstring id;
  std::wstring name;
  EDataFlow flow = eRender;
  // The formats the endpoint opens in exclusive mode; empty: 16, 24 (packed and in 32), 32-bit
  // integers and 32-bit floats, mono and stereo, at 44100, 48000, 88200 and 96000 Hz.
  std::function<bool(const WAVEFORMATEXTENSIBLE&)> exclusive_formats;
  WAVEFORMATEXTENSIBLE mix_format = make_wave_format(2, 48000, 32, 32, true);
  // The raw values of the two format properties; empty: the endpoint has none.
  std::vector<BYTE> oem_format;
  std::vector<BYTE> device_format;
  REFERENCE_TIME default_period = 100000;  // 10 ms
  REFERENCE_TIME minimum_period = 30000;   // 3 ms
  // Exclusive buffers must hold a multiple of this many frames; others are refused as not aligned.
  UINT32 alignment = 1;
  // A render endpoint keeps the last this many seconds of what it was given.
  double keep_seconds = 10.0;
};

// The two virtual endpoints as the layer starts with them (their OEM format: 32-bit float stereo
// at 48 kHz).
EndpointSpec virtual_output_spec();
EndpointSpec virtual_input_spec();

// Back to the start: the two virtual endpoints only (ALSA is left out), each the default of its
// flow; no injected failures; nothing kept. Streams still open on removed endpoints fail.
void reset();
// Lists ALSA's endpoints too (as the program does) or not.
void use_alsa(bool on);
// Plugs in an endpoint (replacing one with the same id) and tells the notification receivers.
void add_endpoint(const EndpointSpec& spec);
// An endpoint on an ALSA device (for tests: ALSA's "null" device opens everywhere). With a
// device node (a file path), the endpoint exists while the node does, as a card's endpoints exist
// while its nodes in /dev/snd do: the layer watches the node's folder, and the endpoint comes and
// goes with it, told to the notification receivers.
void add_alsa_endpoint(const std::wstring& id, const std::wstring& name, EDataFlow flow, const std::string& shared_pcm,
                       const std::string& exclusive_pcm, const std::string& node = {});
// Unplugs an endpoint: its streams stop and fail with AUDCLNT_E_DEVICE_INVALIDATED, their sessions
// are disconnected, and the notification receivers are told. False when no endpoint has the id.
bool remove_endpoint(const std::wstring& id);
// Makes the endpoint the default of its flow (an empty id: the flow has no default); the
// notification receivers are told.
void set_default(EDataFlow flow, const std::wstring& id);
// Disconnects the audio sessions open on the endpoint with `reason`; returns how many were told.
int disconnect_session(const std::wstring& id, AudioSessionDisconnectReason reason);
// A paused endpoint plays nothing and signals no events until it goes on.
void set_paused(const std::wstring& id, bool paused);
// How the virtual endpoints keep time. In real time (the default, and again after reset), a
// started stream plays or records one period per period of real time on a clock thread of its
// own. Stepped, streams started from now on stand still until a test steps them.
void set_stepped_clock(bool stepped);
// Plays or records `periods` periods of every stream started on the virtual endpoint, one
// period of each stream in turn, on the caller's thread, as the clock thread would; each
// period signals the stream's event. Returns the number of streams stepped.
int step(const std::wstring& id, int periods = 1);
// Makes the next `count` calls of the named call fail with `hr` (a negative count: until
// cleared). Calls: "CoCreateInstance", "IMMDeviceEnumerator::EnumAudioEndpoints",
// "IMMDeviceEnumerator::GetDefaultAudioEndpoint", "IMMDeviceEnumerator::GetDevice",
// "IMMDevice::Activate", "IMMDevice::OpenPropertyStore", "IAudioClient::<method>",
// "IAudioClient::GetService(<interface>)", "IAudioRenderClient::GetBuffer",
// "IAudioRenderClient::ReleaseBuffer", "IAudioCaptureClient::GetBuffer",
// "IAudioCaptureClient::ReleaseBuffer", "CreateEvent", "WaitForMultipleObjects".
void inject_failure(const std::string& call, HRESULT hr, int count = 1);
void clear_failures();

// What a render endpoint received since the last take, in the format of its last stream.
struct Received {
  WAVEFORMATEXTENSIBLE format{};
  std::vector<BYTE> bytes;
  UINT64 frames() const;
  // Sample (frame, channel) as a float of full scale 1.
  float sample(UINT64 frame, UINT channel) const;
};
Received take_output(const std::wstring& id);

// Audio clients alive now (to see that a stream released everything).
int live_clients();

}  // namespace testing
}  // namespace platform::wasapi
