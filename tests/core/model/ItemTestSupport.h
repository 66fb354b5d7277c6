#pragma once
// Small lockable items for the tests of the item parts and the selection.
#include <memory>
#include <mutex>

#include "core/model/ItemImpl.h"

namespace yoreva::core::testing {

// The lock of a test item, over a recursive mutex as the real items have.
class TestLockable : public virtual LockableInterface {
 public:
  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }
  bool try_lock() override { return mutex_.try_lock(); }

 private:
  std::recursive_mutex mutex_;
};

// An item with every property part that needs no media.
class TestItem : public TestLockable,
                 public ItemImpl,
                 public NameItemImpl,
                 public PositionItemImpl,
                 public AudioVolumeItemImpl,
                 public MidiMessageItemImpl,
                 public QuantizeItemImpl,
                 public PhonicModeItemImpl {
 public:
  explicit TestItem(const std::weak_ptr<Model>& owner)
      : ItemImpl(owner),
        NameItemImpl(owner),
        PositionItemImpl(owner),
        AudioVolumeItemImpl(owner),
        MidiMessageItemImpl(owner),
        QuantizeItemImpl(owner),
        PhonicModeItemImpl(owner) {}
  TestItem(const TestItem& other)
      : LockableInterface(other),
        TestLockable(),
        ItemImpl(other),
        NameItemImpl(other),
        PositionItemImpl(other),
        AudioVolumeItemImpl(other),
        MidiMessageItemImpl(other),
        QuantizeItemImpl(other),
        PhonicModeItemImpl(other) {}
};

}  // namespace yoreva::core::testing
