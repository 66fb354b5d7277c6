#include "core/UILayer.h"

#include "core/Core.h"
#include "core/Session.h"

#include <boost/thread/lock_guard.hpp>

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
    store_selection(ItemSelection());
  }
  wake();
}

void UILayer::store_selection(const ItemSelection& selection) {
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

void UILayer::navigate_selection_by_key(bool) {}

}  // namespace yoreva::core
