/*
 * Checks how an item's properties store a value, emit their own signal and tell the owning model,
 * which then sets its modified flag and fires its changed signal. A setter first compares the new
 * value with the stored one, and an equal value stops all of these steps. What counts as equal
 * differs by property: gains are ignored for a volume, and a stored 255 matches other values in a
 * MIDI message. The fixture counts the model's changes. Values are read and set under an ItemLock,
 * except for the live gains, which are read without one.
 */
#include "core/model/ItemImpl.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ItemTestSupport.h"
#include "core/model/Model.h"

namespace yoreva::core {
namespace {

using testing::TestItem;

// The order of the members matters: the item is built on the model, and the connection comes last
// so that it is cut first, before the counter its slot writes to goes away.
class ItemImplTest : public ::testing::Test {
 protected:
  std::shared_ptr<Model> model = Model::create(nullptr);
  TestItem item{model};
  int model_changes = 0;
  boost::signals2::scoped_connection model_connection = model->changed.connect([this] { ++model_changes; });
};

// Number and value are narrowed to a byte, so 255 still fits; the comparison tests use it as the
// wildcard. The channel keeps its default.
MidiMessage note(int number, int value, int duration) {
  MidiMessage m;
  m.kind = MidiMessage::NoteOn;
  m.number = static_cast<std::uint8_t>(number);
  m.value = static_cast<std::uint8_t>(value);
  m.duration = duration;
  return m;
}

// Each property: a setter call with a new value, the same call again, and whether a change
// marks the song modified.
TEST_F(ItemImplTest, SettersEmitOnceAndNotifyTheOwnerOnlyOnChange) {
  struct Case {
    const char* property;
    std::function<void(const ItemLock&)> set;
    // Wraps a callback without arguments in a slot of the property's own type, so that one counter
    // serves all the signals.
    std::function<boost::signals2::connection(const ItemLock&, std::function<void()>)> connect;
    bool notifies;
  };
  AudioVolume loud;
  loud.volume = 120;
  Quantize grid;
  grid.bits = {true, false, false};
  const std::vector<Case> cases = {
      {"name", [&](const ItemLock& l) { item.set_name(l, L"Kick"); },
       [&](const ItemLock& l, std::function<void()> f) { return item.connect_name(l, [f](const std::wstring&) { f(); }); },
       false},
      {"position", [&](const ItemLock& l) { item.set_position(l, {1, 2, 3, 4}); },
       [&](const ItemLock& l, std::function<void()> f) { return item.connect_position(l, [f](const Rect2f&) { f(); }); },
       true},
      {"volume", [&](const ItemLock& l) { item.set_volume(l, loud); },
       [&](const ItemLock& l, std::function<void()> f) { return item.connect_volume(l, [f](const AudioVolume&) { f(); }); },
       true},
      {"midi", [&](const ItemLock& l) { item.set_midi_message(l, note(60, 100, 24)); },
       [&](const ItemLock& l, std::function<void()> f) {
         return item.connect_midi_message(l, [f](const MidiMessage&) { f(); });
       },
       true},
      {"quantize", [&](const ItemLock& l) { item.set_quantize(l, grid); },
       [&](const ItemLock& l, std::function<void()> f) { return item.connect_quantize(l, [f](const Quantize&) { f(); }); },
       true},
      {"phonic mode", [&](const ItemLock& l) { item.set_phonic_mode(l, PhonicMode::Mono); },
       [&](const ItemLock& l, std::function<void()> f) { return item.connect_phonic_mode(l, [f](PhonicMode) { f(); }); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    ItemLock lock(item);
    int emitted = 0;
    // Lives for one round only, so a later case cannot raise this counter. Each case sets a
    // different property, so its first call meets the initial value and is a real change.
    boost::signals2::scoped_connection connection = c.connect(lock, [&] { ++emitted; });
    // Cleared by hand, so that a true flag after the setter can only come from that call.
    model->modified = false;
    model_changes = 0;
    c.set(lock);
    EXPECT_EQ(emitted, 1);
    EXPECT_EQ(model->modified.load(), c.notifies);
    EXPECT_EQ(model_changes, c.notifies ? 1 : 0);
    model->modified = false;
    c.set(lock);  // the current value
    EXPECT_EQ(emitted, 1);
    EXPECT_FALSE(model->modified);
    EXPECT_EQ(model_changes, c.notifies ? 1 : 0);
  }
}

TEST_F(ItemImplTest, ChangeReportsAndOrderOfSteps) {
  ItemLock lock(item);
  EXPECT_TRUE(item.set_position(lock, {1, 2, 3, 4}));
  EXPECT_FALSE(item.set_position(lock, {1, 2, 3, 4}));
  // A NaN compares equal to whatever is stored.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(item.set_position(lock, {nan, 2, 3, 4}));
  EXPECT_EQ(item.position(lock).x, 1);
  EXPECT_TRUE(item.set_phonic_mode(lock, PhonicMode::OneShot));
  EXPECT_FALSE(item.set_phonic_mode(lock, PhonicMode::OneShot));

  // The volume notifies the owner before it stores; the position stores first.
  std::vector<int> seen_volume;
  std::vector<float> seen_x;
  boost::signals2::scoped_connection c = model->changed.connect([&] {
    seen_volume.push_back(item.volume(lock).volume);
    seen_x.push_back(item.position(lock).x);
  });
  AudioVolume v;
  v.volume = 30;
  item.set_volume(lock, v);
  item.set_position(lock, {9, 2, 3, 4});
  // The slot runs inside each setter. During set_volume it still sees the old volume 100 and x 1;
  // during set_position it sees the volume 30 stored before and already the new x 9.
  EXPECT_EQ(seen_volume, (std::vector<int>{100, 30}));
  EXPECT_EQ(seen_x, (std::vector<float>{1, 9}));
}

TEST_F(ItemImplTest, VolumeComparesVolumeAndPanOnly) {
  ItemLock lock(item);
  AudioVolume odd;
  // Only the gains differ from the defaults, and they do not take part in the comparison. The
  // setter sees no change, so the stored gain stays at 0.7071, the centre value of one over the
  // square root of two.
  odd.gain = {0.1f, 0.2f};
  item.set_volume(lock, odd);
  EXPECT_FALSE(model->modified);
  EXPECT_EQ(item.volume(lock).gain.left, 0.70710677f);
  // A changed value is stored whole, gains as passed.
  odd.pan = 10;
  item.set_volume(lock, odd);
  EXPECT_EQ(item.volume(lock).pan, 10);
  // The setter does not work the gains out from the new pan. A caller that changes the pan has to
  // call update_gain() first if the two are to agree.
  EXPECT_EQ(item.volume(lock).gain.left, 0.1f);
}

// What the audio thread reads without the item's lock follows every stored volume, also in a
// copy; a volume refused as unchanged leaves it.
TEST_F(ItemImplTest, TheLiveGainsFollowTheStoredVolume) {
  // Reads both gain pairs without taking a lock: first the pan gains, about 0.7071 on each side at
  // the centre, then the balance gains, which are 1 on each side there.
  const auto live = [](const TestItem& of) {
    const AudioVolume::Gain g = of.live_gain();
    const AudioVolume::Gain b = of.live_balance_gain();
    return std::vector<float>{g.left, g.right, b.left, b.right};
  };
  EXPECT_EQ(live(item), (std::vector<float>{0.70710677f, 0.70710677f, 1, 1}));
  ItemLock lock(item);
  AudioVolume left;
  left.pan = 0;
  // The setter stores gains as passed, so they are worked out from the pan beforehand. Pan 0 is
  // fully left, which gives 1 and 0 in both pairs.
  left.update_gain();
  item.set_volume(lock, left);
  EXPECT_EQ(live(item), (std::vector<float>{1, 0, 1, 0}));
  AudioVolume odd = left;
  odd.gain = {0.1f, 0.2f};
  item.set_volume(lock, odd);  // the same volume and pan
  EXPECT_EQ(live(item), (std::vector<float>{1, 0, 1, 0}));
  const TestItem copy(item);
  EXPECT_EQ(live(copy), (std::vector<float>{1, 0, 1, 0}));
}

TEST(MidiMessageComparisonTest, WildcardBytes) {
  MidiMessage cc;
  cc.kind = MidiMessage::ControlChange;
  cc.number = 7;
  cc.value = 255;
  MidiMessage cc_other_value = cc;
  cc_other_value.value = 3;
  cc_other_value.duration = 99;
  MidiMessage cc_other_number = cc;
  cc_other_number.number = 8;
  MidiMessage other_channel = note(60, 100, 24);
  other_channel.channel = 1;
  // Both keep kind 0, so their different numbers must not count.
  MidiMessage none_a, none_b;
  none_b.number = 5;
  struct Case {
    const char* what;
    MidiMessage stored, next;
    bool differs;
  };
  const Case cases[] = {
      {"same note", note(60, 100, 24), note(60, 100, 24), false},
      {"other velocity", note(60, 100, 24), note(60, 90, 24), true},
      {"stored note 255, other number", note(255, 100, 24), note(61, 100, 24), false},
      {"stored note 255, other duration", note(255, 100, 24), note(61, 100, 12), true},
      {"stored velocity 255", note(60, 255, 24), note(60, 7, 24), false},
      {"other channel", note(60, 100, 24), other_channel, true},
      {"other kind", note(60, 100, 24), cc, true},
      {"cc value 255 takes no value or duration", cc, cc_other_value, false},
      {"cc other number", cc, cc_other_number, true},
      {"kind 0 never differs", none_a, none_b, false},
  };
  for (const Case& c : cases) {
    // The order of the arguments matters, since the wildcard rows have their 255 in the stored
    // message. The wildcard covers its own field only: with a stored note of 255, number 61
    // matches, but a duration of 12 against 24 still differs. A control change with value 255 also
    // ignores the duration, 99 in this table.
    EXPECT_EQ(MidiMessageItemImpl::differs(c.stored, c.next), c.differs) << c.what;
  }
}

TEST_F(ItemImplTest, StoredWildcardKeepsTheStoredMessage) {
  ItemLock lock(item);
  item.set_midi_message(lock, note(255, 100, 24));
  // Number 61 matches the stored 255 and the rest is equal, so the call changes nothing and the
  // wildcard stays.
  item.set_midi_message(lock, note(61, 100, 24));
  EXPECT_EQ(item.midi_message(lock).number, 255);
  item.set_midi_message(lock, note(61, 100, 12));  // stored whole
  EXPECT_EQ(item.midi_message(lock), note(61, 100, 12));
}

TEST_F(ItemImplTest, NotifyAndOwnerGone) {
  int changed = 0;
  {
    ItemLock lock(item);
    // This is the item's general signal, not that of one property. The connection is left in place
    // on purpose for the second notify below.
    item.connect(lock, [&] { ++changed; });
    item.notify(lock);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(model->modified);
  }
  model_connection.disconnect();
  // Drops the fixture's reference. The item must not keep the model alive, or there would still be
  // an owner to notify.
  model.reset();
  ItemLock lock(item);
  int emitted = 0;
  item.connect_position(lock, [&](const Rect2f&) { ++emitted; });
  EXPECT_TRUE(item.set_position(lock, {5, 5, 5, 5}));  // still stores and emits
  EXPECT_EQ(emitted, 1);
  item.notify(lock);  // no owner to notify; the item's own signal still runs
  // One call from each notify. The set_position in between adds none, since it emits only the
  // property's own signal.
  EXPECT_EQ(changed, 2);
}

TEST_F(ItemImplTest, CopyKeepsValuesAndOwnerButNoConnections) {
  int emitted = 0;
  {
    ItemLock lock(item);
    item.set_name(lock, L"Snare");
    item.set_position(lock, {1, 2, 3, 4});
    item.connect_position(lock, [&](const Rect2f&) { ++emitted; });
  }
  emitted = 0;
  TestItem copy(item);
  // The setters above have already marked the model, so the flag is cleared to show that the copy
  // marks it by itself.
  model->modified = false;
  ItemLock lock(copy);
  EXPECT_EQ(copy.name(lock), L"Snare");
  EXPECT_EQ(copy.position(lock), (Rect2f{1, 2, 3, 4}));
  copy.set_position(lock, {7, 7, 7, 7});
  // The slot was connected to the original's signal, and the copy starts with no slots of its own.
  EXPECT_EQ(emitted, 0);
  EXPECT_TRUE(model->modified);  // the copy notifies the same model
}

}  // namespace
}  // namespace yoreva::core
