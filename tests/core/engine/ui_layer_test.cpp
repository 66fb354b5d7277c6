#include "core/engine/UILayer.h"

#include "core/engine/Barrier.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SceneSession.h"
#include "SessionFakes.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/thread/lock_types.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

// A scene of `icons` icons and one block per entry of `elements` with that many elements,
// played by a scene session whose UI layer is under test. Items are named "i0", "i1", ... and
// "b0e0", "b0e1", "b1e0", ...
class UILayerTest : public ::testing::Test {
 protected:
  void TearDown() override { core->stop(); }

  void build(int icons, const std::vector<int>& elements) {
    scene = Scene::create(model, "scene", L"scene");
    items.clear();
    for (int i = 0; i < icons; ++i) {
      auto icon = Icon::create(model);
      scene->add_icon(icon);
      items["i" + std::to_string(i)] = icon;
    }
    Scene::BlockList blocks;
    for (std::size_t b = 0; b < elements.size(); ++b) {
      auto block = Block::create(model);
      ItemLock lock(*block);
      block->set_element_count(lock, static_cast<std::size_t>(elements[b]));
      for (std::size_t e = 0; e < block->elements.size(); ++e) {
        items["b" + std::to_string(b) + "e" + std::to_string(e)] = block->elements[e];
      }
      blocks.push_back(block);
    }
    {
      boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
      for (const auto& block : blocks) scene->add_block(block);
    }
    session = SceneSession::create(core, scene);
    ui = session->ui_layer();
  }

  ItemSelection selection_of(const std::string& name) {
    ItemSelection s;
    if (!name.empty()) {
      if (auto icon = std::dynamic_pointer_cast<Icon>(items.at(name))) s.AddIcon(icon);
      if (auto element = std::dynamic_pointer_cast<BlockElement>(items.at(name))) s.AddElement(element);
    }
    return s;
  }
  std::string selected() {
    const ItemSelection s = ui->selection();
    if (s.items.empty()) return "";
    for (const auto& [name, item] : items) {
      if (item == s.items.back()) return name;
    }
    return "?";
  }
  // Runs everything posted to the engine so far.
  void drain() {
    Barrier done(1);
    core->post([&] { done.CountDown(); });
    done.Wait();
  }

  Config config;
  // The renderer of the tests that start the engine: it outlives the engine, so that a test that
  // ends early leaves it drawing into nothing that has gone.
  testing::FrameCounter renderer;
  std::shared_ptr<Core> core = Core::create(config);
  std::shared_ptr<Model> model = Model::create(core);
  std::shared_ptr<Scene> scene;
  std::shared_ptr<SceneSession> session;
  std::shared_ptr<UILayer> ui;
  std::map<std::string, std::shared_ptr<IItem>> items;
};

struct NavigationCase {
  int icons;
  std::vector<int> elements;
  std::string from;
  bool forward;
  std::string to;  // the same as `from` when the selection stays
};

TEST_F(UILayerTest, TabAndShiftTabWalkTheStageOrder) {
  const std::vector<NavigationCase> cases = {
      // icons in list order, then every element of every block, then round again
      {3, {2, 1}, "i0", true, "i1"},
      {3, {2, 1}, "i2", true, "b0e0"},
      {3, {2, 1}, "b0e0", true, "b0e1"},
      {3, {2, 1}, "b0e1", true, "b1e0"},
      {3, {2, 1}, "b1e0", true, "i0"},
      {3, {2, 1}, "i1", false, "i0"},
      {3, {2, 1}, "i0", false, "b1e0"},
      {3, {2, 1}, "b1e0", false, "b0e1"},
      {3, {2, 1}, "b0e1", false, "b0e0"},
      {3, {2, 1}, "b0e0", false, "i2"},
      // icons alone
      {2, {}, "i1", true, "i0"},
      {1, {}, "i0", true, "i0"},
      {1, {}, "i0", false, "i0"},
      // blocks alone
      {0, {2, 1}, "b1e0", true, "b0e0"},
      {0, {2, 1}, "b0e0", false, "b1e0"},
      {0, {2}, "b0e1", true, "b0e0"},
      {0, {2}, "b0e0", false, "b0e1"},
      // a block without elements where the walk would enter it: the selection stays
      {2, {0}, "i1", true, "i1"},
      {1, {0}, "i0", false, "i0"},
      {1, {1, 0}, "b0e0", true, "b0e0"},
      // nothing selected: nothing happens
      {2, {1}, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.icons) + " icons, " + std::to_string(c.elements.size()) + " blocks, from " +
                 c.from + (c.forward ? " Tab" : " Shift+Tab"));
    build(c.icons, c.elements);
    ui->set_selection(selection_of(c.from));
    ui->navigate_selection_by_key(c.forward);
    EXPECT_EQ(selected(), c.to);
  }
}

TEST_F(UILayerTest, NavigationSelectsTheNextItemAlone) {
  build(2, {2});
  ItemSelection both = selection_of("i1");
  both.AddIcon(std::dynamic_pointer_cast<Icon>(items.at("i0")));
  ui->set_selection(both);
  ui->navigate_selection_by_key(true);  // from the last selected, i0
  const ItemSelection s = ui->selection();
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(s.items[0], items.at("i1"));
  EXPECT_EQ(s.icons.size(), 1u);
}

TEST_F(UILayerTest, NavigationDoesNothingForItemsThatLeftTheScene) {
  build(2, {2, 1});
  const auto gone = Icon::create(model);
  ItemSelection outside;
  outside.AddIcon(gone);
  ui->set_selection(outside);
  ui->navigate_selection_by_key(true);
  EXPECT_EQ(ui->selection(), outside);

  // An element whose block is no longer listed.
  ui->set_selection(selection_of("b1e0"));
  {
    boost::unique_lock<core::Scene::Mutex> lock(scene->mutex);
    scene->remove_block(std::dynamic_pointer_cast<BlockElement>(items.at("b1e0"))->block().lock());
  }
  ui->navigate_selection_by_key(true);
  EXPECT_EQ(selected(), "b1e0");

  // A block itself is not a stop of the walk.
  ItemSelection block;
  block.AddBlock(std::dynamic_pointer_cast<BlockElement>(items.at("b0e0"))->block().lock());
  ui->set_selection(block);
  ui->navigate_selection_by_key(false);
  EXPECT_EQ(ui->selection(), block);
}

TEST_F(UILayerTest, TheLastSelectedItemsSignalClearsTheSelectionLaterOnTheEngineThread) {
  build(2, {});
  std::vector<std::pair<std::size_t, std::uint32_t>> emitted;  // (items, thread)
  ui->connect_selection(
      [&](const ItemSelection& s) { emitted.emplace_back(s.items.size(), Core::current_thread_id()); });
  ui->set_selection(selection_of("i0"));
  {
    // The signal comes with the item's lock held; the layer must not wait for anything here.
    ItemLock lock(*items.at("i0"));
    std::dynamic_pointer_cast<IItem>(items.at("i0"))->notify(lock);
  }
  EXPECT_EQ(selected(), "i0");
  core->start();
  drain();
  EXPECT_EQ(selected(), "");
  ASSERT_EQ(emitted.size(), 2u);
  EXPECT_EQ(emitted[1].first, 0u);
  EXPECT_EQ(emitted[1].second, core->engine_thread_id());
}

TEST_F(UILayerTest, AClearingPostedBeforeANewSelectionLeavesTheNewOne) {
  build(2, {});
  ui->set_selection(selection_of("i0"));
  {
    ItemLock lock(*items.at("i0"));
    std::dynamic_pointer_cast<IItem>(items.at("i0"))->notify(lock);
  }
  ui->set_selection(selection_of("i1"));
  core->start();
  drain();
  EXPECT_EQ(selected(), "i1");
}

TEST_F(UILayerTest, StateChangesThatMustBeSeenWakeTheEngine) {
  build(1, {1});
  core->setRenderer(&renderer);
  core->start();
  ASSERT_TRUE(renderer.frame_after(0, std::chrono::seconds(10)));  // the start's own frame

  int seen = renderer.frames();
  ui->set_dragging(true);
  ui->set_stage_focused(true);
  // Neither asks for a frame; the next frame drawn for another reason shows them.
  EXPECT_FALSE(renderer.frame_after(seen, std::chrono::milliseconds(100)));
  const UIState quiet = ui->selection_snapshot();
  EXPECT_TRUE(quiet.dragging);
  EXPECT_TRUE(quiet.stage_focused);

  ui->set_focus(UIState::all{});
  ASSERT_TRUE(renderer.frame_after(seen, std::chrono::seconds(10)));
  EXPECT_TRUE(std::holds_alternative<UIState::all>(ui->selection_snapshot().focus));

  seen = renderer.frames();
  const auto element = std::dynamic_pointer_cast<BlockElement>(items.at("b0e0"));
  ui->set_insert_target(element->block().lock(), element);
  ASSERT_TRUE(renderer.frame_after(seen, std::chrono::seconds(10)));
  EXPECT_EQ(ui->selection_snapshot().insert_element, element);

  seen = renderer.frames();
  ui->set_selection(selection_of("i0"));
  ASSERT_TRUE(renderer.frame_after(seen, std::chrono::seconds(10)));
  core->setRenderer(nullptr);
}

TEST_F(UILayerTest, ANewLayerHasTheDefaultState) {
  build(0, {});
  const UIState s = ui->selection_snapshot();
  EXPECT_FALSE(s.dragging);
  EXPECT_FALSE(s.stage_focused);
  EXPECT_FALSE(s.selection.HasItems());
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.focus));
  EXPECT_EQ(s.insert_block, nullptr);
  EXPECT_EQ(s.insert_element, nullptr);
}

}  // namespace
}  // namespace yoreva::core
