#pragma once
// A set of selected items of a scene, as a plain value: what the user picked on the stage, what
// an editing command acts on and what the engine highlights. `items` keeps the selection order;
// the three ordered sets answer "is it selected?" in logarithmic time. Selecting a block
// element also marks its block as selected (in `blocks`, not in `items`).
//
// A selection holds its items strongly and takes no item lock; it has no lock of its own, so
// its owner guards it. Block elements reach their block through the weak reference returned by
// `block()`, which is locked here.
//
// The item kinds are template parameters so that this header stands apart from the item
// classes: code that adds, tests or clones items of a kind includes that kind's header.
#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "core/model/ItemInterfaces.h"

namespace yoreva::core {

class Block;
class BlockElement;
class Icon;

template <class IconT, class BlockT, class ElementT>
struct BasicItemSelection {
  using ItemPtr = std::shared_ptr<IItem>;
  using ItemList = std::vector<ItemPtr>;

  BasicItemSelection() = default;
  explicit BasicItemSelection(const ItemPtr& item) { Add(item); }
  explicit BasicItemSelection(const std::shared_ptr<IconT>& icon) { AddIcon(icon); }
  explicit BasicItemSelection(const std::shared_ptr<BlockT>& block) { AddBlock(block); }
  explicit BasicItemSelection(const std::shared_ptr<ElementT>& element) { AddElement(element); }

  // The selection an editing command acts on: every block element is replaced by its block
  // (elements of blocks that are gone are left out), so the result holds no elements.
  static BasicItemSelection FromItems(const ItemList& list) {
    BasicItemSelection s;
    for (const ItemPtr& item : list) {
      if (auto element = std::dynamic_pointer_cast<ElementT>(item)) {
        if (auto block = element->block().lock()) {
          s.blocks.insert(block);
          s.Append(block);
        }
      } else {
        s.Add(item);
      }
    }
    return s;
  }

  // Fresh, unconnected copies of the icons and blocks of FromItems(list), in the same order.
  static BasicItemSelection Clone(const ItemList& list) {
    const BasicItemSelection source = FromItems(list);
    BasicItemSelection s;
    for (const ItemPtr& item : source.items) {
      if (auto icon = std::dynamic_pointer_cast<IconT>(item)) {
        if (std::shared_ptr<IconT> copy = icon->clone()) {
          s.icons.insert(copy);
          s.Append(copy);
        }
      } else if (auto block = std::dynamic_pointer_cast<BlockT>(item)) {
        if (std::shared_ptr<BlockT> copy = block->clone()) {
          s.blocks.insert(copy);
          s.Append(copy);
        }
      }
    }
    return s;
  }

  bool HasItems() const { return !items.empty(); }
  bool ContainsIcon(const std::shared_ptr<IconT>& icon) const { return icons.count(icon) != 0; }
  // Also true for a block of which only an element is selected.
  bool ContainsBlock(const std::shared_ptr<BlockT>& block) const { return blocks.count(block) != 0; }
  bool ContainsElement(const std::shared_ptr<ElementT>& element) const { return elements.count(element) != 0; }

  // By the item's kind; false for other kinds and for null.
  bool Contains(const ItemPtr& item) const {
    if (auto icon = std::dynamic_pointer_cast<IconT>(item)) return ContainsIcon(icon);
    if (auto block = std::dynamic_pointer_cast<BlockT>(item)) return ContainsBlock(block);
    if (auto element = std::dynamic_pointer_cast<ElementT>(item)) return ContainsElement(element);
    return false;
  }

  // By the item's kind; other kinds are ignored.
  void Add(const ItemPtr& item) {
    if (auto icon = std::dynamic_pointer_cast<IconT>(item)) {
      AddIcon(icon);
    } else if (auto block = std::dynamic_pointer_cast<BlockT>(item)) {
      AddBlock(block);
    } else if (auto element = std::dynamic_pointer_cast<ElementT>(item)) {
      AddElement(element);
    }
  }

  void AddIcon(const std::shared_ptr<IconT>& icon) {
    if (!icon) return;
    icons.insert(icon);
    Append(icon);
  }

  void AddBlock(const std::shared_ptr<BlockT>& block) {
    if (!block) return;
    blocks.insert(block);
    Append(block);
  }

  // Marks the element's block as selected too; nothing when the block is gone.
  void AddElement(const std::shared_ptr<ElementT>& element) {
    if (!element) return;
    auto block = element->block().lock();
    if (!block) return;
    blocks.insert(block);
    elements.insert(element);
    Append(element);
  }

  // Puts the item at the end of `items`, moving it there when it is already selected.
  void Append(const ItemPtr& item) {
    Remove(item);
    items.push_back(item);
  }

  // Takes the item out of `items` only; the sets stay.
  void Remove(const ItemPtr& item) {
    items.erase(std::remove_if(items.begin(), items.end(),
                               [&](const ItemPtr& entry) { return entry.get() == item.get(); }),
                items.end());
  }

  void RemoveIcon(const std::shared_ptr<IconT>& icon) {
    if (!icon) return;
    icons.erase(icon);
    Remove(icon);
  }

  // The block stays selected while another of its elements is; nothing when the block is gone.
  void RemoveElement(const std::shared_ptr<ElementT>& element) {
    if (!element) return;
    auto block = element->block().lock();
    if (!block) return;
    elements.erase(element);
    const bool sibling_left = std::any_of(elements.begin(), elements.end(), [&](const std::shared_ptr<ElementT>& e) {
      return e->block().lock() == block;
    });
    if (!sibling_left) blocks.erase(block);
    Remove(element);
  }

  // Adds an icon or element that is not selected and removes one that is; blocks and other
  // items leave the selection as it is.
  void Toggle(const ItemPtr& item) {
    if (auto icon = std::dynamic_pointer_cast<IconT>(item)) {
      if (ContainsIcon(icon)) {
        RemoveIcon(icon);
      } else {
        AddIcon(icon);
      }
    } else if (auto element = std::dynamic_pointer_cast<ElementT>(item)) {
      if (ContainsElement(element)) {
        RemoveElement(element);
      } else {
        AddElement(element);
      }
    }
  }

  void Clear() { *this = BasicItemSelection(); }

  friend bool operator==(const BasicItemSelection& a, const BasicItemSelection& b) {
    return a.items == b.items && a.icons == b.icons && a.blocks == b.blocks && a.elements == b.elements;
  }
  friend bool operator!=(const BasicItemSelection& a, const BasicItemSelection& b) { return !(a == b); }

  // The selected items in selection order, each once.
  ItemList items;
  std::set<std::shared_ptr<IconT>> icons;
  std::set<std::shared_ptr<BlockT>> blocks;
  std::set<std::shared_ptr<ElementT>> elements;
};

using ItemSelection = BasicItemSelection<Icon, Block, BlockElement>;

}  // namespace yoreva::core
