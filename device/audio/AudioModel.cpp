/*
 * Picks one audio driver from a fixed table and carries its settings and stream between the
 * program and the driver's model. Loaded settings wait in the table until OpenDriver hands them
 * over; CloseDriver and SaveSettings fetch them back from the model. SetDriver strings these steps
 * together by `state`, which it reads but leaves to the owner to move.
 */
#include "device/audio/AudioModel.h"

namespace yoreva::device::audio {

AudioModel::AudioModel(std::vector<AudioDriver> drivers) : drivers_(std::move(drivers)) {}

AudioModel::~AudioModel() { stream_connection_.disconnect(); }

void AudioModel::LoadSettings(const boost::property_tree::ptree& tree) {
  std::string api = tree.get<std::string>("api", "");
  bool known = false;
  for (const auto& d : drivers_) known = known || d.key == api;
  if ((api.empty() || !known) && !drivers_.empty()) api = drivers_.front().key;
  const boost::property_tree::ptree empty;
  // The null-character separator makes the key one name: with the default dot, a key like "a.b"
  // would be looked up as b inside a.
  for (auto& d : drivers_) d.settings = tree.get_child(boost::property_tree::ptree::path_type(d.key, '\0'), empty);
  SetDriver(api);
}

boost::property_tree::ptree AudioModel::SaveSettings() {
  if (current_) {
    AudioDriverLock lock(*current_->model);
    current_->settings = current_->model->SaveSettings(lock);
  }
  boost::property_tree::ptree tree;
  tree.put("api", current_ ? current_->key : std::string());
  for (const auto& d : drivers_) tree.add_child(boost::property_tree::ptree::path_type(d.key, '\0'), d.settings);
  return tree;
}

void AudioModel::SetDriver(const std::string& key) {
  AudioDriver* found = nullptr;
  for (auto& d : drivers_) {
    if (!key.empty() && d.key == key) {
      found = &d;
      break;
    }
  }
  if (found == current_) return;
  const int s = state;
  if (s > 0) {
    if (s == 2) Stop();
    CloseDriver();
  }
  // CloseDriver has cleared current_, so the new driver is set only now; a null one makes
  // OpenDriver and Start return at once.
  current_ = found;
  if (s > 0) {
    OpenDriver();
    if (s == 2) Start();
  }
  driver_changed_(current_);
}

void AudioModel::OpenDriver() {
  if (!current_) return;
  AudioDriverLock lock(*current_->model);
  current_->model->LoadSettings(lock, current_->settings);
  current_->model->Initialize(lock);
  driver_changed_(current_);
  stream_connection_ = current_->model->ConnectStream(lock, [this](AudioStream* stream) { stream_changed_(stream); });
}

void AudioModel::CloseDriver() {
  if (!current_) return;
  AudioDriverLock lock(*current_->model);
  current_->settings = current_->model->SaveSettings(lock);
  current_->model->Finalize(lock);
  driver_changed_(current_);
  current_ = nullptr;
  // Cut after Finalize, so a stream change announced while finalising still reaches the listeners.
  stream_connection_.disconnect();
}

void AudioModel::Start() {
  if (!current_) return;
  AudioDriverLock lock(*current_->model);
  current_->model->Start(lock);
}

void AudioModel::Stop() {
  if (!current_) return;
  AudioDriverLock lock(*current_->model);
  current_->model->Stop(lock);
}

}  // namespace yoreva::device::audio
