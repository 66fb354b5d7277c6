/*
 * Lays out, paints and animates the image palette, and starts drags from it. UpdateLayout writes
 * the rectangles that HitTest, DrawContents and OnTimer read, so it must run after a change to the
 * groups or their expansion. Animation is split in three: OnMotion requests a start by setting an
 * image's frame to 0, OnTimer decides when a repaint is due, and DrawContents advances the frame
 * through StepImageFrame. The thumbnail surface, frame number and next frame time live in the
 * image itself, shared by these steps.
 */
#include "app/creator/ImageSourcePanel.h"

#include "app/component/StageDataObjects.h"
#include "common/ui/ywDropSource.h"

#include <algorithm>
#include <chrono>

namespace yoreva::app {

namespace {

// wxTRANSLATE only marks the text for the message catalogue and leaves it untranslated, which
// suits an object built before any locale is set up.
const SourcePanelKind kImageKind{is_image_pack_path, &open_image_pack_function, wxTRANSLATE("Download Images"),
                                 kImageIndexPath};

constexpr std::int64_t kShortestFrame = 30;  // ms

// The steady clock never jumps back, so a change of the system time cannot stall or rush an
// animation.
std::int64_t SteadyNow() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

wxRect CellOf(const ImageSourceData& image) { return wxRect(image.cell[0], image.cell[1], image.cell[2], image.cell[3]); }

void SetCell(ImageSourceData& image, const wxRect& r) {
  image.cell[0] = r.x;
  image.cell[1] = r.y;
  image.cell[2] = r.width;
  image.cell[3] = r.height;
}

// Durations are in milliseconds and times in nanoseconds. A frame stored with 10 ms, or with no
// duration at all, ends 30,000,000 ns after now.
std::int64_t FrameEnd(const ImageSourceData::Entity& entity, std::size_t index, std::int64_t now) {
  const std::int64_t duration = index < entity.durations.size() ? entity.durations[index] : 0;
  return now + std::max(duration, kShortestFrame) * 1000000;
}

constexpr int kCentred = wxEXPAND | wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

}  // namespace

// The frame number is a small state machine: -2 means the first frame must be put on the
// thumbnail, -1 at rest, 0 start requested, and 1 up to the frame count names the next step. With
// three frames a run goes 0, 1, 2, 3 and back to -1, where further calls change nothing until a
// new start request.
bool StepImageFrame(ImageSourceData& image, const ImageSourceData::Entity& entity, std::int64_t now) {
  if (entity.frames.empty()) return false;
  const int count = static_cast<int>(entity.frames.size());
  if (image.frame == -2) {
    image.thumbnail.SetMat(entity.frames[0]);
    image.frame = -1;
    return true;
  }
  if (image.frame < 0) return false;
  // The start step only sets the time at which the first frame ends. The thumbnail is untouched,
  // so nothing is reported as changed.
  if (image.frame == 0) {
    image.frame = 1;
    image.next_frame_time = FrameEnd(entity, 0, now);
    return false;
  }
  // At most one step is taken per call, however late it comes, so a delayed paint slows the
  // animation down instead of skipping frames.
  if (image.next_frame_time >= now) return false;
  if (image.frame < count) {
    const auto n = static_cast<std::size_t>(image.frame);
    image.thumbnail.SetMat(entity.frames[n]);
    image.next_frame_time = FrameEnd(entity, n, now);
    image.frame += 1;
    return true;
  }
  // The frame number has reached the count: the last frame has had its time, and the first one
  // returns for the rest state.
  image.thumbnail.SetMat(entity.frames[0]);
  image.frame = -1;
  return true;
}

ImageSourcePanel::ImageSourcePanel(wxWindow* parent, const wxPoint& position, const wxString& name)
    : SourcePanelFrame(parent, position, name, kImageKind),
      model(std::make_shared<ImageSourceModel>(this)),
      timer_(this, kTimerId) {
  // The base's constructor ignores the position; sizers place the palette.
  if (position != wxDefaultPosition) Move(position);
  Bind(wxEVT_LEFT_DOWN, &ImageSourcePanel::OnLeftDown, this);
  Bind(wxEVT_LEFT_DCLICK, &ImageSourcePanel::OnLeftDClick, this);
  Bind(wxEVT_MOTION, &ImageSourcePanel::OnMotion, this);
  Bind(wxEVT_TIMER, &ImageSourcePanel::OnTimer, this, kTimerId);
  FollowGroups(*model);
}

ImageSourcePanel::~ImageSourcePanel() {
  // Stopped first, so that no tick can look at the lists cleared below.
  timer_.Stop();
  download_window_ = nullptr;
  animating_.clear();
  ClearHover();
  connection_.disconnect();
  groups_.clear();
}

// ----- layout and hit test -----

void ImageSourcePanel::UpdateLayout() {
  const int width = ViewWidth();
  // For a width of 200 this gives 3 columns and a margin of 10. The minimum of one column keeps
  // the divisions below valid in a very narrow panel, where the margin turns negative and the cell
  // is cut equally on both sides.
  const int columns = std::max(1, width / kCell);
  const int margin = (width - columns * kCell) / 2;
  int y = 0;
  for (const auto& group : groups_) {
    PlaceHeader(group->header_rect, group->menu_rect, y, width);
    y += kHeaderHeight;
    if (group->expanded) {
      const auto& images = group->sources();
      const int count = static_cast<int>(images.size());
      // Rounds up, so 7 images in 3 columns need 3 rows. The extra 12 pixels of the body are 6
      // above the first row and 6 below the last; image 4 then sits in column 1 of row 1.
      const int rows = (count + columns - 1) / columns;
      group->body_rect = wxRect(0, y, width, rows * kCell + 12);
      for (int k = 0; k < count; ++k) {
        SetCell(*images[static_cast<std::size_t>(k)],
                wxRect(margin + (k % columns) * kCell, y + 6 + (k / columns) * kCell, kCell, kCell));
      }
      y += group->body_rect.height;
    } else {
      group->body_rect = wxRect(0, y, width, 0);
      if (group->listed) {
        // Empty cells intersect nothing, so OnTimer drops the images of a collapsed group from the
        // animation.
        for (const auto& image : group->sources_) SetCell(*image, wxRect(0, 0, 0, 0));
      }
    }
    y += kGroupGap;
  }
  FinishLayout(y);
}

ImageSourcePanel::Target ImageSourcePanel::HitTest(const wxPoint& p) const {
  // The binary search relies on groups being stored from top to bottom. It finds the first group
  // whose last row is not above the point; for a collapsed group that is the last row of its
  // header.
  const auto group = std::partition_point(groups_.begin(), groups_.end(), [&p](const auto& g) {
    return g->body_rect.y + g->body_rect.height - 1 < p.y;
  });
  if (group != groups_.end()) {
    if ((*group)->header_rect.Contains(p)) return *group;
    if ((*group)->expanded && (*group)->body_rect.Contains(p)) {
      const auto& images = (*group)->sources_;
      // Row-major cells: first the row reaching down to the point, then the column in it.
      const auto row = std::partition_point(images.begin(), images.end(), [&p](const auto& image) {
        return image->cell[1] + image->cell[3] - 1 < p.y;
      });
      if (row != images.end()) {
        const int top = (*row)->cell[1];
        const auto row_end = std::find_if(row, images.end(), [top](const auto& image) { return image->cell[1] != top; });
        // The search is limited to one row because x grows only within a row. It can also stop at
        // a cell that the point misses, for example from the left margin, hence the Contains test
        // that follows.
        const auto cell = std::partition_point(row, row_end, [&p](const auto& image) {
          return image->cell[0] + image->cell[2] - 1 < p.x;
        });
        if (cell != row_end && CellOf(**cell).Contains(p)) return *cell;
      }
    }
  }
  if (add_cell_.Contains(p)) return add_button();
  if (download_cell_.Contains(p)) return download_button();
  return Target();
}

// ----- drawing -----

void ImageSourcePanel::DrawContents(cairo_t* context, const wxSize&) {
  const std::int64_t now = SteadyNow();
  const wxRect visible = GetVisibleRect();
  const int visible_bottom = visible.y + visible.height;
  for (const auto& group : groups_) {
    // Groups are in vertical order: those above the view are skipped, and the first one below it
    // ends the loop. The cells inside a body are treated the same way.
    if (group->body_rect.y + group->body_rect.height < visible.y) continue;
    if (group->header_rect.y >= visible_bottom) break;
    if (group->header_rect.Intersects(visible)) {
      // Banners are loaded when their header first comes into view. While one has no surface, each
      // paint tries again.
      if (!group->banner.surface()) group->LoadBanner();
      const auto* hovered = std::get_if<std::shared_ptr<ImageSourceGroup>>(&hover_);
      const bool is_hovered = hovered && *hovered == group;
      DrawHeader(context, group->banner, group->header_rect, group->menu_rect, is_hovered, is_hovered && menu_hover_);
    }
    if (!group->expanded) continue;
    DrawBodyFrame(context, group->body_rect, group->colour);
    const auto* hovered = std::get_if<std::shared_ptr<ImageSourceData>>(&hover_);
    for (const auto& image : group->sources_) {
      const wxRect cell = CellOf(*image);
      if (cell.y + cell.height < visible.y) continue;
      if (cell.y >= visible_bottom) break;
      if (hovered && *hovered == image) {
        cairo_set_source_rgb(context, 65 / 255.0, 65 / 255.0, 68 / 255.0);
        cairo_rectangle(context, cell.x, cell.y, cell.width, cell.height);
        cairo_fill(context);
      }
      // Reached only for images in view, so GetEntity is not called here for those scrolled out.
      // No frames yet means an empty cell for this paint.
      const ImageSourceData::Entity& entity = image->GetEntity();
      if (entity.frames.empty()) continue;
      StepImageFrame(*image, entity, now);
      if (image->thumbnail.surface()) image->thumbnail.Paint(context, cell, kCentred, 1.0f);
    }
  }
  DrawCells(context, std::holds_alternative<add_button>(hover_), std::holds_alternative<download_button>(hover_));
}

// ----- animation -----

void ImageSourcePanel::OnMotion(wxMouseEvent& event) {
  const wxPoint point = ContentPointAt(event.GetPosition());
  const Target target = HitTest(point);
  if (const auto* image = std::get_if<std::shared_ptr<ImageSourceData>>(&target); image && animate) {
    // An image is listed once, however many motion events arrive over it.
    if (std::find(animating_.begin(), animating_.end(), *image) == animating_.end()) animating_.push_back(*image);
    // Every motion over the image starts it again.
    if ((*image)->entity_.frames.size() > 1) (*image)->frame = 0;
    timer_.Start(kTimerPeriod, wxTIMER_CONTINUOUS);
    Refresh();
  }
  HoverAt(point);
  event.Skip();
}

void ImageSourcePanel::OnTimer(wxTimerEvent&) {
  // The timer runs for one more tick after the last image has left the list, and stops here.
  if (animating_.empty()) {
    timer_.Stop();
    return;
  }
  const std::int64_t now = SteadyNow();
  const wxRect visible = GetVisibleRect();
  const bool shown = IsShownOnScreen();
  bool repaint = false;
  std::vector<std::shared_ptr<ImageSourceData>> kept;
  for (const auto& image : animating_) {
    // An image stays listed while it is playing and visible. A finished one has frame -1 and
    // leaves.
    if (shown && animate && image->frame >= 0 && CellOf(*image).Intersects(visible)) {
      kept.push_back(image);
      // The tick does not advance the frame itself; the repaint does, through DrawContents.
      if (image->next_frame_time < now) repaint = true;
    } else {
      // Makes the next paint put the first frame back, so an image cut off halfway does not keep a
      // middle frame.
      image->frame = -2;
      repaint = true;
    }
  }
  animating_ = std::move(kept);
  if (repaint) {
    Refresh();
    Update();
  }
}

// ----- buttons -----

void ImageSourcePanel::Toggle(const std::shared_ptr<ImageSourceGroup>& group) {
  group->expanded = !group->expanded;
  UpdateLayout();
  Refresh();
}

void ImageSourcePanel::OnLeftDown(wxMouseEvent& event) {
  const wxPoint point = ContentPointAt(event.GetPosition());
  const Target target = HitTest(point);
  if (const auto* group = std::get_if<std::shared_ptr<ImageSourceGroup>>(&target)) {
    // The menu area is tested before the rest of the header, which would otherwise toggle the
    // group.
    if ((*group)->menu_rect.Contains(point)) {
      ShowGroupMenu(*group);
    } else {
      Toggle(*group);
    }
  } else if (const auto* image = std::get_if<std::shared_ptr<ImageSourceData>>(&target)) {
    StartDrag(*image);
  } else if (std::holds_alternative<add_button>(target)) {
    AskAddFolder();
  } else if (std::holds_alternative<download_button>(target)) {
    OpenDownloadWindow();
  }
  event.Skip();
}

// The second press of a quick pair arrives as a double click instead of a left-down event, so
// toggling here as well makes each press on a header count.
void ImageSourcePanel::OnLeftDClick(wxMouseEvent& event) {
  const Target target = HitTest(ContentPointAt(event.GetPosition()));
  if (const auto* group = std::get_if<std::shared_ptr<ImageSourceGroup>>(&target)) Toggle(*group);
  event.Skip();
}

void ImageSourcePanel::AskAddFolder() {
  SourcePanelBase::AskAddFolder();
  UpdateLayout();
}

// ----- dragging -----

wxBitmap ImageSourcePanel::DragPicture(ImageSourceData& image) {
  const ImageSourceData::Entity& entity = image.entity_;
  if (entity.frames.empty()) return wxBitmap();
  const double scale = GetContentScaleFactor();
  // A thumbnail not painted yet has no size of its own: the cell's is taken.
  wxSize size(kCell, kCell);
  if (cairo_surface_t* surface = image.thumbnail.surface()) {
    // Surface pixels are turned back into logical units: 120 pixels at a content scale of 2 give
    // 60.
    size = wxSize(static_cast<int>(cairo_image_surface_get_width(surface) / scale),
                  static_cast<int>(cairo_image_surface_get_height(surface) / scale));
  }
  size = FromDIP(size);
  ui::CairoRenderer renderer;
  renderer.Resize(size.x, size.y, 1.0);
  cairo_t* context = renderer.context();
  if (!context) return wxBitmap();
  cairo_set_source_rgb(context, 80 / 255.0, 80 / 255.0, 80 / 255.0);
  cairo_paint(context);
  ui::CairoImage first;
  // Painted from the stored frame and not from the thumbnail, so the drag shows the first frame
  // even while the image is playing.
  first.SetMat(entity.frames[0]);
  first.Paint(context, wxRect(wxPoint(0, 0), size), kCentred, 1.0f);
  return renderer.GetBitmap();
}

void ImageSourcePanel::StartDrag(const std::shared_ptr<ImageSourceData>& image) {
  // The panel holds the image until the drag loop has returned; the payload carries a token.
  dragged_ = image;
  const wxBitmap picture = DragPicture(*image);
  ImageSourceDataObject data;
  data.SetSharedPtr(image);
  ui::ywDropSource source(data, this);
  if (picture.IsOk()) {
    source.SetBitmap(picture);
    source.SetHotspot(wxPoint(picture.GetWidth() / 2, picture.GetHeight() / 2));
  }
  // Blocks until the drop or its cancellation, so the local data object and source live for the
  // whole drag.
  source.DoDragDrop(wxDrag_DefaultMove);
  dragged_.reset();
}

}  // namespace yoreva::app
