// Effects added to a scene from effect files, their shaders compiled by the engine's own thread
// on an OpenGL context of the test display, then removed and put back.
#include "app/creator/VisualEffectCommands.h"
#include "common/util/Utf.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceAbsolute.h"
#include "core/io/ResourceLocator.h"
#include "core/io/ResourceZip.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "core/model/Shader.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"
#include "support/GLTestRenderer.h"
#include "support/WxTestApp.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tests/app/creator/EffectFixtures.h"
#include "tests/core/effect/EffectPrograms.h"

#include <gtest/gtest.h>

#include <boost/thread/locks.hpp>

namespace yoreva::app {
namespace {

using EffectList = core::Scene::EffectList;
using Bytes = std::vector<std::uint8_t>;

// The tint effect, declaring two parameters with the defaults 10 and 200.
using yoreva::testing::PairConf;

// Each test gets an engine of its own with one model and one scene. The members are destroyed in
// reverse order, so config_ and renderer_, declared ahead of engine_, outlive the fixture's hold
// on the engine; keep that order when adding members.
class EffectCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine_ = core::Core::create(config_);
    // The engine gets only the address of the fixture's renderer, and gets it before start().
    engine_->setRenderer(&renderer_);
    engine_->start();
    model_ = core::Model::create(engine_);
    scene_ = core::Model::add_new_scene(model_, nullptr, L"one");
  }
  // The scene and then the model are let go while the engine still runs, and only then is it
  // stopped. A test's own commands and effects are locals, so they are gone before this runs.
  void TearDown() override {
    scene_.reset();
    model_.reset();
    engine_->stop();
  }

  // An effect file ".yvfx" holding the record.
  core::ResourceEntry EffectFile(const std::string& name, const core::model::YorevaSoundSet::Shader& record) {
    const std::wstring path = core::wide_path(dir_ / name);
    auto zip = std::make_shared<core::ResourceZip>(
        nullptr, core::ResourceEntry(core::ResourceAbsolute::instance(), path), core::ProgressFunction());
    // A failed save or write is reported without ending the helper, since a fatal assertion cannot
    // be used in a function that returns a value. The entry comes back either way.
    EXPECT_EQ(core::model::yss::save_shader(zip, record), 0);
    EXPECT_TRUE(zip->write_out({}));
    // The entry handed out is resolved afresh from the path as a user's file, not the one the zip
    // was written through.
    return core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  }

  // Copies the list under the scene's shared lock, so callers compare it with no lock held.
  EffectList Chain() {
    boost::shared_lock<core::Scene::Mutex> lock(scene_->mutex);
    return scene_->visual_effects;
  }

  // Returns a copy taken under the effect's own mutex, which therefore must not be requested while
  // the shader's lock is held: the effect's lock comes first.
  static Bytes Params(const std::shared_ptr<core::VisualEffect>& effect) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    return effect->params;
  }

  yoreva::testing::LogCapture quiet_;
  yoreva::testing::TempDir dir_;
  core::Config config_;
  yoreva::testing::GLTestRenderer renderer_{64, 48};
  std::shared_ptr<core::Core> engine_;
  std::shared_ptr<core::Model> model_;
  std::shared_ptr<core::Scene> scene_;
};

TEST_F(EffectCommandsTest, AnAddedEffectIsCompiledStartsAtItsDefaultsAndGoesBeforeTheEffectItIsDroppedOn) {
  const auto pair = EffectFile("pair.yvfx", {L"Pair", PairConf(), yoreva::testing::kTintVertex, L"",
                                             yoreva::testing::kTintFragment});
  const auto first = CreateVisualEffectAddCommand(scene_, pair, nullptr);
  ASSERT_TRUE(first);
  {
    // This lock is confined to the block so that it is released before Params() below takes the
    // effect's mutex.
    core::Shader::Lock lock(first->effect->shader->mutex);
    EXPECT_EQ(first->effect->shader->status.conf.status, 3) << first->effect->shader->status.conf.log;
    // Either of two link states passes, while the effect's declaration must be at exactly 3.
    EXPECT_EQ(first->effect->shader->status.link.status == 2 || first->effect->shader->status.link.status == 3, true);
  }
  EXPECT_EQ(Params(first->effect), (Bytes{10, 200}));
  EXPECT_TRUE(Chain().empty()) << "nothing enters the chain before the command runs";
  ASSERT_TRUE(first->Execute());
  EXPECT_EQ(Chain(), EffectList{first->effect});

  // Dropped on the first effect, the next one goes in front of it.
  const auto second = CreateVisualEffectAddCommand(scene_, pair, first->effect);
  // The third argument names the effect dropped on: with the chain {first}, running the command
  // gives {second, first}. The null passed for the first effect names no neighbour.
  ASSERT_TRUE(second);
  ASSERT_TRUE(second->Execute());
  EXPECT_EQ(Chain(), (EffectList{second->effect, first->effect}));
  EXPECT_EQ(second->GetRedoSelection().value, SelectionChange::Value(second->effect));
  // The two directions differ: redo selects the added effect, while undo leaves the selection
  // alone.
  EXPECT_EQ(second->GetUndoSelection().mode, SelectionChange::kLeave);
  second->Undo();
  EXPECT_EQ(Chain(), EffectList{first->effect});
  // Needed by the removal below, which takes second->effect out of the chain again and leaves the
  // first.
  second->Redo();

  // Removed and put back: the same object, at its place, selected.
  const auto remove = CreateVisualEffectRemoveCommand(scene_, second->effect);
  ASSERT_TRUE(remove->Execute());
  EXPECT_EQ(Chain(), EffectList{first->effect});
  remove->Undo();
  EXPECT_EQ(Chain(), (EffectList{second->effect, first->effect}));
  EXPECT_EQ(remove->GetUndoSelection().value, SelectionChange::Value(second->effect));
  // The parameter bytes survive the removal and the return, because the command puts back the same
  // effect object.
  EXPECT_EQ(Params(second->effect), (Bytes{10, 200}));
}

TEST_F(EffectCommandsTest, AFileThatDoesNotOpenAddsNothingAndAShaderThatDoesNotCompileIsStillAdded) {
  // Nothing ever writes none.yvfx, so the path resolves to a file that cannot be opened and the
  // factory returns null instead of a command.
  EXPECT_EQ(CreateVisualEffectAddCommand(
                scene_, core::ResourceLocator::instance().resolve(core::wide_path(dir_ / "none.yvfx"), nullptr,
                                                                  core::PathOrigin::User),
                nullptr),
            nullptr);
  const auto broken = EffectFile("broken.yvfx", {L"Broken", PairConf(), L"#version 330 core\nvoid main() { nonsense; }\n",
                                                 L"", yoreva::testing::kTintFragment});
  const auto add = CreateVisualEffectAddCommand(scene_, broken, nullptr);
  ASSERT_TRUE(add);
  {
    core::Shader::Lock lock(add->effect->shader->mutex);
    // The vertex source uses an undeclared name, and its stage reports 1. The command exists all
    // the same, and running it below puts the effect in the chain.
    EXPECT_EQ(add->effect->shader->status.vertex.status, 1);
  }
  ASSERT_TRUE(add->Execute());
  EXPECT_EQ(Chain(), EffectList{add->effect});
}

}  // namespace
}  // namespace yoreva::app
