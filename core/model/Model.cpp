#include "core/model/Model.h"

#include <boost/thread/locks.hpp>

#include "core/Core.h"
#include "core/audio/AudioInfo.h"
#include "core/model/Timeline.h"

namespace yoreva::core {

Model::Model() = default;
Model::~Model() = default;

std::shared_ptr<Model> Model::create(const std::shared_ptr<Core>& engine) {
  std::shared_ptr<Model> model = std::make_shared<Model::Wrapper>();
  model->engine = engine;
  if (engine) {
    // The slot holds the model only while it runs, so a dying model is never called.
    Model* raw = model.get();
    Core::AudioInfoSignal::slot_type follower([raw](const AudioInfo& info) { raw->on_audio_format(info); });
    follower.track_foreign(std::weak_ptr<Model>(model));
    model->engine_connection = engine->ConnectWithCurrent(follower);
  }
  model->master_track = std::make_shared<AudioVolumeItem>(model);
  model->loop_track = std::make_shared<AudioVolumeItem>(model);
  model->timeline = Timeline::create(model);
  model->shaders.resize(4);
  return model;
}

void Model::mark_modified() {
  modified = true;
  changed();
}

void notify_owner(const std::weak_ptr<Model>& owner) {
  if (auto model = owner.lock()) model->mark_modified();
}

void Model::on_audio_format(const AudioInfo& info) {
  const auto rate = static_cast<std::uint32_t>(info.output_sample_rate);
  boost::upgrade_lock<boost::shared_mutex> lock(rate_lock);
  if (rate != output_rate) {
    boost::upgrade_to_unique_lock<boost::shared_mutex> write(lock);
    output_rate = rate;
  }
  rate_changed(rate);
}

void Model::set_scenes(const SceneList& list) {
  if (list == scenes) return;
  scenes = list;
  scenes_changed(scenes);
  mark_modified();
}

}  // namespace yoreva::core
