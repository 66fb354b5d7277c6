#pragma once
// A song to edit on the stage: an engine (not started), a model with one scene, and pictures,
// sounds and items made on the spot in a folder of their own.
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/io/ResourceLocator.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"
#include "tests/core/media/PngFixtures.h"
#include "tests/core/model/SceneTestSupport.h"
#include "tests/support/TempDir.h"

#include <boost/thread/locks.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::app::testing {

class StageSong {
 public:
  explicit StageSong(const std::shared_ptr<core::Core>& engine = nullptr)
      : core(engine ? engine : core::Core::create(config)),
        model(core::Model::create(core)),
        scene(core::Model::add_new_scene(model, nullptr, L"one")) {}

  // A picture of width x height pixels in `colour` (RGBA); with `opaque_columns` set, only the
  // columns left of it are opaque and the rest is fully transparent.
  std::wstring Png(const std::string& name, int width, int height, cv::Vec4b colour = {255, 0, 0, 255},
                   int opaque_columns = -1) const {
    const auto file = dir / name;
    yoreva::testing::write_file(file, yoreva::testing::encode_png(yoreva::testing::rgba_picture(
                                          width, height, [&](int x, int) {
                                            if (opaque_columns >= 0 && x >= opaque_columns) return cv::Vec4b(0, 0, 0, 0);
                                            return colour;
                                          })));
    return file.wstring();
  }

  std::wstring Wav(const std::string& name) const {
    const auto file = dir / name;
    yoreva::testing::write_file(file, core::fixtures::wav_file(44100, 4410));
    return file.wstring();
  }

  static core::ResourceEntry Entry(const std::wstring& path) {
    return core::ResourceLocator::instance().resolve(path, nullptr, core::PathOrigin::User);
  }

  // A new icon of the scene showing `picture`, at `rect`.
  std::shared_ptr<core::Icon> AddIcon(const core::Rect2f& rect, const std::wstring& picture) {
    auto image = core::ImageResource::make(Entry(picture));
    std::vector<std::uint8_t> work;
    EXPECT_TRUE(image->load(work, core->getShared()));
    auto icon = core::Icon::create(model);
    {
      core::ItemLock lock(*icon);
      icon->set_image(lock, image);
      icon->set_position(lock, rect);
    }
    scene->add_icon(icon);
    return icon;
  }

  // A new block of the scene at `rect` with `cells` cells, stacked top to bottom when vertical.
  std::shared_ptr<core::Block> AddBlock(const core::Rect2f& rect, std::size_t cells, bool vertical = true) {
    auto block = core::Block::create(model);
    {
      core::ItemLock lock(*block);
      block->vertical = vertical;
      block->set_position(lock, rect);
      block->set_element_count(lock, cells);
    }
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->add_block(block);
    return block;
  }

  core::Scene::IconList Icons() const {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return scene->icons();
  }
  core::Scene::BlockList Blocks() const {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    return scene->blocks();
  }

  template <class Item>
  static core::Rect2f RectOf(const std::shared_ptr<Item>& item) {
    core::ItemLock lock(*item);
    return item->position(lock);
  }
  static core::Rect2f CellRect(const std::shared_ptr<core::BlockElement>& element) {
    core::ItemLock lock(*element);
    return element->rect(lock);
  }
  static core::Block::ElementList Cells(const std::shared_ptr<core::Block>& block) {
    core::ItemLock lock(*block);
    return block->elements;
  }

  yoreva::testing::TempDir dir;
  core::Config config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
};

}  // namespace yoreva::app::testing
