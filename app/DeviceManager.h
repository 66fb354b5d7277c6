#pragma once
// The program's three device models (camera, audio, MIDI) for the whole life of the application:
// their settings loaded from the settings tree and their devices opened at start-up, and each
// model's stream-changed signal wired to the engine, so that the engine always holds the streams
// the models have open.
//
// Every call runs on the GUI thread, each model locked while it is called (a model before its
// current driver model). Stream changes may arrive on device threads; the engine's stream setters
// do their own locking. The models are type parameters so that tests can put stand-ins in.
#include "app/Config.h"
#include "app/MessageBox.h"
#include "common/logger/Logger.h"
#include "core/engine/Core.h"
#include "device/audio/AudioModel.h"
#include "device/camera/CameraModel.h"
#include "device/midi/YorevaRtMidiModel.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/signals2/connection.hpp>

#include <exception>
#include <memory>
#include <mutex>

namespace yoreva::app {

template <class CameraModelT, class AudioModelT, class MidiModelT>
class BasicDeviceManager {
 public:
  BasicDeviceManager(Config& config, std::shared_ptr<CameraModelT> camera, std::shared_ptr<AudioModelT> audio,
                     std::shared_ptr<MidiModelT> midi)
      : config(config), camera_model(std::move(camera)), audio_model(std::move(audio)), midi_model(std::move(midi)) {}

  // Stops and closes the audio model, disconnects from the engine and releases the models, whose
  // own destructors close what they still have open.
  virtual ~BasicDeviceManager() {
    try {
      std::lock_guard<AudioModelT> lock(*audio_model);
      if (audio_model->state == 2) {
        audio_model->Stop();
        audio_model->state = 1;
      }
      if (audio_model->state == 1) {
        audio_model->CloseDriver();
        audio_model->state = 0;
      }
    } catch (const std::exception& e) {
      LOG(log::Error, "[app] Failed to close the audio device: %s", e.what());
    }
    midi_connection.disconnect();
    audio_connection.disconnect();
    camera_connection.disconnect();
    midi_model.reset();
    audio_model.reset();
    camera_model.reset();
  }
  BasicDeviceManager(const BasicDeviceManager&) = delete;
  BasicDeviceManager& operator=(const BasicDeviceManager&) = delete;

  // Hands each model's current stream to `core` and connects its stream changes to the engine,
  // tracked by the engine's lifetime; with an empty `core` it only disconnects.
  void Open(const std::shared_ptr<core::Core>& core) {
    camera_connection.disconnect();
    audio_connection.disconnect();
    midi_connection.disconnect();
    if (!core) return;
    core::Core* engine = core.get();
    const std::weak_ptr<core::Core> tracked = core;
    {
      std::lock_guard<CameraModelT> lock(*camera_model);
      device::camera::CameraStream* stream = nullptr;
      if (const auto* current = camera_model->GetCurrent(); current != nullptr && current->model) {
        device::camera::CameraDriverLock driver_lock(*current->model);
        stream = current->model->GetStream(driver_lock);
      }
      engine->setCameraStream(stream);
      camera_connection = camera_model->ConnectStream(
          typename CameraModelT::StreamSignal::slot_type([engine](device::camera::CameraStream* s) {
            engine->setCameraStream(s);
          }).track_foreign(tracked));
    }
    {
      std::lock_guard<AudioModelT> lock(*audio_model);
      device::audio::AudioStream* stream = nullptr;
      if (const auto* current = audio_model->current(); current != nullptr && current->model) {
        device::audio::AudioDriverLock driver_lock(*current->model);
        stream = current->model->GetStream(driver_lock);
      }
      engine->setAudioStream(stream);
      audio_connection = audio_model->connect_stream_changed(
          typename AudioModelT::StreamSignal::slot_type([engine](device::audio::AudioStream* s) {
            engine->setAudioStream(s);
          }).track_foreign(tracked));
    }
    {
      typename MidiModelT::Proof lock(*midi_model);
      engine->setMidiStream(midi_model->GetStream(lock));
      midi_connection = midi_model->ConnectStream(
          lock, typename MidiModelT::StreamSignal::slot_type([engine](device::midi::MidiStream* s) {
                  engine->setMidiStream(s);
                }).track_foreign(tracked));
    }
  }

  // At the end: disconnects the models from `core` and hands it empty streams, so that the
  // engine (whose MIDI tracker still runs) holds no pointer to a stream the models are about to
  // close. The models announce their empty streams only while connected.
  void Detach(const std::shared_ptr<core::Core>& core) {
    Open(nullptr);
    if (!core) return;
    core->setCameraStream(nullptr);
    core->setAudioStream(nullptr);
    core->setMidiStream(nullptr);
  }

  // Once: each model reads its subtree of the settings and opens; the audio model also starts.
  // A camera or MIDI failure shows its box; an audio failure is logged. None stops start-up.
  void Initialize() {
    if (initialized) return;
    try {
      std::lock_guard<CameraModelT> lock(*camera_model);
      camera_model->LoadSettings(subtree("camera"));
      if (camera_model->GetState() == 0) camera_model->OpenCamera();  // opens the driver: state 1
    } catch (const std::exception& e) {
      ShowCameraStartError(nullptr, e);
    }
    try {
      std::lock_guard<AudioModelT> lock(*audio_model);
      audio_model->LoadSettings(subtree("audio"));
      if (audio_model->state == 0) {
        audio_model->OpenDriver();
        audio_model->state = 1;
      }
      if (audio_model->state == 1) {
        audio_model->Start();
        audio_model->state = 2;
      }
    } catch (const std::exception& e) {
      // No box for the audio device at start-up; the record keeps what went wrong.
      LOG(log::Error, "[app] Failed to start the audio device: %s", e.what());
    }
    try {
      typename MidiModelT::Proof lock(*midi_model);
      midi_model->LoadSettings(lock, subtree("midi"));
      midi_model->Initialize(lock);
      midi_model->Start(lock);
    } catch (const std::exception& e) {
      ShowMidiStartError(e);
    }
    initialized = true;
  }

  Config& config;
  bool initialized = false;
  std::shared_ptr<CameraModelT> camera_model;
  std::shared_ptr<AudioModelT> audio_model;
  std::shared_ptr<MidiModelT> midi_model;
  boost::signals2::connection camera_connection;
  boost::signals2::connection audio_connection;
  boost::signals2::connection midi_connection;

 private:
  // A copy of the settings' child, or an empty tree.
  boost::property_tree::ptree subtree(const char* key) const {
    const auto child = config.tree.get_child_optional(key);
    return child ? *child : boost::property_tree::ptree();
  }
};

// The program's device manager over the camera, audio and MIDI models of the devices layer.
class DeviceManager
    : public BasicDeviceManager<device::camera::CameraModel, device::audio::AudioModel, device::midi::YorevaRtMidiModel> {
 public:
  explicit DeviceManager(Config& config);
};

}  // namespace yoreva::app
