#pragma once
// A song for the timeline tests: an engine that is never started, a model with scenes of a given
// loop length, cues on its timeline and a timeline session over it.
#include "app/App.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include <memory>
#include <string>
#include <vector>

namespace yoreva::testing {

struct TimelineFixture {
  using Cue = std::shared_ptr<core::Timeline::Q>;

  // The engine hands the timeline session's rebuild to the GUI thread, as the application's does,
  // instead of running it inside the change with the timeline's lock held.
  TimelineFixture() { engine->dispatcher = app::GuiThreadDispatcher; }

  // A scene of the model whose loop has `bars` bars of `beats` beats.
  std::shared_ptr<core::Scene> AddScene(const std::wstring& name, int bars = 4, int beats = 4) {
    auto scene = core::Scene::create(model, "scene" + std::to_string(++scenes), name);
    {
      core::ItemLock lock(*scene->loop);
      scene->loop->set_loop_data(lock, core::Loop::LoopData{beats, bars, 120.0f});
    }
    std::lock_guard<std::recursive_mutex> hold(model->mutex);
    auto list = model->scenes;
    list.push_back(scene);
    model->set_scenes(list);
    return scene;
  }

  Cue MakeCue(const std::shared_ptr<core::Scene>& scene, int repeat = 1, core::KeyEvent key = {}) {
    auto cue = core::Timeline::Q::create(model->timeline, scene);
    core::ItemLock lock(*cue);
    cue->repeat = repeat;
    cue->set_key_event(lock, key);
    return cue;
  }

  void SetCues(const core::Timeline::CueList& cues) {
    core::ItemLock lock(*model->timeline);
    model->timeline->set_cues(lock, cues);
  }

  core::Timeline::CueList Cues() {
    core::ItemLock lock(*model->timeline);
    return model->timeline->cues;
  }

  std::shared_ptr<core::TimelineSession> MakeSession() { return core::TimelineSession::create(engine, model); }

  std::int64_t Tick(const std::shared_ptr<core::TimelineSession>& session) {
    core::Session::Lock lock(*session);
    return session->position(lock).tick_data.global_tick;
  }

  void Seek(const std::shared_ptr<core::TimelineSession>& session, std::int64_t tick) {
    core::Session::Lock lock(*session);
    session->seek(lock, tick);
  }

  core::Config config;
  std::shared_ptr<core::Core> engine = core::Core::create(config);
  std::shared_ptr<core::Model> model = core::Model::create(engine);
  int scenes = 0;
};

}  // namespace yoreva::testing
