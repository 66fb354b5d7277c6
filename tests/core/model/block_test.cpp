/*
 * Exercises a block as a whole: laying out its row of cells, taking a picture and its mask,
 * loading and saving records, cloning, assigning and converting from an icon. Changes go through
 * setters that take the block's ItemLock, while cells have locks of their own, taken after the
 * block's when both are needed. Loading runs in stages: Block::load builds the block and queues
 * its files, deliver answers the requests, and only then are pictures and sounds present. Many
 * tests clear or read the model's modified flag, because which calls mark the song as changed is
 * part of the behaviour under test.
 */
#include "core/model/Block.h"

#include <gtest/gtest.h>

#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/audio/AudioSampler.h"
#include "core/media/SoundResource.h"
#include "core/model/BlockElement.h"
#include "core/model/BlockLayout.h"
#include "core/model/Icon.h"
#include "core/model/ImageResource.h"
#include "core/model/Model.h"
#include "tests/core/model/SceneTestSupport.h"

namespace yoreva::core {
namespace {

using fixtures::model_with_rate;
using fixtures::picture;

// The division is written straight to the field, which does not move any cells by itself, so it
// has to be set before the calls that lay them out. Clearing modified at the end hides the setup
// from the test that follows.
std::shared_ptr<Block> make_block(const std::shared_ptr<Model>& model, const Rect2f& rect, std::size_t cells,
                                  bool vertical = true) {
  auto block = Block::create(model);
  ItemLock lock(*block);
  block->vertical = vertical;
  block->set_position(lock, rect);
  block->set_element_count(lock, cells);
  model->modified = false;
  return block;
}

TEST(Block, NewBlockStartsEmpty) {
  // Rate 0 means no output format is known yet; the tests of layout and pictures do not need one.
  auto model = model_with_rate(0);
  auto block = Block::create(model);
  ItemLock lock(*block);
  EXPECT_EQ(block->id().size(), 32u);
  EXPECT_NE(Block::create(model)->id(), block->id());
  EXPECT_TRUE(block->vertical);
  EXPECT_TRUE(block->elements.empty());
  EXPECT_EQ(block->animation_size(lock), cv::Size2f(0, 0));
  EXPECT_EQ(block->animation_scale(lock), cv::Size2f(0, 0));
  EXPECT_EQ(block->hit_state(lock).best_index, -1);
  EXPECT_EQ(block->hit_state(lock).last_fired_index, -1);
  // The counter starts at 1, so a hit on the very first frame is stored as tick 1 and differs from
  // the 0 that stands for no hit so far.
  EXPECT_EQ(block->hit_state(lock).tick_counter, 1u);
  ASSERT_TRUE(block->sampler());
  EXPECT_FALSE(model->modified);
}

TEST(Block, ElementCountLaysOutTheRow) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{10, 40, 90, 300}, 2);
  std::vector<std::uint64_t> counts;
  ItemLock lock(*block);
  // Connected after make_block, so the two cells made there are not recorded.
  block->element_count_changed.connect([&](std::uint64_t n) { counts.push_back(n); });

  // Asking for the count the block already has must neither signal nor mark the model.
  block->set_element_count(lock, 2);
  EXPECT_TRUE(counts.empty());
  EXPECT_FALSE(model->modified);

  block->set_element_count(lock, 3);
  EXPECT_EQ(counts, std::vector<std::uint64_t>{3});
  EXPECT_TRUE(model->modified);
  ASSERT_EQ(block->elements.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    ItemLock cell(*block->elements[i]);
    // 300 high shared by three cells gives 100 each, at y 40, 140 and 240.
    EXPECT_EQ(block->elements[i]->rect(cell), (Rect2f{10, 40 + 100.0f * float(i), 90, 100})) << i;
    EXPECT_EQ(block->elements[i]->block().lock(), block);
  }

  // A dropped cell tells its holders that it goes away.
  int dropped = 0;
  {
    // This lock ends with the scope, before set_element_count drops the cell; a lock held longer
    // could refer to a cell that no longer exists.
    ItemLock cell(*block->elements[2]);
    block->elements[2]->connect(cell, [&] { ++dropped; });
  }
  // Going from three cells to one drops cells 1 and 2, but only cell 2 has a listener, hence a
  // count of 1. The cell that stays grows back to the full rectangle.
  block->set_element_count(lock, 1);
  EXPECT_EQ(dropped, 1);
  ItemLock cell(*block->elements[0]);
  EXPECT_EQ(block->elements[0]->rect(cell), (Rect2f{10, 40, 90, 300}));
}

TEST(Block, PositionMovesTransformAndCells) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 100, 100}, 2, false);
  ItemLock lock(*block);
  block->set_position(lock, Rect2f{100, 200, 400, 50});
  // make_rect_matrix takes the centre and the half sizes: x 100 + 400 / 2 = 300, y 200 + 50 / 2 =
  // 225, then 200 and 25.
  EXPECT_EQ(block->transform(lock), make_rect_matrix(300, 225, 200, 25));
  ItemLock cell(*block->elements[1]);
  // In a horizontal block the width is split: the second of two cells starts at 100 + 200 = 300.
  // Its matrix follows with centre 400, 225 and half sizes 100, 25.
  EXPECT_EQ(block->elements[1]->rect(cell), (Rect2f{300, 200, 200, 50}));
  EXPECT_EQ(block->elements[1]->transform(cell), make_rect_matrix(400, 225, 100, 25));
}

TEST(Block, ImageGivesTheMask) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 200, 100}, 1);
  int images = 0;
  ItemLock lock(*block);
  block->connect_image(lock, [&](const std::shared_ptr<ImageResource>&) { ++images; });

  block->set_image(lock, picture(30, 20, 1, 77));
  EXPECT_EQ(images, 1);
  // set_image leaves the modified flag alone, unlike set_image_fitted, which sets it.
  EXPECT_FALSE(model->modified);
  ASSERT_EQ(block->mask(lock).size(), cv::Size(30, 20));
  EXPECT_EQ(block->mask(lock).type(), CV_8UC1);
  // The comparison marks the pixels that differ from 77, so a count of 0 means the whole mask has
  // that value. The size is asserted first because an empty mask would prove nothing.
  EXPECT_EQ(cv::countNonZero(block->mask(lock) != 77), 0);

  // A picture without frames, and no picture, leave no mask.
  block->set_image(lock, picture(30, 20, 0));
  EXPECT_TRUE(block->mask(lock).empty());
  block->set_image(lock, nullptr);
  EXPECT_TRUE(block->mask(lock).empty());
  // Listeners hear about all three calls, including the one that removes the picture, so they must
  // accept a null resource.
  EXPECT_EQ(images, 3);
}

TEST(Block, DroppedPictureFitsTheRectangle) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 200, 100}, 1);
  ItemLock lock(*block);
  block->set_image_fitted(lock, make_item_picture(picture(300, 100)));
  // The 300 x 100 picture is limited by the width: 200 / 300 scales its height to 66.67. Centring
  // leaves 16.67 above, and rounding gives y 17 and height 67.
  EXPECT_EQ(block->position(lock), (Rect2f{0, 17, 200, 67}));
  EXPECT_TRUE(model->modified);
  EXPECT_FALSE(block->mask(lock).empty());

  // A picture without a size changes nothing.
  model->modified = false;
  // A width of 0 gives no ratio to fit, so the call ends without touching the rectangle or the
  // flag.
  block->set_image_fitted(lock, make_item_picture(picture(0, 100)));
  EXPECT_EQ(block->position(lock), (Rect2f{0, 17, 200, 67}));
  EXPECT_FALSE(model->modified);
}

// The two blocks differ in size, division and cell count, so anything copied beyond the appearance
// would show.
TEST(Block, CopyAppearanceTakesPictureAndAnimationOnly) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 100, 100}, 2);
  auto other = make_block(model, Rect2f{0, 0, 50, 50}, 3, false);
  const auto image = picture(10, 10);
  const auto animation = picture(10, 10, 4);
  {
    Block::Record record;
    record.position = Rect2f{0, 0, 50, 50};
    // On a 50 x 50 block this size is stored as a scale of 100 / 50 = 2 and 25 / 50 = 0.5.
    record.animation_size = {100, 25};
    record.vertical = false;
    record.elements.resize(3);
    ResourceLoadBatch<ImageResource> images;
    ResourceLoadBatch<SoundResource> sounds;
    other->load_record(nullptr, record, images, sounds);
    ItemLock theirs(*other);
    other->set_image(theirs, image);
  }
  model->modified = false;
  ItemLock lock(*block);
  // A null source is accepted and changes nothing.
  block->copy_appearance(lock, nullptr);
  EXPECT_FALSE(model->modified);
  EXPECT_FALSE(block->image(lock));

  block->copy_appearance(lock, other);
  EXPECT_TRUE(model->modified);
  EXPECT_EQ(block->image(lock), image);
  EXPECT_FALSE(block->mask(lock).empty());
  EXPECT_EQ(block->animation_scale(lock), cv::Size2f(2.0f, 0.5f));
  // The scale is copied, not the size in pixels: 2 and 0.5 applied to this 100 x 100 block give
  // 200 x 50.
  EXPECT_EQ(block->animation_size(lock), cv::Size2f(200.0f, 50.0f));
  EXPECT_TRUE(block->vertical);
  EXPECT_EQ(block->elements.size(), 2u);
}

// One cell of each sort: the first has a sound, the second a MIDI message, and the third stays
// empty to show that it survives a save. Numbers differ from one another where fields could be
// mixed up, such as volume 70 and pan 30.
Block::Record sample_record() {
  Block::Record record;
  record.id = "0123456789abcdef0123456789abcdef";
  record.image = L"files/block.png";
  record.position = Rect2f{100, 50, 400, 200};
  record.quantize.bits = {true, false, false, false};
  record.phonic_mode = PhonicMode::Mono;
  record.vertical = false;
  record.audio_volume.volume = 70;
  record.audio_volume.pan = 30;
  // The gain is worked out from volume and pan, so it has to be refreshed after both are written;
  // the round trip compares it with what the audio thread reads.
  record.audio_volume.update_gain();
  record.animation = L"files/anim.png";
  record.animation_size = {200, 100};
  record.elements.resize(3);
  record.elements[0].name = L"[01] kick.wav";
  record.elements[0].audio = L"files/kick.wav";
  record.elements[0].audio_volume.volume = 90;
  record.elements[0].audio_volume.update_gain();
  record.elements[0].audio_range = AudioRange{10, 400};
  record.elements[1].name = L"note";
  record.elements[1].midi = MidiMessage{MidiMessage::NoteOn, 9, 60, 100, 12};
  return record;
}

// Hands every requested entry a resource of its own for that entry.
void deliver(ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds) {
  load_requests(images,
                [](const ResourceEntry& entry) {
                  auto image = picture(40, 20, 2);
                  // The clone carries the requested entry, so the picture knows its own path,
                  // which is what the block writes when it is saved.
                  return ImageResource::clone(*image, entry);
                },
                {});
  load_requests(sounds,
                [](const ResourceEntry& entry) {
                  // 1000 frames, so the range 10 to 400 of the sample record lies inside the
                  // sound.
                  auto sound = fixtures::constant_sound(48000, 1000);
                  return make_sound_resource_at(*sound, entry);
                },
                {});
}

TEST(Block, RecordRoundTrip) {
  auto model = model_with_rate(48000);
  auto container = std::make_shared<fixtures::MemoryResource>();
  const Block::Record record = sample_record();
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  auto block = Block::load(model, container, record, images, sounds);
  ASSERT_TRUE(block);
  // The picture and the animation make two image requests; only the first cell names a sound file.
  EXPECT_EQ(images.size(), 2u);
  EXPECT_EQ(sounds.size(), 1u);
  deliver(images, sounds);

  {
    ItemLock lock(*block);
    EXPECT_EQ(block->id(), record.id);
    EXPECT_EQ(block->sampler()->mode(), PhonicMode::Mono);
    // Animation 200 x 100 on a block of 400 x 200 gives 0.5 both ways, and multiplying back
    // restores the saved size.
    EXPECT_EQ(block->animation_scale(lock), cv::Size2f(0.5f, 0.5f));
    EXPECT_EQ(block->animation_size(lock), cv::Size2f(200, 100));
    ASSERT_TRUE(block->image(lock));
    EXPECT_EQ(block->image(lock)->path, L"files/block.png");
    EXPECT_EQ(block->mask(lock).size(), cv::Size(40, 20));
    ASSERT_TRUE(block->animation(lock));
    ASSERT_EQ(block->elements.size(), 3u);
    ItemLock cell(*block->elements[1]);
    EXPECT_EQ(block->elements[1]->rect(cell), block_cell_rect(record.position, false, 1, 3));
    EXPECT_EQ(block->elements[1]->action(cell), ActionMidi);
    ItemLock sound_cell(*block->elements[0]);
    EXPECT_EQ(block->elements[0]->action(sound_cell), ActionSound);
    // The range end is exclusive: 400 - 10 = 390 frames. Sound and model both run at 48000 Hz, so
    // no conversion changes the count.
    EXPECT_EQ(block->elements[0]->audio_data(sound_cell).frames, 390);
    // The gains that the audio thread reads came with the volumes.
    EXPECT_EQ(block->live_gain().left, record.audio_volume.gain.left);
    EXPECT_EQ(block->elements[0]->live_gain().right, record.elements[0].audio_volume.gain.right);
  }

  Block::Record back;
  // The scope above has released its locks; to_record is called without one.
  block->to_record(back);
  EXPECT_EQ(back.id, record.id);
  EXPECT_EQ(back.image, record.image);
  EXPECT_EQ(back.position, record.position);
  EXPECT_EQ(back.quantize, record.quantize);
  EXPECT_EQ(back.phonic_mode, record.phonic_mode);
  EXPECT_EQ(back.vertical, record.vertical);
  EXPECT_EQ(back.audio_volume.volume, 70);
  EXPECT_EQ(back.audio_volume.pan, 30);
  EXPECT_EQ(back.animation, record.animation);
  EXPECT_EQ(back.animation_size.width, 200);
  EXPECT_EQ(back.animation_size.height, 100);
  ASSERT_EQ(back.elements.size(), 3u);
  EXPECT_EQ(back.elements[0].name, record.elements[0].name);
  EXPECT_EQ(back.elements[0].audio, record.elements[0].audio);
  EXPECT_EQ(back.elements[0].audio_volume.volume, 90);
  EXPECT_EQ(back.elements[0].audio_range, (AudioRange{10, 400}));
  EXPECT_EQ(back.elements[1].midi, record.elements[1].midi);
  EXPECT_EQ(back.elements[2].name, L"");
  EXPECT_TRUE(back.elements[2].audio.empty());
  EXPECT_EQ(back.elements[2].midi.kind, MidiMessage::None);
}

// A width of 0 cannot be divided by, so the animation width itself becomes the scale: 150, while
// the height still gives 50 / 100 = 0.5.
TEST(Block, RecordWithoutWidthTakesTheAnimationWidthAsScale) {
  auto model = model_with_rate(0);
  Block::Record record;
  record.position = Rect2f{0, 0, 0, 100};
  record.animation_size = {150, 50};
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  auto block = Block::load(model, nullptr, record, images, sounds);
  ItemLock lock(*block);
  EXPECT_EQ(block->animation_scale(lock), cv::Size2f(150.0f, 0.5f));
  EXPECT_EQ(images.size(), 0u);

  // Without a model there is no block, and the caller must check for null.
  EXPECT_FALSE(Block::load(nullptr, nullptr, record, images, sounds));
}

// Three ways out of the song folder: an absolute path, one that starts by going up, and one that
// goes up twice after entering a single folder. Such a file is left out, but the block still loads
// with its three cells.
TEST(Block, PathsLeavingTheSongAreNotRequested) {
  auto model = model_with_rate(0);
  Block::Record record = sample_record();
  record.image = L"/etc/picture.png";
  record.animation = L"../animation.png";
  record.elements[0].audio = L"files/../../kick.wav";
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  auto block = Block::load(model, std::make_shared<fixtures::MemoryResource>(), record, images, sounds);
  ASSERT_TRUE(block);
  EXPECT_EQ(images.size(), 0u);
  EXPECT_EQ(sounds.size(), 0u);
  EXPECT_EQ(block->elements.size(), 3u);
}

TEST(Block, CloneKeepsTheIdWithNewCellsAndSampler) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 300, 300}, 3);
  const auto image = picture(10, 10);
  {
    ItemLock lock(*block);
    block->set_image(lock, image);
    ItemLock cell(*block->elements[1]);
    block->elements[1]->set_name(cell, L"middle");
  }
  // The copy shares the picture but gets its own cells and sampler, so playing or editing one
  // block does not reach into the other. Its hit state starts afresh at tick 1.
  auto copy = block->clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->id(), block->id());
  ASSERT_TRUE(copy->sampler());
  EXPECT_NE(copy->sampler(), block->sampler());
  ItemLock lock(*copy);
  EXPECT_EQ(copy->image(lock), image);
  EXPECT_EQ(copy->hit_state(lock).tick_counter, 1u);
  ASSERT_EQ(copy->elements.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NE(copy->elements[i], block->elements[i]);
    // The new cells must point to the copy; a link to the source block would send their changes to
    // the wrong place.
    EXPECT_EQ(copy->elements[i]->block().lock(), copy);
    ItemLock cell(*copy->elements[i]);
    EXPECT_EQ(copy->elements[i]->rect(cell), (Rect2f{0, 100.0f * float(i), 300, 100}));
  }
  ItemLock cell(*copy->elements[1]);
  EXPECT_EQ(copy->elements[1]->name(cell), L"middle");

  // Cloning needs a living model. Once the test lets go of it, the block alone does not keep it,
  // and clone returns null.
  model.reset();
  EXPECT_FALSE(block->clone());
}

TEST(Block, ConvertedIconBecomesABlockOfOneCell) {
  Config config;
  // The engine has to be held here for as long as icons are converted; the last lines release it
  // to see the conversion fail.
  auto engine = Core::create(config);
  auto model = Model::create(engine);
  auto icon = Icon::create(model);
  const auto sound = fixtures::constant_sound(44100, 100);
  {
    ItemLock lock(*icon);
    icon->set_position(lock, Rect2f{10, 20, 100, 100});
    icon->set_quantize(lock, Quantize{{true, false}});
    icon->set_phonic_mode(lock, PhonicMode::Isolated);
    icon->set_sound(lock, sound, AudioData::Range{2, 40});
  }
  // No picture yet: nothing to convert.
  EXPECT_FALSE(Block::create_from_icon(model, icon));
  {
    ItemLock lock(*icon);
    icon->set_image(lock, picture(200, 400));
  }

  auto block = Block::create_from_icon(model, icon);
  ASSERT_TRUE(block);
  {
    ItemLock lock(*block);
    EXPECT_TRUE(block->vertical);
    EXPECT_EQ(block->position(lock), (Rect2f{10, 20, 100, 100}));
    EXPECT_EQ(block->transform(lock), make_rect_matrix(60, 70, 50, 50));
    EXPECT_EQ(block->quantize(lock), (Quantize{{true, false}}));
    EXPECT_EQ(block->sampler()->mode(), PhonicMode::Isolated);
    // The mask has the picture's own size of 200 x 400, while the block keeps the icon's 100 x 100
    // rectangle.
    EXPECT_EQ(block->mask(lock).size(), cv::Size(200, 400));
    // The animation starts at twice the block in both directions, 2 * 100 = 200, whatever the
    // shape of the picture.
    EXPECT_EQ(block->animation_scale(lock), cv::Size2f(2, 2));
    EXPECT_EQ(block->animation_size(lock), cv::Size2f(200, 200));
    ASSERT_EQ(block->elements.size(), 1u);
    ItemLock cell(*block->elements[0]);
    EXPECT_EQ(block->elements[0]->sound(cell), sound);
    EXPECT_EQ(block->elements[0]->range(cell), (AudioData::Range{2, 40}));
    EXPECT_EQ(block->elements[0]->rect(cell), (Rect2f{10, 20, 100, 100}));
  }

  // A MIDI icon gives a MIDI cell; without the engine nothing is converted.
  const MidiMessage note{MidiMessage::NoteOn, 0, 60, 100, 0};
  {
    ItemLock icon_lock(*icon);
    icon->set_sound(icon_lock, nullptr);
    icon->set_midi_message(icon_lock, note);
  }
  auto midi_block = Block::create_from_icon(model, icon);
  ASSERT_TRUE(midi_block);
  ItemLock midi_cell(*midi_block->elements[0]);
  EXPECT_EQ(midi_block->elements[0]->midi_message(midi_cell), note);
  engine.reset();
  EXPECT_FALSE(Block::create_from_icon(model, icon));
}

TEST(Block, AssignTakesTheOtherBlocksState) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 100, 100}, 1);
  auto other = make_block(model, Rect2f{10, 10, 300, 90}, 3, false);
  {
    ItemLock lock(*other);
    other->set_phonic_mode(lock, PhonicMode::Isolated);
    other->set_image(lock, picture(5, 5));
    ItemLock cell(*other->elements[2]);
    other->elements[2]->set_midi_message(cell, MidiMessage{MidiMessage::ControlChange, 1, 7, 64, 0});
  }
  std::vector<bool> divisions;
  {
    // The listener is attached in a scope of its own, so the lock is released before assign runs.
    ItemLock lock(*block);
    block->vertical_changed.connect([&](bool v) { divisions.push_back(v); });
  }
  block->assign(*other);
  ItemLock lock(*block);
  // The change from vertical to horizontal is signalled exactly once.
  EXPECT_EQ(divisions, std::vector<bool>{false});
  EXPECT_EQ(block->position(lock), (Rect2f{10, 10, 300, 90}));
  EXPECT_EQ(block->sampler()->mode(), PhonicMode::Isolated);
  ASSERT_EQ(block->elements.size(), 3u);
  ItemLock cell(*block->elements[2]);
  EXPECT_EQ(block->elements[2]->action(cell), ActionMidi);
  // Laid out in the other block's rectangle: 300 wide gives 100 per cell, and the third starts at
  // 10 + 2 * 100 = 210.
  EXPECT_EQ(block->elements[2]->rect(cell), (Rect2f{210, 10, 100, 90}));
}

TEST(Block, NotifyReachesEveryCellThenTheBlock) {
  auto model = model_with_rate(0);
  auto block = make_block(model, Rect2f{0, 0, 100, 100}, 2);
  std::vector<std::string> order;
  ItemLock lock(*block);
  for (std::size_t i = 0; i < 2; ++i) {
    ItemLock cell(*block->elements[i]);
    // i is captured by value because the loop variable is gone by the time notify calls the
    // listener.
    block->elements[i]->connect(cell, [&order, i] { order.push_back("cell " + std::to_string(i)); });
  }
  block->connect(lock, [&] { order.push_back("block"); });
  block->notify(lock);
  // Cells come first and in index order, so a listener on the block runs after the cells'
  // listeners have been told.
  EXPECT_EQ(order, (std::vector<std::string>{"cell 0", "cell 1", "block"}));
  EXPECT_TRUE(model->modified);
}

}  // namespace
}  // namespace yoreva::core
