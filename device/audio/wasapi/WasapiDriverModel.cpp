/*
 * Runs the WASAPI endpoints behind the driver model: it lists them, opens one for each side,
 * builds a stream over the opened sides and reacts when the system reports a change. System
 * callbacks only raise signals, whose slots put an event on a queue; one worker thread takes the
 * events off and does the reopening under the model lock. queue_mutex_ guards the queue and
 * running_, while devices, formats and sizes are reached with an AudioDriverLock in hand. Open has
 * to run before endpoints can be listed or opened, and Close ends the worker before it releases
 * the objects that feed it.
 */
#include "device/audio/wasapi/WasapiDriverModel.h"

#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "device/audio/wasapi/YorevaWasapiStream.h"
#include "platform/wasapi/PropertyStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace yoreva::device::audio::wasapi {

namespace pw = platform::wasapi;
using pw::ComPtr;

// --- the two receivers of the system's callbacks ---

// A receiver that answers IUnknown only, counting its references from 0.
template <class Interface>
class Receiver : public pw::Object<Interface> {
 public:
  // Even the id of Interface itself gets E_NOINTERFACE. The out pointer is cleared first, so a
  // refused query leaves null, and the reference is added before the pointer is handed out, as COM
  // asks of a successful query.
  HRESULT QueryInterface(pw::REFIID iid, void** object) override {
    if (!object) return pw::E_POINTER;
    *object = nullptr;
    if (iid != platform::com::IID_IUnknown) return pw::E_NOINTERFACE;
    this->AddRef();
    *object = static_cast<pw::IUnknown*>(this);
    return pw::S_OK;
  }
};

// Signals run their slots on the thread that raises them, here the one the system calls on, so a
// slot must not wait for the model lock. The model's slots just queue an event.
class NotificationClient : public Receiver<pw::IMMNotificationClient> {
 public:
  boost::signals2::signal<void()> device_list_changed;
  boost::signals2::signal<void()> default_device_changed;

  // The id and the new state are not passed on: state changes, arrivals and removals all become
  // the same signal.
  HRESULT OnDeviceStateChanged(pw::LPCWSTR, pw::DWORD) override {
    device_list_changed();
    return pw::S_OK;
  }
  HRESULT OnDeviceAdded(pw::LPCWSTR) override {
    device_list_changed();
    return pw::S_OK;
  }
  HRESULT OnDeviceRemoved(pw::LPCWSTR) override {
    device_list_changed();
    return pw::S_OK;
  }
  // Flow, role and id are ignored, so a change for any role raises the signal; the worker later
  // decides whether a side follows the default at all.
  HRESULT OnDefaultDeviceChanged(pw::EDataFlow, pw::ERole, pw::LPCWSTR) override {
    default_device_changed();
    return pw::S_OK;
  }
  // Property changes are dropped, so a renamed endpoint does not by itself refresh the device
  // list.
  HRESULT OnPropertyValueChanged(pw::LPCWSTR, const pw::PROPERTYKEY) override { return pw::S_OK; }
};

// One object is registered with both the input and the output session, so the signal does not tell
// which side was lost; the worker reopens the devices either way.
class AudioSessionEvents : public Receiver<pw::IAudioSessionEvents> {
 public:
  boost::signals2::signal<void(AudioSessionDisconnectReason)> disconnected;

  HRESULT OnDisplayNameChanged(pw::LPCWSTR, pw::LPCGUID) override { return pw::S_OK; }
  HRESULT OnIconPathChanged(pw::LPCWSTR, pw::LPCGUID) override { return pw::S_OK; }
  HRESULT OnSimpleVolumeChanged(float, pw::BOOL, pw::LPCGUID) override { return pw::S_OK; }
  HRESULT OnChannelVolumeChanged(pw::DWORD, float[], pw::DWORD, pw::LPCGUID) override { return pw::S_OK; }
  HRESULT OnGroupingParamChanged(pw::LPCGUID, pw::LPCGUID) override { return pw::S_OK; }
  HRESULT OnStateChanged(pw::AudioSessionState) override { return pw::S_OK; }
  HRESULT OnSessionDisconnected(AudioSessionDisconnectReason reason) override {
    disconnected(reason);
    return pw::S_OK;
  }
};

namespace {

// How often the worker tries the model lock while Close may hold it.
constexpr auto kLockRetry = std::chrono::milliseconds(2);
constexpr unsigned kMaxBufferSizeMs = 100;

// Accepts plain decimal digits only, so "", "-1" and " 5" are refused and leave *out untouched.
bool parse_unsigned(const std::string& text, unsigned* out) {
  // Nine digits at most keep the value within 32 bits (999999999), so stoul cannot throw and the
  // cast loses nothing. The cast to unsigned char is needed because isdigit is undefined for
  // negative char values.
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return false;
  }
  *out = static_cast<unsigned>(std::stoul(text));
  return true;
}

// Returns an empty string when the id cannot be read.
std::wstring endpoint_id(pw::IMMDevice* device) {
  pw::LPWSTR id = nullptr;
  std::wstring text;
  if (SUCCEEDED(device->GetId(&id)) && id) text = id;
  // GetId allocates the string for the caller. It is freed after the copy, and CoTaskMemFree
  // accepts the null left by a failure.
  platform::com::CoTaskMemFree(id);
  return text;
}

// Returns an empty name when the store does not open or the value is not a wide string; the
// endpoint is still listed then.
std::wstring endpoint_name(pw::IMMDevice* device) {
  ComPtr<pw::IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(pw::STGM_READ, &store)) || !store) return {};
  pw::PROPVARIANT value;
  pw::PropVariantInit(&value);
  std::wstring name;
  if (SUCCEEDED(store->GetValue(pw::PKEY_Device_FriendlyName, &value)) && value.vt == pw::VT_LPWSTR && value.pwszVal) {
    name = value.pwszVal;
  }
  // Frees the string inside the value, so the name must have been copied by now.
  pw::PropVariantClear(&value);
  return name;
}

}  // namespace

WasapiDriverModel::WasapiDriverModel(bool exclusive) : exclusive_(exclusive) {}

WasapiDriverModel::~WasapiDriverModel() {
  {
    // The flag changes under the mutex so that the worker cannot miss the wake-up between testing
    // its condition and going to sleep.
    std::lock_guard<std::mutex> lock(queue_mutex_);
    running_ = false;
  }
  queue_condition_.notify_all();
  // A std::thread destroyed while still joinable ends the program, so a worker that Close did not
  // join is joined here.
  if (worker_.joinable()) worker_.join();
}

// --- worker ---

void WasapiDriverModel::PostEvent(Event event) {
  std::lock_guard<std::mutex> lock(queue_mutex_);
  queue_.push_back(event);
  queue_condition_.notify_all();
}

template <class F>
void WasapiDriverModel::WithModelLock(F handle) {
  // Close holds the model lock while it waits for this thread: try the lock and look at the
  // running flag in turn, so that an event arriving during Close is dropped instead.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(queue_mutex_);
      if (!running_) return;
    }
    if (this->try_lock()) break;
    std::this_thread::sleep_for(kLockRetry);
  }
  // A stop may have come between the first check and try_lock, so the flag is read again now that
  // the lock is held.
  bool run;
  {
    std::lock_guard<std::mutex> lock(queue_mutex_);
    run = running_;
  }
  if (run) {
    // The inner block ends the AudioDriverLock before the unlock() below gives back what try_lock
    // took.
    AudioDriverLock lock(*this);
    handle(lock);
  }
  this->unlock();
}

// The outer loop sleeps until there is work or a stop; the inner one drains the queue. Each event
// is popped under the mutex but handled outside it, so the system's callbacks can go on posting
// during a slow reopen.
void WasapiDriverModel::WorkerThread() {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_condition_.wait(lock, [this] { return !running_ || !queue_.empty(); });
      if (!running_) return;
    }
    for (;;) {
      Event event;
      {
        std::lock_guard<std::mutex> lock(queue_mutex_);
        // A stop leaves the inner loop even with events waiting; the outer loop then sees the flag
        // and returns.
        if (queue_.empty() || !running_) break;
        event = queue_.front();
        queue_.pop_front();
      }
      switch (event.code) {
        case DeviceListChanged:
          WithModelLock([this](AudioDriverLock& lock) { RefreshDevices(lock); });
          break;
        case DefaultDeviceChanged:
          WithModelLock([this](AudioDriverLock& lock) {
            const auto on_default = [](const AudioDeviceInfoPtr& d) { return d && d->status == AudioDeviceInfo::Default; };
            // Sides bound to a particular endpoint do not care about the default, so nothing is
            // reopened unless at least one side follows it.
            if (on_default(input_.device) || on_default(output_.device)) ReopenDevices(lock);
          });
          break;
        case SessionDisconnected:
          WithModelLock([this](AudioDriverLock& lock) { ReopenDevices(lock); });
          break;
        default:
          break;
      }
    }
  }
}

void WasapiDriverModel::Open(AudioDriverLock& lock) {
  notification_client_ = ComPtr<NotificationClient>(new NotificationClient);
  // The result is not checked here: without an enumerator the model still opens, but it lists just
  // the two fixed entries and CreateDevice returns null.
  platform::com::CoCreateInstance(pw::CLSID_MMDeviceEnumerator, nullptr, platform::wasapi::CLSCTX_ALL, pw::IID_IMMDeviceEnumerator,
                                  platform::wasapi::out(enumerator_));
  if (enumerator_) enumerator_->RegisterEndpointNotificationCallback(notification_client_.get());
  session_events_ = ComPtr<AudioSessionEvents>(new AudioSessionEvents);
  // The worker's three sources post to its queue from now on, so that nothing that happens
  // before the thread runs is lost; they are disconnected once the worker has ended.
  worker_connections_[0] = notification_client_->device_list_changed.connect([this] { PostEvent({DeviceListChanged, 0}); });
  worker_connections_[1] = notification_client_->default_device_changed.connect([this] { PostEvent({DefaultDeviceChanged, 0}); });
  // The reason travels in the event's value; the worker acts on the code alone.
  worker_connections_[2] = session_events_->disconnected.connect(
      [this](AudioSessionDisconnectReason reason) { PostEvent({SessionDisconnected, static_cast<int>(reason)}); });
  {
    std::lock_guard<std::mutex> guard(queue_mutex_);
    running_ = true;
  }
  worker_ = std::thread([this] { WorkerThread(); });
}

void WasapiDriverModel::Close(AudioDriverLock& lock) {
  {
    std::lock_guard<std::mutex> guard(queue_mutex_);
    running_ = false;
  }
  queue_condition_.notify_all();
  // The join comes before the releases below, because a handler still running may use the
  // enumerator and the session events.
  if (worker_.joinable()) worker_.join();
  for (auto& c : worker_connections_) c.disconnect();
  session_events_.Release();
  if (enumerator_) {
    // The client is unregistered while both objects are still held; only then may the last
    // references go.
    enumerator_->UnregisterEndpointNotificationCallback(notification_client_.get());
    enumerator_.Release();
  }
  notification_client_.Release();
}

// --- devices ---

void WasapiDriverModel::EnumerateDevices(AudioDriverLock& lock, AudioDeviceList& inputs, AudioDeviceList& outputs) {
  // The disabled and default entries come first in both lists and are there even when no endpoint
  // can be read.
  inputs = {DisabledDeviceInfo, DefaultDeviceInfo};
  outputs = {DisabledDeviceInfo, DefaultDeviceInfo};
  if (!enumerator_) return;
  for (auto [flow, list] : {std::make_pair(pw::eCapture, &inputs), std::make_pair(pw::eRender, &outputs)}) {
    ComPtr<pw::IMMDeviceCollection> collection;
    if (FAILED(enumerator_->EnumAudioEndpoints(flow, pw::DEVICE_STATE_ACTIVE, &collection)) || !collection) continue;
    // Starts at 0 so that a failed GetCount yields an empty list.
    pw::UINT count = 0;
    collection->GetCount(&count);
    for (pw::UINT i = 0; i < count; ++i) {
      ComPtr<pw::IMMDevice> device;
      if (FAILED(collection->Item(i, &device)) || !device) continue;
      list->push_back(std::make_shared<const AudioDeviceInfo>(AudioDeviceInfo::Enabled, endpoint_id(device.get()),
                                                              endpoint_name(device.get())));
    }
  }
}

AudioDevice* WasapiDriverModel::CreateInputDevice(AudioDriverLock& lock) { return CreateDevice(lock, input_, true); }
AudioDevice* WasapiDriverModel::CreateOutputDevice(AudioDriverLock& lock) { return CreateDevice(lock, output_, false); }

// Opens the endpoint chosen for one side and publishes status, formats and chosen format. States
// are 0 for a disabled side, 1 for an opened one and 2 for a failure with its reason and result
// code. Null is returned when nothing was opened.
AudioDevice* WasapiDriverModel::CreateDevice(AudioDriverLock& lock, Side& side, bool input) {
  if (!enumerator_ || !side.device) return nullptr;
  const pw::EDataFlow flow = input ? pw::eCapture : pw::eRender;
  ComPtr<pw::IMMDevice> endpoint;
  if (side.device->status == AudioDeviceInfo::Default) {
    const HRESULT hr = enumerator_->GetDefaultAudioEndpoint(flow, pw::eMultimedia, &endpoint);
    if (FAILED(hr)) {
      LOG(log::Error, "[wasapi] Could not get device hr=%d", hr);
      SetStatus(side, {2, WasapiRuntimeError::NotConnected, hr});
    }
  } else if (side.device->status == AudioDeviceInfo::Enabled) {
    const HRESULT hr = enumerator_->GetDevice(side.device->id.c_str(), &endpoint);
    if (FAILED(hr)) {
      LOG(log::Error, "[wasapi] Could not get device hr=%d", hr);
      SetStatus(side, {2, WasapiRuntimeError::Invalid, hr});
    }
  } else {
    SetStatus(side, {0, 0, 0});
  }
  WasapiDevice* device = nullptr;
  AudioFormatList formats;
  AudioFormatInfoPtr candidate;
  if (endpoint) {
    // Only the WASAPI error is turned into a status; device stays null then, and the side ends up
    // with an empty format list.
    try {
      device = new WasapiDevice(endpoint, exclusive_);
    } catch (const WasapiRuntimeError& e) {
      SetStatus(side, {2, e.reason, e.hr});
    }
    if (device) {
      formats.assign(device->GetFormats().begin(), device->GetFormats().end());
      candidate = device->GetDefaultFormat();
      if (exclusive_) {
        Range& range = input ? input_range_ : output_range_;
        unsigned& size = input ? input_size_ : output_size_;
        // The range depends on the device just opened, so a size kept from another device may be
        // moved here; listeners get the range and size together.
        UpdateBufferSizeRange(*device, range, size);
        (input ? input_range_changed_ : output_range_changed_)(range, size);
      }
      SetStatus(side, {1, 0, 0});
    }
  }
  side.formats = std::move(formats);
  // When the open failed, list and candidate are empty and the earlier choice is kept, so it can
  // apply again once the device returns.
  side.format = SelectFormat(side.formats, candidate, side.format);
  side.formats_changed(side.formats, side.format);
  return device;
}

// Periods count 100 ns units, so 10000 make a millisecond. With a minimum of 30000 and a default
// of 100000 the range is 3 to 100; a size of 0 becomes 10 and a size of 250 becomes 100.
void WasapiDriverModel::UpdateBufferSizeRange(const WasapiDevice& device, Range& range, unsigned& size) {
  range.second = kMaxBufferSizeMs;
  // Capping the minimum keeps first from exceeding second, which the clamp below relies on.
  range.first = std::min(static_cast<unsigned>(device.GetMinimumPeriod() / 10000), kMaxBufferSizeMs);
  if (size == 0) size = static_cast<unsigned>(device.GetDefaultPeriod() / 10000);
  size = std::min(range.second, std::max(range.first, size));
}

AudioFormatInfoPtr WasapiDriverModel::SelectFormat(const AudioFormatList& list, const AudioFormatInfoPtr& candidate,
                                                   const AudioFormatInfoPtr& current) {
  if (!current) return candidate;
  if (!candidate) return current;
  for (const auto& f : list) {
    // Returns the list's own object rather than the equal one passed in.
    if (f && f->Equals(current.get())) return f;
  }
  return candidate;
}

// --- stream ---

AudioStream* WasapiDriverModel::CreateStream(AudioDriverLock& lock) {
  auto* in = dynamic_cast<WasapiDevice*>(input_.open);
  auto* out = dynamic_cast<WasapiDevice*>(output_.open);
  // One side is enough for a stream; the cast gives null for a side that is not open.
  if (!in && !out) return nullptr;
  REFERENCE_TIME periods[2] = {0, 0};
  if (exclusive_) {
    struct {
      Range& range;
      unsigned& size;
      SizeSignal& signal;
    } sides[2] = {{input_range_, input_size_, input_size_changed_}, {output_range_, output_size_, output_size_changed_}};
    for (int i = 0; i < 2; ++i) {
      // SetBufferSize stores sizes unchecked, so they are brought into range here. With a range of
      // 3 to 100 a size of 500 becomes 100, is signalled, and gives a period of 1000000. Shared
      // mode passes 0 for both periods.
      const unsigned clamped = std::min(sides[i].range.second, std::max(sides[i].range.first, sides[i].size));
      if (clamped != sides[i].size) {
        sides[i].size = clamped;
        sides[i].signal(clamped);
      }
      periods[i] = static_cast<REFERENCE_TIME>(sides[i].size) * 10000;
    }
  }
  auto stream = std::make_unique<WasapiStream>(exclusive_, in, std::dynamic_pointer_cast<const WasapiFormatInfo>(input_.format), out,
                                               std::dynamic_pointer_cast<const WasapiFormatInfo>(output_.format), periods[0],
                                               periods[1]);
  const AudioDeviceStatus in_status = stream->GetInputStatus();
  const AudioDeviceStatus out_status = stream->GetOutputStatus();
  if (in_status.state != 0) SetStatus(input_, in_status);
  if (out_status.state != 0) SetStatus(output_, out_status);
  // At least one side must have come up; otherwise the unique_ptr destroys the stream on return,
  // after both statuses were published.
  if (in_status.state != 1 && out_status.state != 1) return nullptr;
  for (IAudioSessionControl* session : {stream->GetInputSessionControl(), stream->GetOutputSessionControl()}) {
    if (session) session->RegisterAudioSessionNotification(session_events_.get());
  }
  return stream.release();
}

void WasapiDriverModel::DeleteStream(AudioDriverLock& lock, AudioStream* stream) {
  if (auto* w = dynamic_cast<WasapiStream*>(stream)) {
    // Sessions are unregistered while the stream that supplies them still exists. session_events_
    // must still be held too, so a stream has to be deleted before Close.
    for (IAudioSessionControl* session : {w->GetInputSessionControl(), w->GetOutputSessionControl()}) {
      if (session) session->UnregisterAudioSessionNotification(session_events_.get());
    }
  }
  delete stream;
}

void WasapiDriverModel::SetBufferSize(AudioDriverLock& lock, unsigned& size, SizeSignal& signal, unsigned ms) {
  // The state is copied first, so the decision to restart does not depend on what stopping does to
  // state_.
  const int s = state_;
  if (s == 2) DoStopStream(lock);
  size = ms;
  // Listeners hear the requested size first and, if the rebuilt stream clamps it, the clamped one
  // afterwards.
  signal(ms);
  if (s == 2) DoStartStream(lock);
}

void WasapiDriverModel::SetInputBufferSize(AudioDriverLock& lock, unsigned ms) { SetBufferSize(lock, input_size_, input_size_changed_, ms); }
void WasapiDriverModel::SetOutputBufferSize(AudioDriverLock& lock, unsigned ms) { SetBufferSize(lock, output_size_, output_size_changed_, ms); }

// --- settings ---

void WasapiDriverModel::LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) {
  // get_child returns a reference to its fallback, so the empty tree needs a name and must outlive
  // the calls.
  const boost::property_tree::ptree empty;
  const auto input = LoadDeviceInfo(tree.get_child("input", empty));
  const auto output = LoadDeviceInfo(tree.get_child("output", empty));
  if (exclusive_) {
    // Formats and sizes are stored before the devices are set, because CreateDevice reads them
    // when it selects a format and a size. A format that does not load becomes null, which lets
    // the device's default win.
    input_.format = LoadFormatInfo(tree.get_child("input_format", empty));
    output_.format = LoadFormatInfo(tree.get_child("output_format", empty));
    unsigned size;
    if (parse_unsigned(tree.get<std::string>("input_buffer_size", ""), &size)) input_size_ = size;
    if (parse_unsigned(tree.get<std::string>("output_buffer_size", ""), &size)) output_size_ = size;
  }
  SetInputDevice(lock, input);
  SetOutputDevice(lock, output);
}

boost::property_tree::ptree WasapiDriverModel::SaveSettings(AudioDriverLock& lock) {
  boost::property_tree::ptree tree = AudioDriverModel2Impl::SaveSettings(lock);
  // Shared mode stores neither formats nor sizes, matching what LoadSettings reads.
  if (exclusive_) {
    if (auto f = std::dynamic_pointer_cast<const WasapiFormatInfo>(input_.format)) tree.add_child("input_format", SaveFormatInfo(*f));
    if (auto f = std::dynamic_pointer_cast<const WasapiFormatInfo>(output_.format)) tree.add_child("output_format", SaveFormatInfo(*f));
    tree.put("input_buffer_size", input_size_);
    tree.put("output_buffer_size", output_size_);
  }
  return tree;
}

}  // namespace yoreva::device::audio::wasapi
