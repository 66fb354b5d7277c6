// The labels of icons and block cells: their texts, when they are drawn, where, and when they
// are rendered again.
#include "core/model/ItemLabel.h"

#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/ICore.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/SceneTestSupport.h"
#include "core/model/UIState.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <future>
#include <string>
#include <vector>

namespace yoreva::core {
namespace {

using fixtures::RecordingContext;

// A texture made of a picture: what the label handed the manager.
struct PictureTexture : ITexture {
  cv::Size canvas;
  cv::Mat image;
};

// Answers at once on the calling thread and keeps each picture it was given. The picture is
// recorded even while running is false, when the caller gets a null texture.
class CountingTextureManager : public ITextureManager {
 public:
  std::future<std::shared_ptr<ITexture>> CreateTexture(cv::Size canvas, cv::Mat image, cv::Point) override {
    auto texture = std::make_shared<PictureTexture>();
    texture->canvas = canvas;
    // Copying a cv::Mat shares its pixels, so a clone is needed to keep the picture if the caller
    // draws into its buffer again.
    texture->image = image.clone();
    made.push_back(texture);
    std::promise<std::shared_ptr<ITexture>> promise;
    // The future is valid in both cases; a manager that is not running shows only in the null
    // pointer inside it.
    promise.set_value(running ? texture : nullptr);
    return promise.get_future();
  }
  void Post(std::function<void()> job) override { job(); }

  bool running = true;
  std::vector<std::shared_ptr<PictureTexture>> made;
};

// The engine as the model sees it, with only a texture manager.
class TextureEngine : public ICore {
 public:
  void start() override {}
  void stop() override {}
  void setRenderer(IRenderer*) override {}
  void setShared(std::shared_ptr<ITextureManager> m) override { manager = std::move(m); }
  std::shared_ptr<ITextureManager> getShared() override { return manager; }
  void post(const std::function<void()>& task) override { task(); }
  std::uint32_t engine_thread_id() override { return 0; }
  boost::signals2::connection ConnectWithCurrent(const AudioInfoSignal::slot_type&) override { return {}; }
  std::wstring temp_dir() const override { return {}; }
  void post_next() override {}

  std::shared_ptr<ITextureManager> manager;
};

// A label reaches the texture manager through its model and the model's engine, so the constructor
// joins these three before a test makes a label. The recording context then holds what was drawn.
class ItemLabelTest : public ::testing::Test {
 protected:
  ItemLabelTest() {
    engine->setShared(textures);
    model = Model::create(engine);
  }

  // The short sound is there only to give the icon an action, without which it would get no label.
  std::shared_ptr<Icon> sound_icon(const std::wstring& name, const Rect2f& rect) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_sound(lock, fixtures::constant_sound(48000, 16));
    icon->set_name(lock, name);
    icon->set_position(lock, rect);
    return icon;
  }

  // Has neither a sound nor a name, so its label text can come from the message alone.
  std::shared_ptr<Icon> midi_icon(const MidiMessage& message) {
    auto icon = Icon::create(model);
    ItemLock lock(*icon);
    icon->set_midi_message(lock, message);
    icon->set_position(lock, {100, 100, 200, 100});
    return icon;
  }

  static std::wstring text_of(Icon& icon) {
    ItemLock lock(icon);
    return ItemLabel::icon_text(icon, lock);
  }

  // Picks out the texture draws, so that other recorded calls, such as those for a frame's
  // outline, do not change the counts.
  std::vector<RecordingContext::Call> label_draws() const {
    std::vector<RecordingContext::Call> draws;
    for (const auto& call : context.calls)
      if (call.what == "texture") draws.push_back(call);
    return draws;
  }

  std::shared_ptr<CountingTextureManager> textures = std::make_shared<CountingTextureManager>();
  std::shared_ptr<TextureEngine> engine = std::make_shared<TextureEngine>();
  std::shared_ptr<Model> model;
  RecordingContext context;
};

TEST_F(ItemLabelTest, AnItemMoreThanFourteenWindowPixelsTallGetsItsLabel) {
  struct Case {
    float height;
    bool labelled;
  } cases[] = {{14.0f, false}, {14.01f, true}, {5.0f, false}, {40.0f, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.height);
    context.calls.clear();
    // A new label for each height, so that a texture made for a taller item cannot remain and hide
    // a wrong answer.
    ItemLabel label(model);
    label.render(context, L"kick.wav", {100, 200, 300, c.height}, false);
    EXPECT_EQ(label_draws().size(), c.labelled ? 1u : 0u);
    EXPECT_EQ(label.texture() != nullptr, c.labelled);
  }
  // On a window half the canvas's height the item must be twice as tall.
  context.window = cv::Size(960, 540);
  context.calls.clear();
  ItemLabel label(model);
  label.render(context, L"kick.wav", {100, 200, 300, 28.0f}, false);
  // The height is measured in window pixels and must exceed 14. At half scale 28.0 becomes exactly
  // 14 and gets no label, while 28.1 becomes 14.05 and does.
  EXPECT_TRUE(label_draws().empty());
  label.render(context, L"kick.wav", {100, 200, 300, 28.1f}, false);
  EXPECT_EQ(label_draws().size(), 1u);
}

TEST_F(ItemLabelTest, TextsOfSoundAndMidiItems) {
  // The bracketed tag is cut only at the start of the name, along with the space after it. In the
  // next line it stands in the middle and stays.
  EXPECT_EQ(text_of(*sound_icon(L"[01] kick.wav", {})), L"kick.wav");
  EXPECT_EQ(text_of(*sound_icon(L"kick [01].wav", {})), L"kick [01].wav");
  MidiMessage note;
  note.kind = MidiMessage::NoteOn;
  note.number = 60;
  note.value = 100;
  // Channels are stored from 0 and shown from 1, so the default 0 reads Ch:1 and the 15 below
  // reads Ch:16. The icon's text leaves out the velocity of 100.
  EXPECT_EQ(text_of(*midi_icon(note)), L"Ch:1 Note:60");
  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  cc.channel = 15;
  cc.number = 7;
  EXPECT_EQ(text_of(*midi_icon(cc)), L"Ch:16 CC:7");

  // A cell shows its whole message, and its name without the tag.
  auto block = Block::create(model);
  auto cell = BlockElement::make(block);
  {
    ItemLock lock(*cell);
    cell->set_sound(lock, fixtures::constant_sound(48000, 16));
    cell->set_name(lock, L"[01] kick.wav");
    EXPECT_EQ(ItemLabel::element_text(*cell, lock), L"kick.wav");
    // With the sound gone the text has to come from the message, although the name is still set.
    // Unlike the icon's text it includes the value, here the default 0.
    cell->set_sound(lock, nullptr);
    cell->set_midi_message(lock, cc);
    EXPECT_EQ(ItemLabel::element_text(*cell, lock), L"Ch:16 CC:7 Value:0");
    cell->set_midi_message(lock, MidiMessage());
    // With neither a sound nor a message of a real kind the text is empty, even though the cell
    // still has its name.
    EXPECT_EQ(ItemLabel::element_text(*cell, lock), L"");
  }
}

TEST_F(ItemLabelTest, AnIconWithoutActionDrawsNoLabelEvenWithAnOldTexture) {
  auto icon = sound_icon(L"kick.wav", {100, 100, 200, 100});
  ItemLabel label(model);
  label.update_icon(context, icon.get(), false);
  ASSERT_EQ(label_draws().size(), 1u);
  {
    // The lock is confined to this block and is released before update_icon, which is handed the
    // icon without a lock.
    ItemLock lock(*icon);
    icon->set_sound(lock, nullptr);
  }
  context.calls.clear();
  label.update_icon(context, icon.get(), false);
  EXPECT_TRUE(label_draws().empty());
  // The texture of the first draw is still held, so it is the missing action that stops the
  // drawing and not a missing texture. The null icon that follows must be accepted and draw
  // nothing either.
  EXPECT_NE(label.texture(), nullptr);
  label.update_icon(context, nullptr, false);
  EXPECT_TRUE(label_draws().empty());
}

TEST_F(ItemLabelTest, TheLabelSitsOnTheItemsTopLeftCornerAtHalfOpacity) {
  const Rect2f rect{100, 200, 300, 100};
  ItemLabel label(model);
  label.render(context, L"kick.wav", rect, false);
  label.render(context, L"kick.wav", rect, true);
  const auto draws = label_draws();
  ASSERT_EQ(draws.size(), 2u);
  // On a 1920-pixel-wide window the label is as wide as the item (300) and 14 pixels tall.
  const Transform2f canvas = canvas_matrix();
  // Takes a point in canvas pixels to the coordinates in which the recorded matrices place their
  // quads.
  const auto ndc = [&](float x, float y) {
    return cv::Point2f(canvas.a * x + canvas.c * y + canvas.tx, canvas.b * x + canvas.d * y + canvas.ty);
  };
  const auto corner = [](const Matrix3& m, float x, float y) {
    return cv::Point2f(m(0, 0) * x + m(0, 1) * y + m(0, 2), m(1, 0) * x + m(1, 1) * y + m(1, 2));
  };
  // The drawn quad runs from -1 to 1 with y upwards, so (-1, 1) is its top left corner and (1, -1)
  // its bottom right. They must land on (100, 200) and on (100 + 300, 200 + 14).
  const cv::Point2f top_left = corner(draws[0].matrix, -1, 1);
  const cv::Point2f bottom_right = corner(draws[0].matrix, 1, -1);
  EXPECT_NEAR(top_left.x, ndc(100, 200).x, 1e-5);
  EXPECT_NEAR(top_left.y, ndc(100, 200).y, 1e-5);
  EXPECT_NEAR(bottom_right.x, ndc(400, 214).x, 1e-5);
  EXPECT_NEAR(bottom_right.y, ndc(400, 214).y, 1e-5);
  EXPECT_FLOAT_EQ(draws[0].alpha, 0.5f);
  // Mirrored: the texture runs right to left over the same place.
  EXPECT_FLOAT_EQ(draws[1].matrix(0, 0), -draws[0].matrix(0, 0));
  EXPECT_FLOAT_EQ(draws[1].matrix(1, 0), -draws[0].matrix(1, 0));
  // Mirroring turns the sign of the matrix's first column only. The centre stays where it was, so
  // the right corner of the quad now lands on the item's left edge.
  EXPECT_EQ(draws[1].matrix(0, 2), draws[0].matrix(0, 2));
  EXPECT_NEAR(corner(draws[1].matrix, 1, 1).x, top_left.x, 1e-5);
}

TEST_F(ItemLabelTest, RenderedAgainOnlyWhenTextOrWindowWidthChange) {
  const Rect2f rect{100, 200, 300, 100};
  ItemLabel label(model);
  label.render(context, L"kick.wav", rect, false);
  label.render(context, L"kick.wav", rect, false);
  ASSERT_EQ(textures->made.size(), 1u);
  EXPECT_EQ(textures->made[0]->canvas, cv::Size(300, 14));
  EXPECT_EQ(textures->made[0]->image.size(), cv::Size(300, 14));
  // Three channels without alpha: the half opacity belongs to the draw call and not to the
  // picture.
  EXPECT_EQ(textures->made[0]->image.type(), CV_8UC3);

  context.window = cv::Size(1920, 1200);  // taller only
  label.render(context, L"kick.wav", rect, false);
  EXPECT_EQ(textures->made.size(), 1u);
  context.window = cv::Size(960, 1200);  // narrower
  label.render(context, L"kick.wav", rect, false);
  ASSERT_EQ(textures->made.size(), 2u);
  // The picture is made in window pixels, so 300 canvas pixels become 300 * 960 / 1920 = 150. The
  // height does not scale and stays at 14.
  EXPECT_EQ(textures->made[1]->canvas, cv::Size(150, 14));
  label.render(context, L"snare.wav", rect, false);
  EXPECT_EQ(textures->made.size(), 3u);
  EXPECT_EQ(label.text(), L"snare.wav");
}

TEST_F(ItemLabelTest, WithoutARunningManagerNothingIsDrawn) {
  // Here the manager exists but delivers a null texture. The orphan further down has a model
  // without an engine, so there is no manager to ask; both must end without a draw.
  textures->running = false;
  ItemLabel label(model);
  label.render(context, L"kick.wav", {100, 200, 300, 100}, false);
  EXPECT_EQ(label.texture(), nullptr);
  EXPECT_TRUE(label_draws().empty());

  ItemLabel orphan(Model::create(nullptr));
  orphan.render(context, L"kick.wav", {100, 200, 300, 100}, false);
  EXPECT_EQ(orphan.texture(), nullptr);
  EXPECT_TRUE(label_draws().empty());
}

TEST_F(ItemLabelTest, TheTextIsWhiteOnBlack) {
  const cv::Mat picture = ItemLabel::draw_text(L"kick.wav", 80);
  ASSERT_EQ(picture.size(), cv::Size(80, 14));
  int white = 0;
  for (int y = 0; y < picture.rows; ++y)
    for (int x = 0; x < picture.cols; ++x) {
      const cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
      EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << x << "," << y;
      // Counts only nearly full white, so the darker greys of soft glyph edges are left out. The
      // limit of 20 is low, enough to show that text was drawn without depending on the font's
      // exact shapes.
      if (p[0] > 200) ++white;
    }
  EXPECT_GT(white, 20);
  // The glyphs begin at the left edge and leave the right part of a wide label black.
  EXPECT_EQ(cv::countNonZero(ItemLabel::draw_text(L"k", 80).colRange(40, 80).reshape(1)), 0);
  // countNonZero accepts a single channel only, hence the reshape, which turns the three colours
  // into three times as many columns.
  EXPECT_EQ(cv::countNonZero(ItemLabel::draw_text(L"", 80).reshape(1)), 0);
  // A label with no width yields an empty picture instead of an error.
  EXPECT_TRUE(ItemLabel::draw_text(L"kick.wav", 0).empty());
}

TEST_F(ItemLabelTest, TheCreatorsFrameOfAnIconAndOfACellCarryTheirLabels) {
  auto icon = sound_icon(L"[01] kick.wav", {100, 100, 200, 100});
  {
    ItemLock lock(*icon);
    icon->render_highlight(lock, context, false, false, false, false);
  }
  EXPECT_EQ(label_draws().size(), 1u);
  ASSERT_EQ(textures->made.size(), 1u);

  auto block = Block::create(model);
  {
    ItemLock lock(*block);
    block->set_position(lock, {400, 400, 300, 200});
    // Fills the block with two cells. At 300 x 200 for the whole block, each is well above the 14
    // pixels a label needs.
    block->set_element_count(lock, 2);
    for (const auto& cell : block->elements) {
      // The cells are locked one at a time while the block's own lock is held, so the order is
      // block first and then cell.
      ItemLock cell_lock(*cell);
      cell->set_sound(cell_lock, fixtures::constant_sound(48000, 16));
      cell->set_name(cell_lock, L"snare.wav");
    }
  }
  // Removes the icon's label from the record, so that the two draws counted below are those of the
  // cells.
  context.calls.clear();
  {
    ItemLock lock(*block);
    block->draw_overlay(lock, context, UIState(), false);
  }
  EXPECT_EQ(label_draws().size(), 2u);
}

}  // namespace
}  // namespace yoreva::core
