#pragma once
// Where a row dragged over a vertical list of rows would land. The rows are in list order, each
// with the item it shows (`member`) and its rectangle (`rect`, content coordinates, tops rising).
// GUI thread only.
#include <wx/gdicmn.h>

#include <algorithm>

namespace yoreva::app {

// The item before which `item`, dropped at content point `p`, would go: the item itself when the
// drop leaves it in place (its own row, or above the row after it), empty for the end of the list.
template <class Rows, class Row, class Item>
Item FindRowInsertBefore(const Rows& rows, Item Row::*member, const Item& item, const wxPoint& p) {
  const auto own = std::find_if(rows.begin(), rows.end(), [&](const auto& row) { return row.*member == item; });
  const bool listed = own != rows.end();
  if (listed && own->rect.Contains(p)) return item;
  const auto bottom = [](const auto& row) { return row.rect.y + row.rect.height - 1; };
  if (!listed || p.y < bottom(*own)) {
    const auto end = listed ? own : rows.end();
    const auto found = std::partition_point(rows.begin(), end, [&](const auto& row) { return bottom(row) < p.y; });
    if (found != end) return (*found).*member;
    return listed ? item : Item();
  }
  const auto found = std::partition_point(own, rows.end(), [&](const auto& row) { return row.rect.y <= p.y; });
  return found != rows.end() ? (*found).*member : Item();
}

}  // namespace yoreva::app
