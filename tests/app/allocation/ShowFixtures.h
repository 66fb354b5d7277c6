#pragma once
// The show that the audio thread's program tests play: scenes of one bar with a looping sound,
// icons and a block of cells that the performer hits, on a timeline whose cues change the scene
// at every loop end.
#include "core/engine/Session.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Timeline.h"

#include "core/model/SceneTestSupport.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app::testing {

constexpr std::uint32_t kShowRate = 48000;
constexpr std::uint32_t kShowFrames = 256;            // a buffer
constexpr std::uint32_t kShowBuffersPerFrame = 12;    // a frame of the stage every 64 ms of sound

inline std::shared_ptr<core::SoundResource> Tone(std::uint32_t channels, std::uint32_t frames, float step) {
  auto s = core::make_sound_resource(core::ResourceEntry(nullptr, L"files/tone.wav"));
  s->audio = core::AudioData::allocate(kShowRate, channels, frames);
  for (std::uint32_t i = 0; i < channels * frames; ++i) s->audio.samples[i] = 0.2f * std::sin(step * i);
  return s;
}

// A scene of one 4/4 bar at 120 bpm with its looping sound, four icons over the top left of the
// stage (the odd ones mono: a new hit fades the one before out), and a block of two cells whose
// sounds outlast the bar.
inline std::shared_ptr<core::Scene> ShowScene(const std::shared_ptr<core::Model>& model, const std::wstring& name) {
  const std::shared_ptr<core::Scene> scene = core::Model::add_new_scene(model, nullptr, name);
  {
    core::ItemLock lock(*scene->loop);
    scene->loop->set_loop_data(lock, core::Loop::LoopData{4, 1, 120.0f});
    scene->loop->set_sound(lock, Tone(2, 2 * kShowRate, 0.05f), {0, -1});
  }
  const auto hit = Tone(1, kShowRate, 0.03f);  // longer than a hit apart: a mono icon fades its last one
  for (int i = 0; i < 4; ++i) {
    auto icon = core::Icon::create(model);
    core::ItemLock lock(*icon);
    // A picture: an icon without one never leaves its first state, and is never hit.
    icon->set_image(lock, core::fixtures::picture(16, 16));
    icon->set_position(lock, {40.0f * i, 0, 36, 36});
    icon->set_sound(lock, hit, {0, -1});
    if (i % 2) icon->set_phonic_mode(lock, core::Mono);
    scene->add_icon(icon);
  }
  auto block = core::Block::create(model);
  {
    core::ItemLock lock(*block);
    block->set_position(lock, {0, 60, 200, 60});
    block->set_element_count(lock, 2);
    for (const auto& cell : block->elements) {
      core::ItemLock cell_lock(*cell);
      cell->set_sound(cell_lock, Tone(1, 3 * kShowRate, 0.02f), {0, -1});
    }
  }
  boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
  scene->add_block(block);
  return scene;
}

// The timeline of `model`: `count` cues, each playing the next of `scenes` once, so that the scene
// changes at every loop end.
inline void CueInTurn(const std::shared_ptr<core::Model>& model, const std::vector<std::shared_ptr<core::Scene>>& scenes,
                      int count) {
  core::Timeline::CueList cues;
  for (int i = 0; i < count; ++i) {
    auto cue = core::Timeline::Q::create(model->timeline, scenes[static_cast<std::size_t>(i) % scenes.size()]);
    cue->set_repeat(1);
    cues.push_back(cue);
  }
  core::ItemLock lock(*model->timeline);
  model->timeline->set_cues(lock, cues);
}

// The performer over the stage's top left, every third frame, as the engine thread measures it:
// the playing scene's icons and blocks take the frame's motion at `now` (nanoseconds). As in the
// image layer, the scene's lock is held only while its lists are copied.
inline void MoveOverItems(core::Scene& scene, core::fixtures::Motion& motion, std::uint32_t frame, std::int64_t now) {
  motion.clear();
  if (frame % 3 == 0) motion.paint(cv::Rect(0, 0, 64, 40), 200);
  core::Scene::IconList icons;
  core::Scene::BlockList blocks;
  {
    boost::shared_lock<core::Scene::Mutex> scene_lock(scene.mutex);
    icons = scene.icons();
    blocks = scene.blocks();
  }
  for (const auto& icon : icons) icon->frame_update(now, motion.diff);
  for (const auto& block : blocks) block->detect_hits(motion.diff, now);
}

// An icon off the stage with two seconds of sound, ready to be previewed in the item details.
inline std::shared_ptr<core::Icon> PreviewedIcon(const std::shared_ptr<core::Model>& model) {
  auto icon = core::Icon::create(model);
  core::ItemLock lock(*icon);
  icon->set_position(lock, {1500, 800, 100, 100});
  icon->set_sound(lock, Tone(1, 2 * kShowRate, 0.04f), {0, -1});
  icon->prepare_audio(lock, kShowRate);
  return icon;
}

inline void Play(core::Session& session) {
  core::Session::Lock lock(session);
  session.command_play(lock);
}

// The name of the scene the session plays; empty for none.
inline std::wstring PlayingScene(core::Session& session) {
  core::Session::Lock lock(session);
  const std::shared_ptr<core::Scene> scene = session.position(lock).scene;
  return scene ? scene->name() : std::wstring();
}

}  // namespace yoreva::app::testing
