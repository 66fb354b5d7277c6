#pragma once
// What the stage's user is doing with the scene's items, per session: the selection, the item
// under the pointer or target of a drag, whether a drag is over the stage, whether the stage has
// the keyboard focus, and where a dragged block element would be inserted. The stage and the
// creator write it on the GUI thread, the image layer copies it once per frame, the audio
// recording sets the selection. Every change that must be seen wakes the engine.
//
// All operations may be called from any thread. The layer's mutex is held only for short stores
// and copies, and while set_selection emits selection_changed and connects to the last selected
// item: slots of selection_changed run with the mutex held and must not call back into the layer.
// The engine is woken after the mutex is released.
//
// Lock order: the session's mutex (briefly, to copy the scene), then the scene's shared lock,
// then a block's lock, then the layer's mutex, then an item's lock. The layer never waits for
// the mutex while it holds an item's lock: when the last selected item signals, the clearing of
// the selection is posted to the engine thread instead of done in the item's signal, whose emitter
// may hold the item's lock while another thread holds the layer's mutex and waits for that lock.
#include "core/model/ItemSelection.h"
#include "core/model/UIState.h"

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>
#include <boost/thread/mutex.hpp>

#include <cstdint>
#include <memory>

namespace yoreva::core {

class Block;
class BlockElement;
class Session;

class UILayer : public std::enable_shared_from_this<UILayer> {
 public:
  using SelectionSignal = boost::signals2::signal<void(const ItemSelection&)>;

  // A default state for the session's stage; make it with make_shared.
  explicit UILayer(std::weak_ptr<Session> owner);
  ~UILayer();
  UILayer(const UILayer&) = delete;
  UILayer& operator=(const UILayer&) = delete;

  // A copy of the whole state, for one frame.
  UIState selection_snapshot();

  // Neither wakes the engine: the next frame drawn for another reason shows the change.
  void set_dragging(bool dragging);
  void set_stage_focused(bool focused);

  // Stores the selection, emits selection_changed with it on the calling thread and wakes the
  // engine. While the selection stays, a change signalled by its last item clears it.
  void set_selection(const ItemSelection& selection);
  ItemSelection selection();
  boost::signals2::connection connect_selection(const SelectionSignal::slot_type& slot);

  // Tab (forward) and Shift+Tab: selects the item after, or before, the last selected one in
  // the stage's order: the scene's icons in list order, then the elements of each block, blocks
  // in list order. Nothing happens without a scene, or when the last selected item is neither
  // an icon nor a block element, or has left its scene.
  void navigate_selection_by_key(bool forward);

  // Each wakes the engine.
  void set_focus(const UIState::Focus& focus);
  void set_insert_target(const std::shared_ptr<Block>& block, const std::shared_ptr<BlockElement>& element);

  // Asks the session's engine for a frame; nothing when the session or its engine is gone.
  void wake();

 private:
  // Posted by the last selected item's signal: clears the selection when it is still the one
  // whose item signalled.
  void clear_selection(std::uint64_t generation);
  // Stores, emits and connects to the last item; the caller holds the mutex.
  void store_selection(const ItemSelection& selection);

  boost::mutex mutex_;
  std::weak_ptr<Session> owner_;
  UIState state_;
  SelectionSignal selection_changed_;
  boost::signals2::scoped_connection item_connection_;
  // Counts set_selection calls, so that a posted clearing finds out whether it is stale.
  std::uint64_t generation_ = 0;
};

}  // namespace yoreva::core
