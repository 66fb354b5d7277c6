/*
 * Drives a WASAPI-shaped audio layer through its COM-style interfaces and checks buffer sizes,
 * pacing, notifications and error codes. The fixture resets the shared test state around each of
 * its tests and holds the enumerator, from which a device is looked up by id and activated into a
 * client. A client has to be initialized before its buffer size and services are asked for, and is
 * started last. Written output is read back with take_output, while receivers collect device and
 * session events. Time passes in steps under the test's control or for real, where measured
 * durations are held to lower bounds.
 */
#include "platform/wasapi/Diagnostics.h"
#include "platform/wasapi/Testing.h"
#include "platform/wasapi/Wasapi.h"

#include "support/AlsaTestCard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::wasapi {
namespace {

using namespace std::chrono_literals;

class Wasapi : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the enumerator is created, so that it starts from the default endpoints rather
    // than from what an earlier test left.
    testing::reset();
    ASSERT_EQ(com::CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                    out(enumerator)),
              S_OK);
  }
  void TearDown() override { testing::reset(); }

  // Returns a client that is activated but not yet initialized. The checks are EXPECTs because
  // gtest's ASSERT macros return without a value and cannot be used in a function that returns
  // one.
  ComPtr<IAudioClient> client_on(const wchar_t* id) {
    ComPtr<IMMDevice> device;
    EXPECT_EQ(enumerator->GetDevice(id, &device), S_OK);
    ComPtr<IAudioClient> client;
    EXPECT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, out(client)), S_OK);
    return client;
  }

  ComPtr<IMMDeviceEnumerator> enumerator;
};

std::wstring id_of(IMMDevice* d) {
  LPWSTR id = nullptr;
  d->GetId(&id);
  // GetId hands over memory that the caller frees, so the text is copied first. A null id becomes
  // an empty string.
  std::wstring s = id ? id : L"";
  com::CoTaskMemFree(id);
  return s;
}

std::wstring name_of(IMMDevice* d) {
  ComPtr<IPropertyStore> store;
  d->OpenPropertyStore(STGM_READ, &store);
  PROPVARIANT v;
  PropVariantInit(&v);
  store->GetValue(PKEY_Device_FriendlyName, &v);
  // The string belongs to the PROPVARIANT and is gone after PropVariantClear, hence the copy. A
  // value of another type gives an empty name.
  std::wstring s = v.vt == VT_LPWSTR ? v.pwszVal : L"";
  PropVariantClear(&v);
  return s;
}

// Records what the system tells it, in order.
class Receiver : public Object<IMMNotificationClient> {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  HRESULT OnDeviceStateChanged(LPCWSTR id, DWORD state) override { return add(L"state " + std::wstring(id) + L" " + std::to_wstring(state)); }
  HRESULT OnDeviceAdded(LPCWSTR id) override { return add(L"added " + std::wstring(id)); }
  HRESULT OnDeviceRemoved(LPCWSTR id) override { return add(L"removed " + std::wstring(id)); }
  HRESULT OnDefaultDeviceChanged(EDataFlow flow, ERole, LPCWSTR id) override {
    // The role is left out of the record, and a null id, meaning that no default is left, is
    // written as "none".
    return add(L"default " + std::to_wstring(flow) + L" " + (id ? id : L"none"));
  }
  HRESULT OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY) override { return S_OK; }
  // Hands over what has been seen and starts again from an empty list, so each check sees only the
  // events since the last one.
  std::vector<std::wstring> take() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::move(seen_);
  }

 private:
  HRESULT add(const std::wstring& s) {
    // Notifications can arrive from another thread while the test calls take(), so both lock.
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(s);
    return S_OK;
  }
  std::mutex mutex_;
  std::vector<std::wstring> seen_;
};

class SessionReceiver : public Object<IAudioSessionEvents> {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  HRESULT OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
  HRESULT OnSimpleVolumeChanged(float, BOOL, LPCGUID) override { return S_OK; }
  HRESULT OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override { return S_OK; }
  HRESULT OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
  HRESULT OnStateChanged(AudioSessionState) override { return S_OK; }
  HRESULT OnSessionDisconnected(AudioSessionDisconnectReason reason) override {
    reasons.push_back(reason);
    return S_OK;
  }
  // Filled without a lock, so it may be read only when no callback can be running, as after the
  // calls that caused the disconnects have returned.
  std::vector<AudioSessionDisconnectReason> reasons;
};

TEST_F(Wasapi, ListsTheVirtualEndpointsAsDefaults) {
  for (auto [flow, id, name] : {std::make_tuple(eRender, kVirtualOutputId, L"Virtual Output"),
                                std::make_tuple(eCapture, kVirtualInputId, L"Virtual Input")}) {
    ComPtr<IMMDeviceCollection> list;
    ASSERT_EQ(enumerator->EnumAudioEndpoints(flow, DEVICE_STATE_ACTIVE, &list), S_OK);
    UINT count = 0;
    list->GetCount(&count);
    ASSERT_EQ(count, 1u);
    ComPtr<IMMDevice> device;
    ASSERT_EQ(list->Item(0, &device), S_OK);
    EXPECT_EQ(id_of(device.get()), id);
    EXPECT_EQ(name_of(device.get()), name);
    ComPtr<IMMDevice> fallback;
    ASSERT_EQ(enumerator->GetDefaultAudioEndpoint(flow, eMultimedia, &fallback), S_OK);
    EXPECT_EQ(id_of(fallback.get()), id);
  }
  ComPtr<IMMDevice> none;
  EXPECT_EQ(enumerator->GetDevice(L"nothing", &none), E_NOTFOUND);
  testing::set_default(eRender, L"");
  EXPECT_EQ(enumerator->GetDefaultAudioEndpoint(eRender, eConsole, &none), E_NOTFOUND);
}

TEST_F(Wasapi, EventsWakeTheFirstSignalledInOrderAndResetThemselves) {
  // The second argument 0 makes the events reset themselves when a wait is satisfied; the third
  // leaves them unsignalled at first.
  HANDLE e[3] = {CreateEventW(nullptr, 0, 0, nullptr), CreateEventW(nullptr, 0, 0, nullptr), CreateEventW(nullptr, 0, 0, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, 10), WAIT_TIMEOUT);
  SetEvent(e[2]);
  SetEvent(e[1]);
  // Event 2 was set first, but the lowest signalled index wins. Only the event returned is reset,
  // so the next wait still finds event 2 and the one after that finds nothing.
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, 10), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, 10), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, 10), WAIT_TIMEOUT);
  std::thread later([&] {
    std::this_thread::sleep_for(20ms);
    SetEvent(e[0]);
  });
  // All events are clear again by now, so this wait has to be ended by the other thread's
  // SetEvent.
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, INFINITE), WAIT_OBJECT_0);
  later.join();
  testing::inject_failure("WaitForMultipleObjects", E_FAIL);
  EXPECT_EQ(WaitForMultipleObjects(3, e, 0, 10), WAIT_FAILED);
  testing::inject_failure("CreateEvent", E_FAIL);
  EXPECT_EQ(CreateEventW(nullptr, 0, 0, nullptr), nullptr);
  for (HANDLE h : e) CloseHandle(h);
}

// A shared stream on the Virtual Output, its buffer full of silence and its event set.
struct SharedOutput {
  explicit SharedOutput(ComPtr<IAudioClient> c) : client(std::move(c)) {
    WAVEFORMATEX* mix = nullptr;
    EXPECT_EQ(client->GetMixFormat(&mix), S_OK);
    // With both durations at 0 the layer chooses the buffer itself, which is why its size is
    // queried afterwards.
    EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix, nullptr), S_OK);
    com::CoTaskMemFree(mix);
    EXPECT_EQ(client->GetBufferSize(&frames), S_OK);
    event = CreateEventW(nullptr, 0, 0, nullptr);
    // A stream opened with the event flag needs its event before Start, so the constructor sets it
    // and leaves starting to the test.
    EXPECT_EQ(client->SetEventHandle(event), S_OK);
    EXPECT_EQ(client->GetService(IID_IAudioRenderClient, out(render)), S_OK);
    BYTE* data = nullptr;
    EXPECT_EQ(render->GetBuffer(frames, &data), S_OK);
    // The silent flag makes the layer treat the frames as silence whatever the memory holds. The
    // buffer is then full, so fill() finds no room until a period has played.
    EXPECT_EQ(render->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT), S_OK);
  }
  ~SharedOutput() { CloseHandle(event); }

  // Fills the free part of the buffer with the next values of a ramp; returns the frames written.
  UINT32 fill() {
    UINT32 padding = 0;
    EXPECT_EQ(client->GetCurrentPadding(&padding), S_OK);
    // Padding is what is still queued. With 960 frames in all and 480 queued, 480 can be written;
    // asking for more would be refused.
    const UINT32 n = frames - padding;
    BYTE* data = nullptr;
    EXPECT_EQ(render->GetBuffer(n, &data), S_OK);
    auto* f = reinterpret_cast<float*>(data);
    // Two samples per frame, interleaved. The ramp rises with each sample and not with each frame,
    // so lost, repeated or swapped samples show up as wrong values later on.
    for (UINT32 i = 0; i < 2 * n; ++i) f[i] = (next += 1e-5f);
    EXPECT_EQ(render->ReleaseBuffer(n, 0), S_OK);
    return n;
  }

  ComPtr<IAudioClient> client;
  ComPtr<IAudioRenderClient> render;
  UINT32 frames = 0;
  HANDLE event = nullptr;
  // The last value written. It carries on from one fill to the next and so is the expected value
  // of the final sample.
  float next = 0;
};

TEST_F(Wasapi, SharedOutputPlaysAPeriodPerStepAndKeepsWhatItWasGiven) {
  // From here on periods pass only through testing::step, which makes the exact counts below
  // possible.
  testing::set_stepped_clock(true);
  ComPtr<IAudioClient> client = client_on(kVirtualOutputId);
  // Shared mode does not convert this 44.1 kHz 16-bit format. The same client is then initialized
  // with the mix format, so a refused attempt must leave it usable.
  const WAVEFORMATEXTENSIBLE other = make_wave_format(2, 44100, 16, 16, false);
  EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, &other.Format, nullptr),
            AUDCLNT_E_UNSUPPORTED_FORMAT);
  SharedOutput output(client);
  EXPECT_EQ(output.frames, 960u);  // two periods of 10 ms at 48 kHz
  ComPtr<IAudioCaptureClient> wrong;
  EXPECT_EQ(client->GetService(IID_IAudioCaptureClient, out(wrong)), AUDCLNT_E_WRONG_ENDPOINT_TYPE);

  // step() gives 0 while the stream is not running, here and after Stop, and 1 while it is.
  EXPECT_EQ(testing::step(kVirtualOutputId), 0);  // nothing started yet
  ASSERT_EQ(client->Start(), S_OK);
  EXPECT_EQ(WaitForSingleObject(output.event, 0), WAIT_TIMEOUT);  // no period passes by itself
  for (int period = 0; period < 20; ++period) {
    // One step plays 480 frames and signals the event once, so the fill that follows must find
    // exactly that much room.
    ASSERT_EQ(testing::step(kVirtualOutputId), 1);
    ASSERT_EQ(WaitForSingleObject(output.event, 0), WAIT_OBJECT_0);
    ASSERT_EQ(output.fill(), 480u);
  }
  BYTE* data = nullptr;
  // The last fill topped the buffer up, so there is no room left for another 960 frames.
  EXPECT_EQ(output.render->GetBuffer(output.frames, &data), AUDCLNT_E_BUFFER_TOO_LARGE);
  client->Stop();
  EXPECT_EQ(testing::step(kVirtualOutputId), 0);

  const testing::Received got = testing::take_output(kVirtualOutputId);
  // Counts what was handed in and not only what was played: 960 frames of silence plus 20 * 480
  // make 10560, although 20 steps play just 9600 and the last 960 were still queued at Stop.
  ASSERT_EQ(got.frames(), 960u + 20 * 480u);
  // Frame 959 is the last of the opening silence, and frame 960 holds the first ramp value.
  EXPECT_EQ(got.sample(959, 1), 0.0f);
  EXPECT_FLOAT_EQ(got.sample(960, 0), 1e-5f);
  EXPECT_FLOAT_EQ(got.sample(960 + 20 * 480 - 1, 1), output.next);
}

// In real time a period plays no sooner than its 10 ms have passed; a reader that wakes late
// finds several periods played.
TEST_F(Wasapi, SharedOutputPlaysInRealTime) {
  SharedOutput output(client_on(kVirtualOutputId));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(output.client->Start(), S_OK);
  UINT32 played = 0;
  for (int events = 0; events < 20; ++events) {
    ASSERT_EQ(WaitForSingleObject(output.event, 5000), WAIT_OBJECT_0);
    const UINT32 n = output.fill();
    ASSERT_GT(n, 0u);
    // A late wake may find both periods of the buffer free, so the amount can be 480 or 960 but
    // must not be a part of a period.
    ASSERT_EQ(n % 480, 0u);
    played += n;
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // Scales the bound with what was really written: 20 wakes of one period each mean 9600 frames
  // and at least 200 ms. There is no upper bound, since a busy machine may take longer.
  EXPECT_GE(took, (played / 480) * 10ms);
  output.client->Stop();
  EXPECT_EQ(testing::take_output(kVirtualOutputId).frames(), 960u + played);
}

TEST_F(Wasapi, ExclusiveBuffersMustFitTheDevice) {
  testing::EndpointSpec spec = testing::virtual_output_spec();
  spec.id = L"test:aligned";
  // Exclusive buffers on this endpoint have to be a multiple of 441 frames, which is 10 ms at 44.1
  // kHz.
  spec.alignment = 441;
  testing::add_endpoint(spec);
  ComPtr<IAudioClient> client = client_on(L"test:aligned");
  const WAVEFORMATEXTENSIBLE f = make_wave_format(2, 44100, 16, 16, false);
  EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr), S_OK);
  const WAVEFORMATEXTENSIBLE odd = make_wave_format(2, 8000, 16, 16, false);
  EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &odd.Format, nullptr), AUDCLNT_E_UNSUPPORTED_FORMAT);
  // Durations are in units of 100 ns: 30000 is 3 ms, or about 132 frames at 44.1 kHz, which is not
  // a multiple of 441.
  EXPECT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 30000, 30000, &f.Format, nullptr),
            AUDCLNT_E_BUFFER_SIZE_NOT_ALIGNED);
  UINT32 frames = 0;
  // After the alignment error the client still answers this call, with the next size that fits. A
  // caller turns it back into a duration, 441 frames being 100000 units, and tries again.
  ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 441u);
  // The second attempt uses a newly activated client, as WASAPI expects after this error.
  ComPtr<IAudioClient> again = client_on(L"test:aligned");
  EXPECT_EQ(again->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 100000, 100000, &f.Format, nullptr), S_OK);
  ASSERT_EQ(again->GetBufferSize(&frames), S_OK);
  EXPECT_EQ(frames, 441u);
}

TEST_F(Wasapi, VirtualInputCapturesTheTestSignal) {
  ComPtr<IAudioClient> client = client_on(kVirtualInputId);
  const WAVEFORMATEXTENSIBLE f = make_wave_format(1, 48000, 16, 16, false);
  // 50000 units are 5 ms, which at 48 kHz makes the 240 frames per packet checked below.
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 50000, 50000, &f.Format, nullptr), S_OK);
  HANDLE event = CreateEventW(nullptr, 0, 0, nullptr);
  client->SetEventHandle(event);
  ComPtr<IAudioCaptureClient> capture;
  ASSERT_EQ(client->GetService(IID_IAudioCaptureClient, out(capture)), S_OK);
  BYTE* data;
  UINT32 frames;
  DWORD flags;
  // Nothing is captured before Start. The result is a success code of its own and not an error, so
  // the frame count must be set to 0 as well.
  EXPECT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), AUDCLNT_S_BUFFER_EMPTY);
  EXPECT_EQ(frames, 0u);
  ASSERT_EQ(client->Start(), S_OK);
  float peak = 0;
  for (int packet = 0; packet < 10; ++packet) {
    ASSERT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    ASSERT_EQ(capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr), S_OK);
    ASSERT_EQ(frames, 240u);
    const auto* s = reinterpret_cast<const std::int16_t*>(data);
    // Takes the largest magnitude over ten packets, 2400 frames or 50 ms, as a single packet need
    // not contain the signal's peak. The signal is expected at half of full scale.
    for (UINT32 i = 0; i < frames; ++i) peak = std::max(peak, std::abs(s[i] / 32767.0f));
    // Each packet is given back whole before the next one is fetched.
    ASSERT_EQ(capture->ReleaseBuffer(frames), S_OK);
  }
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  client->Stop();
  CloseHandle(event);
}

TEST_F(Wasapi, UnpluggingInvalidatesStreamsAndTellsEveryone) {
  ComPtr<Receiver> receiver(new Receiver);
  ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(receiver.get()), S_OK);
  ComPtr<IAudioClient> client = client_on(kVirtualOutputId);
  WAVEFORMATEX* mix = nullptr;
  client->GetMixFormat(&mix);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 0, 0, mix, nullptr), S_OK);
  com::CoTaskMemFree(mix);
  ComPtr<IAudioSessionControl> session;
  ASSERT_EQ(client->GetService(IID_IAudioSessionControl, out(session)), S_OK);
  ComPtr<SessionReceiver> events(new SessionReceiver);
  session->RegisterAudioSessionNotification(events.get());

  // Ends the session for a chosen reason and returns how many were told. The endpoint itself stays
  // until the next line, so the session receiver gets two reasons in this order.
  EXPECT_EQ(testing::disconnect_session(kVirtualOutputId, DisconnectReasonFormatChanged), 1);
  ASSERT_TRUE(testing::remove_endpoint(kVirtualOutputId));
  UINT32 padding;
  // The client object outlives its endpoint; its calls now fail with this code instead, which is
  // how a running stream learns of the loss.
  EXPECT_EQ(client->GetCurrentPadding(&padding), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(events->reasons, (std::vector<AudioSessionDisconnectReason>{DisconnectReasonFormatChanged, DisconnectReasonDeviceRemoval}));
  // The order is part of the check: state 4 (not present) first, then the removal, then the
  // default for flow 0 (render) with no device left to take over.
  EXPECT_EQ(receiver->take(), (std::vector<std::wstring>{L"state virtual:output 4", L"removed virtual:output", L"default 0 none"}));
  ComPtr<IMMDevice> gone;
  EXPECT_EQ(enumerator->GetDevice(kVirtualOutputId, &gone), E_NOTFOUND);

  testing::add_endpoint(testing::virtual_output_spec());
  // Adding the endpoint back tells of the addition first, then state 1 (active), and makes it the
  // default output again.
  EXPECT_EQ(receiver->take(), (std::vector<std::wstring>{L"added virtual:output", L"state virtual:output 1", L"default 0 virtual:output"}));
  session->UnregisterAudioSessionNotification(events.get());
  enumerator->UnregisterEndpointNotificationCallback(receiver.get());
}

// A card's endpoint comes and goes with its device node, and the receivers are told each time.
TEST_F(Wasapi, ACardThatIsPulledAndPluggedBackIsToldAsRemovedAndAdded) {
  yoreva::testing::AlsaTestCard card;
  ComPtr<Receiver> receiver(new Receiver);
  ASSERT_EQ(enumerator->RegisterEndpointNotificationCallback(receiver.get()), S_OK);
  testing::add_alsa_endpoint(L"card:out", L"Test card", eRender, card.pcm(), card.pcm(), card.node());
  // Collects events until as many as wanted have come, for at most 300 * 10 ms, then compares the
  // whole list in order. It has to gather them in got because take() empties the receiver each
  // time. An extra event that arrives late is found by the next call.
  const auto seen = [&](const std::vector<std::wstring>& wanted) {
    std::vector<std::wstring> got;
    for (int i = 0; i < 300 && got.size() < wanted.size(); ++i) {
      for (auto& s : receiver->take()) got.push_back(std::move(s));
      std::this_thread::sleep_for(10ms);
    }
    return got == wanted;
  };
  // Also uses up the events of adding the endpoint, so the check after unplugging starts from an
  // empty list.
  EXPECT_TRUE(seen({L"added card:out", L"state card:out 1"}));
  // Held across the unplugging on purpose: an existing device object must go on answering and
  // report the new state, while a new lookup by id fails.
  ComPtr<IMMDevice> device;
  ASSERT_EQ(enumerator->GetDevice(L"card:out", &device), S_OK);

  card.unplug();
  EXPECT_TRUE(seen({L"state card:out 4", L"removed card:out"}));
  DWORD state = 0;
  device->GetState(&state);
  EXPECT_EQ(state, DEVICE_STATE_NOTPRESENT);
  ComPtr<IMMDevice> gone;
  EXPECT_EQ(enumerator->GetDevice(L"card:out", &gone), E_NOTFOUND);

  card.plug();
  EXPECT_TRUE(seen({L"added card:out", L"state card:out 1"}));
  EXPECT_EQ(enumerator->GetDevice(L"card:out", &gone), S_OK);
  enumerator->UnregisterEndpointNotificationCallback(receiver.get());
}

TEST_F(Wasapi, InjectedFailuresHitTheNamedCallOnly) {
  // The count of 1 is spent by the first Activate. The GetDevice call in between is not the named
  // one and does not use it up.
  testing::inject_failure("IMMDevice::Activate", E_OUTOFMEMORY, 1);
  ComPtr<IMMDevice> device;
  ASSERT_EQ(enumerator->GetDevice(kVirtualOutputId, &device), S_OK);
  ComPtr<IAudioClient> client;
  EXPECT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, out(client)), E_OUTOFMEMORY);
  EXPECT_EQ(device->Activate(IID_IAudioClient, CLSCTX_ALL, nullptr, out(client)), S_OK);
  // With -1 the failure has no limit; it repeats until clear_failures().
  testing::inject_failure("IAudioClient::GetDevicePeriod", AUDCLNT_E_DEVICE_INVALIDATED, -1);
  REFERENCE_TIME d, m;
  EXPECT_EQ(client->GetDevicePeriod(&d, &m), AUDCLNT_E_DEVICE_INVALIDATED);
  EXPECT_EQ(client->GetDevicePeriod(&d, &m), AUDCLNT_E_DEVICE_INVALIDATED);
  testing::clear_failures();
  ASSERT_EQ(client->GetDevicePeriod(&d, &m), S_OK);
  // In units of 100 ns: a default period of 10 ms and a smallest one of 3 ms.
  EXPECT_EQ(d, 100000);
  EXPECT_EQ(m, 30000);
}

// ALSA's "null" device opens on every machine; it takes any format and is always ready.
TEST_F(Wasapi, AlsaEndpointsOpenThroughAlsa) {
  testing::add_alsa_endpoint(L"alsa:out:null", L"Null", eRender, "null", "null");
  ComPtr<IAudioClient> client = client_on(L"alsa:out:null");
  const WAVEFORMATEXTENSIBLE f = make_wave_format(2, 48000, 24, 24, false);
  EXPECT_EQ(client->IsFormatSupported(AUDCLNT_SHAREMODE_EXCLUSIVE, &f.Format, nullptr), S_OK);
  ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 100000, 100000, &f.Format, nullptr), S_OK);
  UINT32 frames = 0;
  ASSERT_EQ(client->GetBufferSize(&frames), S_OK);
  // The requested 100000 units are 10 ms, or 480 frames at 48 kHz.
  EXPECT_EQ(frames, 480u);
  HANDLE event = CreateEventW(nullptr, 0, 0, nullptr);
  client->SetEventHandle(event);
  ComPtr<IAudioRenderClient> render;
  ASSERT_EQ(client->GetService(IID_IAudioRenderClient, out(render)), S_OK);
  BYTE* data;
  ASSERT_EQ(render->GetBuffer(frames, &data), S_OK);
  // The buffer is filled before Start, so the device has something to play until the first event.
  ASSERT_EQ(render->ReleaseBuffer(frames, AUDCLNT_BUFFERFLAGS_SILENT), S_OK);
  ASSERT_EQ(client->Start(), S_OK);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) {
    ASSERT_EQ(WaitForSingleObject(event, 1000), WAIT_OBJECT_0);
    // In exclusive event mode the whole buffer is handed over at each event, so the full size is
    // requested without asking for the padding.
    ASSERT_EQ(render->GetBuffer(frames, &data), S_OK);
    ASSERT_EQ(render->ReleaseBuffer(frames, 0), S_OK);
  }
  // Ten wakes at two per 10 ms period take about 50 ms; the bound of 40 ms leaves room for a first
  // wake that comes early. It shows that a device which is always ready does not make the stream
  // run freely.
  EXPECT_GT(std::chrono::steady_clock::now() - start, 40ms);  // paced at most twice a period
  EXPECT_EQ(client->Stop(), S_OK);
  CloseHandle(event);
}

// What the real-time thread hook saw: how often it ran, whether on the test's thread, and the
// diagnostics told on another thread before the hook had run there.
struct Hooked {
  static void hook() {
    // Marks the calling thread only, since the flag is thread-local. said() reads it to tell
    // whether the hook has already run on the thread that speaks.
    t_hooked = true;
    std::lock_guard<std::mutex> lock(mutex);
    ++calls;
    if (std::this_thread::get_id() == test_thread) ++on_test_thread;
  }
  static void said(Diagnostic, const char* format, const DiagnosticArgument*, std::size_t) {
    std::lock_guard<std::mutex> lock(mutex);
    ++told;
    // The test's own thread is left out, because it is not a real-time thread and the hook is not
    // expected to run there.
    if (!t_hooked && std::this_thread::get_id() != test_thread) unhooked.emplace_back(format);
  }
  static int calls_now() {
    std::lock_guard<std::mutex> lock(mutex);
    return calls;
  }
  static inline thread_local bool t_hooked = false;
  static inline std::mutex mutex;
  static inline int calls = 0;
  static inline int on_test_thread = 0;
  static inline int told = 0;
  static inline std::vector<std::string> unhooked;
  // Has to be set before the hook and the sink are installed, as both compare against it.
  static inline std::thread::id test_thread;
};

// The layer's real-time threads call the hook before they do or say anything else: the virtual
// output's clock, an ALSA device's pump (which asks for a real-time priority and tells what it
// got), and a thread of the test's own that asks for one.
TEST_F(Wasapi, RealTimeThreadsCallTheHookFirst) {
  Hooked::test_thread = std::this_thread::get_id();
  SetRealtimeThreadHook(&Hooked::hook);
  SetDiagnosticSink(&Hooked::said);
  {
    SharedOutput output(client_on(kVirtualOutputId));
    ASSERT_EQ(output.client->Start(), S_OK);
    EXPECT_EQ(WaitForSingleObject(output.event, 5000), WAIT_OBJECT_0);
    output.client->Stop();
  }
  // The counter keeps growing through the test. A copy after each stage lets the differences below
  // be assigned to the clock, the pump and the test's own thread.
  const int by_the_clock = Hooked::calls_now();
  {
    testing::add_alsa_endpoint(L"alsa:out:null", L"Null", eRender, "null", "null");
    ComPtr<IAudioClient> client = client_on(L"alsa:out:null");
    const WAVEFORMATEXTENSIBLE f = make_wave_format(2, 48000, 24, 24, false);
    ASSERT_EQ(client->Initialize(AUDCLNT_SHAREMODE_EXCLUSIVE, AUDCLNT_STREAMFLAGS_EVENTCALLBACK, 100000, 100000, &f.Format,
                                 nullptr),
              S_OK);
    HANDLE event = CreateEventW(nullptr, 0, 0, nullptr);
    client->SetEventHandle(event);
    ASSERT_EQ(client->Start(), S_OK);
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    client->Stop();
    CloseHandle(event);
  }
  const int by_the_pump = Hooked::calls_now();
  // Joined at once, so its hook call and its message are counted before the hook and the sink are
  // taken away.
  std::thread([] {
    DWORD index = 0;
    if (HANDLE registration = AvSetMmThreadCharacteristicsW(L"Audio", &index)) AvRevertMmThreadCharacteristics(registration);
  }).join();
  SetRealtimeThreadHook(nullptr);
  SetDiagnosticSink(nullptr);

  // The counters are read directly from here on; calls_now() would lock the same mutex a second
  // time on this thread.
  std::lock_guard<std::mutex> lock(Hooked::mutex);
  EXPECT_GE(by_the_clock, 1);
  EXPECT_GE(by_the_pump - by_the_clock, 2) << "the pump's first line, and its request for a priority";
  EXPECT_GE(Hooked::calls - by_the_pump, 1);
  EXPECT_EQ(Hooked::on_test_thread, 0);
  EXPECT_GE(Hooked::told, 2) << "the pump and the thread that asked tell the priority they got";
  // Comparing with an empty list, and not just testing for emptiness, prints the offending
  // messages when the check fails.
  EXPECT_EQ(Hooked::unhooked, std::vector<std::string>{});
}

TEST(Mmcss, RegistrationIsRevertedOrRefused) {
  DWORD index = 0;
  HANDLE h = AvSetMmThreadCharacteristicsW(L"Pro Audio", &index);
  // A user without the right to real-time scheduling may get null, so both outcomes pass; only a
  // registration that was granted must also be revertible.
  if (h) {
    EXPECT_EQ(AvRevertMmThreadCharacteristics(h), 1);
  }
  // Reverting a null registration is answered with 0, so a caller whose request was refused can
  // tell that nothing was undone.
  EXPECT_EQ(AvRevertMmThreadCharacteristics(nullptr), 0);
}

}  // namespace
}  // namespace platform::wasapi
