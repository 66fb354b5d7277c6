#pragma once
// The creator's sound palette at the right of the stage: the sound groups of its model (installed
// packs and watched folders) as 50-DIP banners, and under an opened group its folder tree as
// 30-DIP rows, folders before sounds at every level, in the group's sort order. A click on a sound
// plays it once on the engine's sampler; dragging a sound carries it to the stage or the loop
// editor. The group menu sorts a group's listing up or down, which the library list keeps.
//
// GUI thread only, except `sample_rate`, which the engine's audio-format signal stores from its
// own thread.
#include "app/creator/SourceModels.h"
#include "app/creator/SourcePanelFrame.h"
#include "core/audio/AudioSampler.h"

#include <atomic>
#include <memory>
#include <vector>

namespace yoreva::app {

class SoundSourcePanel : public SourcePanelFrame<SoundSourceGroup, SoundSourceTree, SoundSourceData> {
 public:
  // One laid-out row (DIP, content coordinates): a group's header, a folder or a sound.
  struct LayoutEntry {
    wxRect rect;
    Target target;
  };

  // Rows of a group's tree: height, the gap after each, the indent of each level.
  static constexpr int kRowHeight = 30;
  static constexpr int kRowGap = 2;
  static constexpr int kIndent = 6;
  // The group menu's sort entries.
  static constexpr int kSortAscend = 5120;
  static constexpr int kSortDescend = 5121;

  explicit SoundSourcePanel(wxWindow* parent);
  ~SoundSourcePanel() override;

  // Lays the groups and their opened trees out anew, then the cells, and repaints.
  void UpdateLayout() override;
  // Appends the rows of `node`'s listing from `cursor` on, opened folders with their rows under
  // them, and moves `cursor` past them.
  void LayoutTree(SoundSourceTree& node, int sort, int x, int& cursor, int width, int height, int indent, int gap);
  // The target at a content point (DIP).
  Target HitTest(const wxPoint& point) const override;
  // The group's listing order (0 ascending, 1 descending), laid out and saved in the library list.
  void SetSort(const std::shared_ptr<SoundSourceGroup>& group, int sort);
  void DrawContents(cairo_t* context, const wxSize& content_size) override;

  ItemSourceModel& SourceModel() override { return *model; }
  std::shared_ptr<ItemSourceModel> SharedSourceModel() override { return model; }

  const std::shared_ptr<SoundSourceData>& pressed() const { return pressed_; }
  const core::AudioSampler::PlayHandle& preview() const { return preview_; }
  const ui::CairoImage& closed_folder_icon() const { return closed_folder_icon_; }
  const ui::CairoImage& open_folder_icon() const { return open_folder_icon_; }

  // Set by the creator's handler right after construction.
  std::shared_ptr<core::AudioSampler> sampler;
  // The rate previews are converted to; 0 until the engine reports its format.
  std::atomic<int> sample_rate{0};
  const std::shared_ptr<SoundSourceModel> model = std::make_shared<SoundSourceModel>(this);
  // Every laid-out row in display order.
  std::vector<LayoutEntry> row_list;

 protected:
  // The sort entries first, then the frame's.
  void ShowGroupMenuOf(const std::shared_ptr<SoundSourceGroup>& group) override;
  void OnLeaveWindow(wxMouseEvent& event) override;

 private:
  // Plays the sound once, replacing the preview; nothing when it cannot be decoded.
  void Preview(const SoundSourceData& sound);
  void DragSound();
  void DrawRow(cairo_t* context, const LayoutEntry& row, double scale);
  wxBitmap RenderSoundRowLabel(const SoundSourceData& sound, double width, double height, bool hovered, double scale);

  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);

  core::AudioSampler::PlayHandle preview_;
  std::shared_ptr<SoundSourceData> pressed_;
  ui::CairoImage closed_folder_icon_;
  ui::CairoImage open_folder_icon_;
};

}  // namespace yoreva::app
