#pragma once
// The creator's image palette at the left of the stage: the image library's groups, each an
// expanded grid of 60-DIP thumbnails under its banner, over the shared source panel frame. A
// hovered thumbnail plays its animation once (while `animate` is set; the creator's handler
// clears it while a performance is ready or playing), driven by timer 6080 every 30 ms, and a
// press on a thumbnail drags the image to the stage. The panel owns the image library's model
// (loaded and saved at start-up). GUI thread only.
#include "app/creator/SourceModels.h"
#include "app/creator/SourcePanelFrame.h"

#include <wx/timer.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace yoreva::app {

// One frame step of a drawn image at `now` (steady-clock nanoseconds): shows its first frame the
// first time, then plays it once from a start request (frame 0), each frame shown at least 30 ms,
// ending on the first frame again. True when the shown frame changed.
bool StepImageFrame(ImageSourceData& image, const ImageSourceData::Entity& entity, std::int64_t now);

class ImageSourcePanel : public SourcePanelFrame<ImageSourceGroup, ImageSourceData> {
 public:
  static constexpr int kTimerId = 6080;
  static constexpr int kTimerPeriod = 30;  // ms
  static constexpr int kCell = 60;

  // The creator window passes the name "image source".
  ImageSourcePanel(wxWindow* parent, const wxPoint& position, const wxString& name);
  ~ImageSourcePanel() override;

  void UpdateLayout() override;
  Target HitTest(const wxPoint& point) const override;
  void DrawContents(cairo_t* context, const wxSize& contentSize) override;
  // Lays out instead of repainting at once (the loader's call after each decoded picture).
  void Update() override { UpdateLayout(); }
  void AskAddFolder() override;

  ItemSourceModel& SourceModel() override { return *model; }
  std::shared_ptr<ItemSourceModel> SharedSourceModel() override { return model; }

  // The picture shown under the pointer while `image` is dragged; empty without frames.
  wxBitmap DragPicture(ImageSourceData& image);

  const std::vector<std::shared_ptr<ImageSourceData>>& animating() const { return animating_; }
  bool timer_running() const { return timer_.IsRunning(); }
  const wxTimer& timer() const { return timer_; }
  // The drag in progress: the dragged image, null outside a drag.
  const std::shared_ptr<ImageSourceData>& dragged() const { return dragged_; }

  bool animate = true;
  const std::shared_ptr<ImageSourceModel> model;

 private:
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnTimer(wxTimerEvent& event);
  void StartDrag(const std::shared_ptr<ImageSourceData>& image);
  void Toggle(const std::shared_ptr<ImageSourceGroup>& group);

  wxTimer timer_;
  std::vector<std::shared_ptr<ImageSourceData>> animating_;
  std::shared_ptr<ImageSourceData> dragged_;
};

}  // namespace yoreva::app
