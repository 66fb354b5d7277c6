/*
 * Checks which setters of a VisualEffect raise signals, which mark the Model as modified, and what
 * they store. Each test makes a model and an effect bound to it, then holds the effect's recursive
 * mutex while it calls the setters. Where an Observed is attached, it must be connected before the
 * first setter, because its lists and counter are read later as running totals.
 */
#include "core/model/VisualEffect.h"

#include <gtest/gtest.h>

#include "core/model/Model.h"
#include "core/model/Shader.h"

namespace yoreva::core {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Counts the effect's signals and the model's change notifications.
struct Observed {
  // The slots capture this, so an Observed must stay at its address and outlive the last signal
  // raised.
  explicit Observed(VisualEffect& effect, Model& model) {
    effect.on_signal.connect([this](bool value) { on.push_back(value); });
    effect.params_signal.connect([this](const Bytes& values) { params.push_back(values); });
    effect.shader_signal.connect([this](const std::shared_ptr<Shader>& shader) { shaders.push_back(shader); });
    model.changed.connect([this] { ++changes; });
  }
  std::vector<bool> on;
  std::vector<Bytes> params;
  std::vector<std::shared_ptr<Shader>> shaders;
  int changes = 0;
};

// The declared default 9 is deliberately not zero, so that filling with zeros can be told from
// filling with defaults.
std::shared_ptr<Shader> declaring(const std::shared_ptr<Model>& model, std::size_t count) {
  auto shader = Shader::make(model);
  shader->params.resize(count, Shader::Param{L"p", 9});
  return shader;
}

TEST(VisualEffect, OnAndParamsSignalAndMarkTheSongModifiedOnlyWhenTheyShould) {
  auto model = Model::create(nullptr);
  auto effect = VisualEffect::make(model);
  Observed seen(*effect, *model);
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  EXPECT_TRUE(effect->on);

  effect->set_on(true);  // the current value still signals and marks the song
  EXPECT_EQ(seen.on, std::vector<bool>{true});
  EXPECT_EQ(seen.changes, 1);
  EXPECT_TRUE(model->modified);

  model->modified = false;
  effect->set_params({});  // equal: nothing
  EXPECT_TRUE(seen.params.empty());
  EXPECT_FALSE(model->modified);
  effect->set_params({4, 5});
  EXPECT_EQ(seen.params, std::vector<Bytes>{Bytes({4, 5})});
  // The counter adds up: one change from set_on and one from this call. The equal set_params
  // before it added none.
  EXPECT_EQ(seen.changes, 2);
  effect->set_params({4, 5});
  EXPECT_EQ(seen.params.size(), 1u);
}

TEST(VisualEffect, InstalledShadersGrowTheParametersWithZerosAndNeverShrinkThem) {
  auto model = Model::create(nullptr);
  auto effect = VisualEffect::make(model);
  Observed seen(*effect, *model);
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  // Assigned directly, past set_params, so it adds nothing to the change count checked below.
  effect->params = {7};
  auto three = declaring(model, 3);
  effect->set_shader(three);
  EXPECT_EQ(effect->params, Bytes({7, 0, 0}));  // not the declared defaults
  effect->set_shader(three);                    // the same shader: nothing
  effect->params = {1, 2, 3, 4};
  effect->set_shader(declaring(model, 2));
  EXPECT_EQ(effect->params, Bytes({1, 2, 3, 4}));
  effect->set_shader(nullptr);
  // Installing three, the two-parameter shader and null each signalled; repeating three did not.
  ASSERT_EQ(seen.shaders.size(), 3u);
  EXPECT_EQ(seen.shaders[0], three);
  EXPECT_EQ(seen.shaders[2], nullptr);
  EXPECT_EQ(seen.changes, 0);
  // Without a shader there is nothing to paint.
  effect->paint(Shader::Data());
}

TEST(VisualEffect, TheResourceStaysOnceTheModelIsGone) {
  auto model = Model::create(nullptr);
  auto effect = VisualEffect::make(model);
  auto first = ShaderResource::make({});
  std::lock_guard<std::recursive_mutex> lock(effect->mutex);
  effect->set_shader_resource(first);
  EXPECT_EQ(effect->shader_resource, first);
  // Drops the test's own pointer to the model, so both setters below run without one.
  model.reset();
  effect->set_shader_resource(ShaderResource::make({}));
  EXPECT_EQ(effect->shader_resource, first);
  effect->set_on(false);  // no model to mark: still stored
  EXPECT_FALSE(effect->on);
}

}  // namespace
}  // namespace yoreva::core
