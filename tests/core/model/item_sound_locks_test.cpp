// The sounds that items get from the song's loader and again from a change of the output rate
// (another output device, chosen while a song plays) are resampled before the item's lock is
// taken: the audio thread fires and mixes the items under their locks.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

#include "SceneTestSupport.h"
#include "core/audio/AudioInfo.h"
#include "core/media/SoundResource.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Loop.h"
#include "support/WorkUnderLocks.h"

namespace yoreva::core {
namespace {

const wchar_t* const kSoundPath = L"sounds/a.wav";
const AudioData::Range kRange{10, 30010};

struct ItemKind {
  const char* name;
  // An item of the kind for `model`, built from a record whose sound (kSoundPath, kRange where the
  // kind has a range) is requested from `sounds`: its sound part, which keeps the item alive.
  std::function<std::shared_ptr<SoundItemImpl>(const std::shared_ptr<Model>&, const std::shared_ptr<Resource>&,
                                               ResourceLoadBatch<ImageResource>&, ResourceLoadBatch<SoundResource>&)>
      load;
  // The frames played of a sound of 44100 frames.
  std::int32_t frames;
};

void PrintTo(const ItemKind& kind, std::ostream* out) { *out << kind.name; }

class ItemSoundLocks : public ::testing::TestWithParam<ItemKind> {};

TEST_P(ItemSoundLocks, TheLoaderAndARateChangeResampleBeforeTheItemIsLocked) {
  const ItemKind& kind = GetParam();
  const auto model = fixtures::model_with_rate(48000);
  const auto container = std::make_shared<fixtures::MemoryResource>();
  ResourceLoadBatch<ImageResource> images;
  ResourceLoadBatch<SoundResource> sounds;
  const std::shared_ptr<SoundItemImpl> item = kind.load(model, container, images, sounds);
  ASSERT_TRUE(item);
  ASSERT_EQ(sounds.size(), 1u);
  const auto source = fixtures::constant_sound(44100, 44100);
  const auto deliver = [&] {
    load_requests(sounds, [&](const ResourceEntry& entry) { return make_sound_resource_at(*source, entry); }, {});
  };
  const auto expect_prepared = [&](std::int32_t rate) {
    ItemLock lock(*item);
    const AudioData data = item->audio_data(lock);
    EXPECT_EQ(data.samplerate, rate);
    EXPECT_EQ(data.frames, static_cast<std::int32_t>(std::int64_t(kind.frames) * rate / 44100));
  };

  EXPECT_EQ(yoreva::testing::WorkUnderALock(deliver), "") << "the loader";
  expect_prepared(48000);
  EXPECT_EQ(yoreva::testing::WorkUnderALock([&] { model->on_audio_format(AudioInfo(0, 2, 0, 96000)); }), "")
      << "a rate change";
  expect_prepared(96000);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ItemSoundLocks,
    ::testing::Values(
        ItemKind{"Icon",
                 [](const std::shared_ptr<Model>& model, const std::shared_ptr<Resource>& container,
                    ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds) {
                   Icon::Record record;
                   record.audio = kSoundPath;
                   record.audio_range = kRange;
                   return std::shared_ptr<SoundItemImpl>(
                       Icon::create_from_record(model, container, record, images, sounds));
                 },
                 kRange.end - kRange.begin},
        ItemKind{"BlockCell",
                 [](const std::shared_ptr<Model>& model, const std::shared_ptr<Resource>& container,
                    ResourceLoadBatch<ImageResource>& images, ResourceLoadBatch<SoundResource>& sounds) {
                   Block::Record record;
                   record.elements.resize(1);
                   record.elements[0].audio = kSoundPath;
                   record.elements[0].audio_range = kRange;
                   const std::shared_ptr<Block> block = Block::load(model, container, record, images, sounds);
                   ItemLock lock(*block);
                   return std::shared_ptr<SoundItemImpl>(block, block->elements.at(0).get());
                 },
                 kRange.end - kRange.begin},
        ItemKind{"Loop",
                 [](const std::shared_ptr<Model>& model, const std::shared_ptr<Resource>& container,
                    ResourceLoadBatch<ImageResource>&, ResourceLoadBatch<SoundResource>& sounds) {
                   const std::shared_ptr<Loop> loop = Loop::create(model);
                   loop->bind_owner();
                   Loop::Record record;
                   record.audio = kSoundPath;
                   loop->load_record(record, container, sounds);
                   return std::shared_ptr<SoundItemImpl>(loop);
                 },
                 44100}),
    [](const ::testing::TestParamInfo<ItemKind>& kind) { return std::string(kind.param.name); });

}  // namespace
}  // namespace yoreva::core
