#pragma once
// A running engine that draws on an OpenGL context of the test display, with a song of one scene;
// effect files written into a temporary folder; and an effect painted once over a camera picture
// on the engine's thread, the frame read back.
#include "common/util/Utf.h"
#include "core/engine/Barrier.h"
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
#include "support/GLTestContext.h"
#include "support/GLTestRenderer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "tests/core/effect/EffectPrograms.h"

#include <gtest/gtest.h>

#include <boost/thread/locks.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::testing {

// The tint effect, declaring two parameters with the defaults 10 and 200.
inline std::wstring PairConf() {
  std::wstring conf = kTintConf;
  const std::wstring config = L"$__shader_config__ = { name: 'Tint', params: [{ name: 'Amount', default_value: 128 }] }";
  conf.replace(conf.find(config), config.size(),
               L"$__shader_config__ = { name: 'Pair', params: [{ name: 'A', default_value: 10 }, "
               L"{ name: 'B', default_value: 200 }] }");
  return conf;
}

inline core::model::YorevaSoundSet::Shader PairRecord() {
  return {L"Pair", PairConf(), kTintVertex, L"", kTintFragment};
}

class EffectEngine {
 public:
  EffectEngine() {
    engine = core::Core::create(config);
    engine->setRenderer(&renderer);
    engine->start();
    model = core::Model::create(engine);
    scene = core::Model::add_new_scene(model, nullptr, L"one");
  }
  ~EffectEngine() {
    scene.reset();
    model.reset();
    engine->stop();
  }
  EffectEngine(const EffectEngine&) = delete;
  EffectEngine& operator=(const EffectEngine&) = delete;

  // An effect file ".yvfx" holding the record, in the temporary folder; its absolute path.
  std::wstring EffectPath(const std::string& name, const core::model::YorevaSoundSet::Shader& record) {
    const std::wstring path = core::wide_path(dir / name);
    auto zip = std::make_shared<core::ResourceZip>(
        nullptr, core::ResourceEntry(core::ResourceAbsolute::instance(), path), core::ProgressFunction());
    EXPECT_EQ(core::model::yss::save_shader(zip, record), 0);
    EXPECT_TRUE(zip->write_out({}));
    return path;
  }
  core::ResourceEntry EffectFile(const std::string& name, const core::model::YorevaSoundSet::Shader& record) {
    return core::ResourceLocator::instance().resolve(EffectPath(name, record), nullptr, core::PathOrigin::User);
  }

  core::Scene::EffectList Chain() {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return scene->visual_effects;
  }

  static std::vector<std::uint8_t> Params(const std::shared_ptr<core::VisualEffect>& effect) {
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    return effect->params;
  }

  // The camera picture of Paint (blue, green, red): the left half white, the right half a ramp
  // from black at the top to (255, 127, 127) red, green, blue at the bottom.
  static cv::Mat3b Picture() {
    cv::Mat3b picture(48, 64);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const auto ramp = static_cast<std::uint8_t>(255 * y / 47);
        picture(y, x) = x < 32 ? cv::Vec3b(255, 255, 255) : cv::Vec3b(ramp / 2, ramp / 2, ramp);
      }
    return picture;
  }
  // The camera picture as Paint's frame would hold it unchanged (red, green, blue, alpha; bottom
  // row first).
  static cv::Mat4b Camera() {
    const cv::Mat3b picture = Picture();
    cv::Mat4b frame(48, 64);
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) {
        const cv::Vec3b p = picture(47 - y, x);
        frame(y, x) = cv::Vec4b(p[2], p[1], p[0], 255);
      }
    return frame;
  }

  // The effect painted over the camera picture on a black frame (red, green, blue, alpha; bottom
  // row first). An effect without a compiled shader leaves the frame black.
  cv::Mat4b Paint(const std::shared_ptr<core::VisualEffect>& effect) {
    const cv::Mat3b picture = Picture();
    cv::Mat4b frame(48, 64);
    Barrier done(1);
    engine->post([&] {
      core::Shader::Data data;
      glGenTextures(1, &data.textures[0].id);
      core::GLTexture::create_from_mat(data.textures[0], picture, {});
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT);
      {
        std::lock_guard<std::recursive_mutex> lock(effect->mutex);
        if (effect->on) effect->paint(data);
      }
      glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, frame.data);
      glDeleteTextures(1, &data.textures[0].id);
      done.CountDown();
    });
    done.Wait();
    return frame;
  }

  LogCapture quiet;
  TempDir dir;
  core::Config config;
  GLTestRenderer renderer{64, 48};
  std::shared_ptr<core::Core> engine;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::testing
