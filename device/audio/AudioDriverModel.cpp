/*
 * Runs an audio driver through closed, opened and started, and swaps devices, formats and streams
 * while it is in any of them. The lifecycle half moves the state and calls the hooks; the
 * selection half holds one Side for input and one for output and supplies the device hooks.
 * Changes follow one order: stop the stream, close devices, store the new choice, signal it,
 * reopen, restart. The state number stays put during such a change, so it tells how far to
 * rebuild.
 */
#include "device/audio/AudioDriverModel.h"

#include "common/logger/Logger.h"

namespace yoreva::device::audio {

// --- lifecycle ---

void AudioDriverModelImpl::Initialize(AudioDriverLock& lock) {
  if (state_ != 0) return;
  DoInitialize(lock);
  try {
    DoOpenDevices(lock);
  } catch (const std::runtime_error& e) {
    LOG(log::Error, "OpenDevice error: %s", e.what());
  }
  // Reached even when opening devices failed, so a later SetDevice, ReopenDevices or device list
  // update can try again.
  state_ = 1;
}

void AudioDriverModelImpl::Finalize(AudioDriverLock& lock) {
  // A started model is left alone here; Stop has to bring it back to 1 first.
  if (state_ != 1) return;
  DoCloseDevices(lock);
  DoFinalize(lock);
  state_ = 0;
}

void AudioDriverModelImpl::Start(AudioDriverLock& lock) {
  if (state_ != 1) return;
  DoStart(lock);
  // Started does not imply that a stream exists: DoStartStream may have produced none. State 2
  // then makes the next device or format change attempt a new one.
  state_ = 2;
}

void AudioDriverModelImpl::Stop(AudioDriverLock& lock) {
  if (state_ != 2) return;
  DoStop(lock);
  state_ = 1;
}

void AudioDriverModelImpl::DoStart(AudioDriverLock& lock) {
  try {
    DoStartStream(lock);
  } catch (const std::runtime_error& e) {
    LOG(log::Error, "%s", e.what());
  }
}

void AudioDriverModelImpl::DoStop(AudioDriverLock& lock) { DoStopStream(lock); }

void AudioDriverModelImpl::DoStartStream(AudioDriverLock& lock) {
  AudioStream* stream = nullptr;
  try {
    stream = CreateStream(lock);
  } catch (const std::runtime_error&) {
    return;
  }
  if (!stream) return;
  // Stored before the signal, so a slot that calls GetStream already gets the new stream.
  stream_ = stream;
  stream_changed_(stream_);
}

void AudioDriverModelImpl::DoStopStream(AudioDriverLock& lock) {
  if (!stream_) return;
  // Listeners get null while the old stream still exists, which lets them detach from it before
  // DeleteStream runs.
  stream_changed_(nullptr);
  AudioStream* stream = stream_;
  stream_ = nullptr;
  DeleteStream(lock, stream);
}

// --- selection ---

AudioDriverModel2Impl::~AudioDriverModel2Impl() = default;

void AudioDriverModel2Impl::SetStatus(Side& side, const AudioDeviceStatus& status) {
  {
    // The scope ends before the signal fires: the mutex is not recursive, and a slot that reads
    // the status back would otherwise block on it.
    std::lock_guard<std::mutex> lock(status_mutex_);
    side.status = status;
  }
  side.status_changed(status);
}

AudioDeviceStatus AudioDriverModel2Impl::ReadStatus(const Side& side) const {
  std::lock_guard<std::mutex> lock(status_mutex_);
  return side.status;
}

void AudioDriverModel2Impl::SetDevice(AudioDriverLock& lock, Side& side, AudioDeviceInfoPtr device) {
  // Compares pointers, not Equals. Choosing the shared default object twice does nothing, while an
  // equal endpoint description in a new object still closes and reopens the device.
  if (device == side.device) return;
  const int s = state_;
  const bool input = &side == &input_;
  if (s > 0) {
    // The stream goes before the device closes. In state 1 there is only the device to reopen, and
    // in state 0 the choice is merely stored for Initialize.
    if (s == 2) DoStopStream(lock);
    input ? CloseInputDevice(lock) : CloseOutputDevice(lock);
  }
  side.device = std::move(device);
  side.device_changed(side.device);
  if (s > 0) {
    input ? OpenInputDevice(lock) : OpenOutputDevice(lock);
    if (s == 2) DoStartStream(lock);
  }
}

void AudioDriverModel2Impl::SetFormat(AudioDriverLock& lock, Side& side, AudioFormatInfoPtr format) {
  if (format == side.format) return;
  const int s = state_;
  // Devices stay open across a format change; only a running stream is rebuilt, so in states 0 and
  // 1 the format waits for the next stream.
  if (s == 2) DoStopStream(lock);
  side.format = std::move(format);
  side.format_changed(side.format);
  if (s == 2) DoStartStream(lock);
}

void AudioDriverModel2Impl::SetInputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) { SetDevice(lock, input_, std::move(device)); }
void AudioDriverModel2Impl::SetOutputDevice(AudioDriverLock& lock, AudioDeviceInfoPtr device) { SetDevice(lock, output_, std::move(device)); }
void AudioDriverModel2Impl::SetInputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) { SetFormat(lock, input_, std::move(format)); }
void AudioDriverModel2Impl::SetOutputFormat(AudioDriverLock& lock, AudioFormatInfoPtr format) { SetFormat(lock, output_, std::move(format)); }

void AudioDriverModel2Impl::DoOpenDevices(AudioDriverLock& lock) {
  OpenInputDevice(lock);
  OpenOutputDevice(lock);
}

void AudioDriverModel2Impl::DoCloseDevices(AudioDriverLock& lock) {
  CloseInputDevice(lock);
  CloseOutputDevice(lock);
}

AudioDevice* AudioDriverModel2Impl::OpenInputDevice(AudioDriverLock& lock) {
  AudioDevice* device = nullptr;
  try {
    device = CreateInputDevice(lock);
  } catch (const std::runtime_error&) {
    // A device that cannot be created leaves the side without an open one, and the error goes no
    // further. The close methods accept that and return at once.
    return nullptr;
  }
  if (device) input_.open = device;
  return device;
}

void AudioDriverModel2Impl::CloseInputDevice(AudioDriverLock& lock) {
  if (!input_.open) return;
  DeleteInputDevice(lock, input_.open);
  input_.open = nullptr;
}

AudioDevice* AudioDriverModel2Impl::OpenOutputDevice(AudioDriverLock& lock) {
  AudioDevice* device = nullptr;
  try {
    device = CreateOutputDevice(lock);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
  if (device) output_.open = device;
  return device;
}

void AudioDriverModel2Impl::CloseOutputDevice(AudioDriverLock& lock) {
  if (!output_.open) return;
  DeleteOutputDevice(lock, output_.open);
  output_.open = nullptr;
}

// Returns the list's own object rather than `current`, so callers can replace a description loaded
// from settings with the listed one.
AudioDeviceInfoPtr AudioDriverModel2Impl::FindDevice(const AudioDeviceList& list, const AudioDeviceInfoPtr& current) {
  if (!current) return nullptr;
  for (const auto& e : list) {
    if (e && e->Equals(current.get())) return e;
  }
  return nullptr;
}

void AudioDriverModel2Impl::DoInitialize(AudioDriverLock& lock) {
  Open(lock);
  AudioDeviceList inputs, outputs;
  EnumerateDevices(lock, inputs, outputs);
  input_.devices = std::move(inputs);
  output_.devices = std::move(outputs);
  for (Side* side : {&input_, &output_}) {
    // A choice that is not listed is kept, so a saved endpoint that is unplugged at startup stays
    // selected and can be matched by a later refresh.
    if (auto found = FindDevice(side->devices, side->device)) side->device = found;
  }
  // Both sides are complete before either signal fires, so a slot for the inputs can read the
  // outputs too.
  input_.devices_changed(input_.devices, input_.device);
  output_.devices_changed(output_.devices, output_.device);
}

void AudioDriverModel2Impl::DoFinalize(AudioDriverLock& lock) {
  for (Side* side : {&input_, &output_}) {
    side->devices.clear();
    // The selection is dropped with the lists, so SaveSettings has to run before Finalize to
    // record it.
    side->device.reset();
  }
  input_.devices_changed(input_.devices, input_.device);
  output_.devices_changed(output_.devices, output_.device);
  Close(lock);
}

void AudioDriverModel2Impl::RefreshDevices(AudioDriverLock& lock) {
  AudioDeviceList inputs, outputs;
  EnumerateDevices(lock, inputs, outputs);
  UpdateDevices(lock, std::move(inputs), std::move(outputs));
}

void AudioDriverModel2Impl::ReopenDevices(AudioDriverLock& lock) {
  // Closed models are skipped. Unlike RefreshDevices this neither lists devices again nor alters
  // the selection.
  const int s = state_;
  if (s != 1 && s != 2) return;
  if (s == 2) DoStopStream(lock);
  DoCloseDevices(lock);
  DoOpenDevices(lock);
  if (s == 2) DoStartStream(lock);
}

// The result follows the order of `new_list`. With old A, B and new B, C the result is the old B
// object and the new C. If A was current it stays current and `changed` is true; when A is listed
// again later, it counts as new, `changed` is true once more and `current` becomes the listed
// object. Without a current device `changed` stays false.
AudioDeviceList AudioDriverModel2Impl::MergeDeviceList(const AudioDeviceList& old_list, const AudioDeviceList& new_list,
                                                       AudioDeviceInfoPtr& current, bool& changed) {
  changed = false;
  AudioDeviceList result;
  for (const auto& e : new_list) {
    AudioDeviceInfoPtr kept;
    for (const auto& o : old_list) {
      if (o && o->Equals(e.get())) {
        kept = o;
        break;
      }
    }
    if (kept) {
      result.push_back(kept);
    } else {
      result.push_back(e);
      if (e && e->Equals(current.get())) changed = true;  // the chosen device came back
    }
  }
  if (current) {
    if (auto found = FindDevice(result, current)) {
      current = found;
    } else {
      changed = true;  // the chosen device went
    }
  }
  return result;
}

void AudioDriverModel2Impl::UpdateDevices(AudioDriverLock& lock, AudioDeviceList inputs, AudioDeviceList outputs) {
  if (state_ == 0) return;
  bool input_changed = false, output_changed = false;
  // Works on copies, so the sides keep their old lists and selection until the stream and devices
  // that belong to them are closed.
  AudioDeviceInfoPtr input_device = input_.device, output_device = output_.device;
  AudioDeviceList merged_inputs = MergeDeviceList(input_.devices, inputs, input_device, input_changed);
  AudioDeviceList merged_outputs = MergeDeviceList(output_.devices, outputs, output_device, output_changed);
  // A change on one side closes and reopens both, since one stream serves the two. Without a
  // change the lists are still replaced and announced, and audio keeps running.
  const bool changed = input_changed || output_changed;
  const int s = state_;
  if (changed && s > 0) {
    if (s == 2) DoStopStream(lock);
    DoCloseDevices(lock);
  }
  input_.devices = std::move(merged_inputs);
  input_.device = input_device;
  input_.devices_changed(input_.devices, input_.device);
  output_.devices = std::move(merged_outputs);
  output_.device = output_device;
  output_.devices_changed(output_.devices, output_.device);
  if (changed) {
    DoOpenDevices(lock);
    if (s == 2) DoStartStream(lock);
  }
}

// --- settings ---

void AudioDriverModel2Impl::LoadSettings(AudioDriverLock& lock, const boost::property_tree::ptree& tree) {
  // Must outlive both calls below, as get_child returns a reference to it when a section is
  // missing. Such a section loads as the default device.
  const boost::property_tree::ptree empty;
  const auto input = LoadDeviceInfo(tree.get_child("input", empty));
  const auto output = LoadDeviceInfo(tree.get_child("output", empty));
  SetInputDevice(lock, input);
  SetOutputDevice(lock, output);
}

boost::property_tree::ptree AudioDriverModel2Impl::SaveSettings(AudioDriverLock&) {
  boost::property_tree::ptree tree;
  // A side without a selection writes no section. Formats are not part of the settings.
  if (input_.device) tree.add_child("input", SaveDeviceInfo(*input_.device));
  if (output_.device) tree.add_child("output", SaveDeviceInfo(*output_.device));
  return tree;
}

}  // namespace yoreva::device::audio
