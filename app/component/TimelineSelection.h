#pragma once
// The cue selection of a timeline: the selected cues in timeline order, with the anchor and the
// moving end of a Shift range. Shared by the timeline view, its commands and the editor.
#include "core/model/Timeline.h"

#include <memory>
#include <vector>

namespace yoreva::app {

struct TimelineSelection {
  using Cue = std::shared_ptr<core::Timeline::Q>;

  // The selected cues in timeline order.
  std::vector<Cue> items;
  // Where a Shift range starts; empty when nothing is selected.
  Cue first;
  // Where a Shift range ends; empty when nothing is selected.
  Cue last;

  // The cue alone; an empty selection for no cue.
  static TimelineSelection FromQ(const Cue& cue) {
    TimelineSelection s;
    if (cue) {
      s.items.push_back(cue);
      s.first = s.last = cue;
    }
    return s;
  }
  // The cues, with the first and the last as the range's ends.
  static TimelineSelection FromItems(const std::vector<Cue>& cues) {
    TimelineSelection s;
    s.items = cues;
    if (!cues.empty()) {
      s.first = cues.front();
      s.last = cues.back();
    }
    return s;
  }

  bool empty() const { return items.empty(); }
  bool contains(const Cue& cue) const {
    for (const auto& c : items)
      if (c == cue) return true;
    return false;
  }
};

// The same cues in the same order and the same ends.
inline bool operator==(const TimelineSelection& a, const TimelineSelection& b) {
  return a.items == b.items && a.first == b.first && a.last == b.last;
}
inline bool operator!=(const TimelineSelection& a, const TimelineSelection& b) { return !(a == b); }

}  // namespace yoreva::app
