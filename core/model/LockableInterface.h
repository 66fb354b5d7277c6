#pragma once
// The one lock of an item. Every property interface of an item derives virtually from
// LockableInterface, so an item has a single lock however many interfaces it combines. Each
// operation of an item interface takes an ItemLock as proof that the caller holds that lock;
// the operations never lock the item themselves.
//
// The same single base links the item to the change count of the scene that lists it
// (ChangeCount.h): every setter that changes what the item plays or shows counts the change.
#include <memory>

#include <boost/thread/strict_lock.hpp>

#include "core/model/ChangeCount.h"

namespace yoreva::core {

class LockableInterface {
 public:
  LockableInterface() = default;
  // A copy is listed by no scene yet.
  LockableInterface(const LockableInterface&) {}
  LockableInterface& operator=(const LockableInterface&) = delete;
  virtual ~LockableInterface() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // True when the lock was taken, false when another thread holds it.
  virtual bool try_lock() = 0;

  // The scene that lists the item from now on counts its changes (null: none does).
  void link_change_count(std::shared_ptr<ChangeCount> count) { change_link_.link(std::move(count)); }
  // A change of the item, made under its lock, counted in the scene that lists it. A part of
  // another item (a block's cell) counts in that item's scene.
  virtual void count_change() const { change_link_.add(); }

 private:
  ChangeCountLink change_link_;
};

// Proof that the caller holds an item's lock: `ItemLock lock(*item);` locks it for the scope.
using ItemLock = boost::strict_lock<LockableInterface>;

}  // namespace yoreva::core
