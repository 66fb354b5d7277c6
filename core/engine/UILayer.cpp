/*
 * Keeps one session's selection, focus, drag and insert state behind a single mutex and hands out
 * copies of it. Selection changes from key navigation, direct calls and posted clearings meet in
 * store_selection, which drops the old item's connection, raises the generation and emits. The
 * setters for selection, focus and insert target store inside an inner scope and call wake after
 * leaving it. Session and engine are reached through weak pointers locked for the one call, so the
 * layer keeps neither alive.
 */
#include "core/engine/UILayer.h"

#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/model/Block.h"
#include "core/model/BlockElement.h"
#include "core/model/Icon.h"
#include "core/model/Scene.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>

namespace yoreva::core {

UILayer::UILayer(std::weak_ptr<Session> owner) : owner_(std::move(owner)) {}

UILayer::~UILayer() = default;

UIState UILayer::selection_snapshot() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return state_;
}

void UILayer::set_dragging(bool dragging) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  state_.dragging = dragging;
}

void UILayer::set_stage_focused(bool focused) {
  boost::lock_guard<boost::mutex> lock(mutex_);
  state_.stage_focused = focused;
}

void UILayer::set_selection(const ItemSelection& selection) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    store_selection(selection);
  }
  wake();
}

void UILayer::clear_selection(std::uint64_t generation) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    // Another selection was set after the item signalled: it stays.
    if (generation != generation_) return;
    // Storing the empty selection raises the generation too, so a second clearing posted for the
    // same item finds its number outdated and returns.
    store_selection(ItemSelection());
  }
  wake();
}

void UILayer::store_selection(const ItemSelection& selection) {
  // Disconnecting does not wait for a slot already running on another thread, so the old item may
  // still post a clearing. The generation it captured gives it away: posted with 5, it finds 6 and
  // changes nothing.
  item_connection_.disconnect();
  state_.selection = selection;
  const std::uint64_t generation = ++generation_;
  selection_changed_(state_.selection);
  if (selection.items.empty()) return;
  const std::shared_ptr<IItem>& item = selection.items.back();
  // The item may signal on a thread that holds the item's lock while another thread holds this
  // layer's mutex and waits for that lock, so the slot only posts the clearing.
  const std::weak_ptr<UILayer> weak_self = weak_from_this();
  const std::weak_ptr<Session> owner = owner_;
  // Captures weak pointers because the item's signal stores this slot: a selected item then keeps
  // neither layer nor session alive, and a signal after either is gone clears nothing.
  auto clear = [weak_self, owner, generation] {
    const std::shared_ptr<Session> session = owner.lock();
    if (!session) return;
    const std::shared_ptr<Core> core = session->engine().lock();
    if (!core) return;
    core->post([weak_self, generation] {
      if (const std::shared_ptr<UILayer> layer = weak_self.lock()) layer->clear_selection(generation);
    });
  };
  ItemLock item_lock(*item);
  item_connection_ = item->connect(item_lock, IItem::Signal::slot_type(clear));
}

ItemSelection UILayer::selection() {
  boost::lock_guard<boost::mutex> lock(mutex_);
  return state_.selection;
}

boost::signals2::connection UILayer::connect_selection(const SelectionSignal::slot_type& slot) {
  return selection_changed_.connect(slot);
}

void UILayer::set_focus(const UIState::Focus& focus) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    state_.focus = focus;
  }
  wake();
}

void UILayer::set_insert_target(const std::shared_ptr<Block>& block, const std::shared_ptr<BlockElement>& element) {
  {
    boost::lock_guard<boost::mutex> lock(mutex_);
    state_.insert_block = block;
    state_.insert_element = element;
  }
  wake();
}

void UILayer::wake() {
  const std::shared_ptr<Session> session = owner_.lock();
  if (!session) return;
  if (const std::shared_ptr<Core> core = session->engine().lock()) core->wake();
}

namespace {

// The stage's order seen in one direction: backward walks reversed copies of the lists, so that
// "next" is the item before and "first" the last one.
template <class T>
std::vector<T> in_direction(std::vector<T> list, bool forward) {
  // Going backward, icons A, B, C become C, B, A, so std::next from B yields A.
  if (!forward) std::reverse(list.begin(), list.end());
  return list;
}

}  // namespace

void UILayer::navigate_selection_by_key(bool forward) {
  const std::shared_ptr<Session> session = owner_.lock();
  if (!session) return;
  const std::shared_ptr<Scene> scene = session->GetScene();
  if (!scene) return;
  boost::shared_lock<Scene::Mutex> scene_lock(scene->mutex);

  std::shared_ptr<IItem> last;
  {
    // Only the last item is copied under the mutex; set_selection below locks it again, and
    // boost::mutex is not recursive.
    boost::lock_guard<boost::mutex> lock(mutex_);
    if (!state_.selection.items.empty()) last = state_.selection.items.back();
  }
  const Scene::IconList icons = in_direction(scene->icons(), forward);
  const Scene::BlockList blocks = in_direction(scene->blocks(), forward);

  // The first element of `block` in this direction, selected under the block's lock; nothing
  // when it has none.
  const auto select_first_element = [&](const std::shared_ptr<Block>& block) {
    ItemLock block_lock(*block);
    const Block::ElementList elements = in_direction(block->elements, forward);
    if (!elements.empty()) set_selection(ItemSelection(elements.front()));
  };

  // With nothing selected, last is null, both casts give null and the key has no effect.
  if (const auto icon = std::dynamic_pointer_cast<Icon>(last)) {
    const auto at = std::find(icons.begin(), icons.end(), icon);
    if (at == icons.end()) return;
    if (std::next(at) != icons.end()) {
      set_selection(ItemSelection(*std::next(at)));
    } else if (blocks.empty()) {
      // Without blocks the walk wraps within the icons; a lone icon is selected again.
      set_selection(ItemSelection(icons.front()));
    } else {
      select_first_element(blocks.front());
    }
  } else if (const auto element = std::dynamic_pointer_cast<BlockElement>(last)) {
    const std::shared_ptr<Block> block = element->block().lock();
    if (!block) return;
    const auto at = std::find(blocks.begin(), blocks.end(), block);
    if (at == blocks.end()) return;
    // Another block is visited only after this one's lock is released: never two at once.
    std::shared_ptr<Block> visit;
    {
      ItemLock block_lock(*block);
      const Block::ElementList elements = in_direction(block->elements, forward);
      const auto here = std::find(elements.begin(), elements.end(), element);
      if (here == elements.end()) return;
      // With icons A, B and blocks P, Q, going forward from the last element of P leads to the
      // first of Q, and from the last of Q to A. Going backward from the first element of P leads
      // to B, the front of the reversed icons.
      if (std::next(here) != elements.end()) {
        set_selection(ItemSelection(*std::next(here)));
      } else if (std::next(at) != blocks.end()) {
        visit = *std::next(at);
      } else if (!icons.empty()) {
        set_selection(ItemSelection(icons.front()));
      } else if (blocks.front() != block) {
        visit = blocks.front();
      } else {
        // The only block wraps to its own front element here, under the lock already held; going
        // through visit would lock it anew.
        set_selection(ItemSelection(elements.front()));
      }
    }
    if (visit) select_first_element(visit);
  }
}

}  // namespace yoreva::core
