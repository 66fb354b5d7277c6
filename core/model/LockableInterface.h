#pragma once
// The one lock of an item. Every property interface of an item derives virtually from
// LockableInterface, so an item has a single lock however many interfaces it combines. Each
// operation of an item interface takes an ItemLock as proof that the caller holds that lock;
// the operations never lock the item themselves.
#include <boost/thread/strict_lock.hpp>

namespace yoreva::core {

class LockableInterface {
 public:
  virtual ~LockableInterface() = default;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  // True when the lock was taken, false when another thread holds it.
  virtual bool try_lock() = 0;
};

// Proof that the caller holds an item's lock: `ItemLock lock(*item);` locks it for the scope.
using ItemLock = boost::strict_lock<LockableInterface>;

}  // namespace yoreva::core
