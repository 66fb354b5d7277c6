/*
 * Turns the groups of the sound model into a flat list of rows and serves both drawing and the
 * pointer from it. UpdateLayout rebuilds row_list from groups_ and their opened folders, top to
 * bottom; HitTest and DrawContents find their place in it by binary search, so a change to what is
 * expanded or how it is sorted has to be followed by a new layout. The pointer handlers turn a
 * position into a target through HitTest. A press on a sound is kept in pressed_: a release on the
 * same sound plays it, while a motion with the button down drags it instead.
 */
#include "app/creator/SoundSourcePanel.h"

#include "app/Images.h"
#include "app/component/LabelBitmap.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/ItemSourceDownload.h"
#include "core/function/ItemValues.h"
#include "core/media/AudioData.h"

#include <wx/menu.h>

#include <algorithm>
#include <cmath>

namespace yoreva::app {

namespace {

// wxTRANSLATE marks the text for the translation catalogue but leaves it untranslated: this
// constant is built before main runs, when no language is chosen yet, so the lookup has to come
// later.
const SourcePanelKind kSoundKind{is_sound_pack_path, &open_sound_pack_function, wxTRANSLATE("Download Sounds"),
                                 kSoundIndexPath};

const wxColour kBody(49, 49, 51);
const wxColour kHoveredRow(81, 81, 85);
const wxColour kSoundRow(72, 72, 74);
const wxColour kSoundGrip(49, 50, 51);

// The drag picture of a sound: its row, 190 DIP wide.
constexpr int kDragPictureWidth = 190;

// Where the names start in the rows (DIP): after the grip of a sound, after the picture of a folder.
constexpr int kSoundNameX = 16;
constexpr int kFolderNameX = 36;

void FillRect(cairo_t* context, const wxRect& r, const wxColour& colour) {
  ui::SetSourceColour(context, colour);
  cairo_rectangle(context, r.x, r.y, r.width, r.height);
  cairo_fill(context);
}

// Null when the target holds another alternative. The pointer leads into `target` itself and ends
// with it; OnLeftDown therefore copies the shared pointer when it keeps a sound.
template <class T>
const std::shared_ptr<T>* As(const SoundSourcePanel::Target& target) {
  return std::get_if<std::shared_ptr<T>>(&target);
}

}  // namespace

SoundSourcePanel::SoundSourcePanel(wxWindow* parent)
    : SourcePanelFrame(parent, wxDefaultPosition, "panel", kSoundKind) {
  Bind(wxEVT_LEFT_DOWN, &SoundSourcePanel::OnLeftDown, this);
  // On this toolkit the second press of a double click comes as the double click alone.
  Bind(wxEVT_LEFT_DCLICK, &SoundSourcePanel::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &SoundSourcePanel::OnLeftUp, this);
  Bind(wxEVT_MOTION, &SoundSourcePanel::OnMotion, this);
  const double scale = GetContentScaleFactor();
  ui::update_cairo_surface(closed_folder_icon_, res::loadFolderImage(false, scale), scale);
  ui::update_cairo_surface(open_folder_icon_, res::loadFolderImage(true, scale), scale);
  FollowGroups(*model);
}

SoundSourcePanel::~SoundSourcePanel() {
  // The preview's functions are the panel's: its track leaves the sampler now, without them
  // being called.
  preview_.remove();
  download_window_ = nullptr;
  // The pressed sound, the hovered target and the rows share ownership of groups, folders and
  // sounds, so they are let go before groups_ is.
  pressed_.reset();
  ClearHover();
  row_list.clear();
  connection_.disconnect();
  groups_.clear();
}

// ----- layout -----

void SoundSourcePanel::UpdateLayout() {
  const int width = ViewWidth();
  row_list.clear();
  int y = 0;
  for (const auto& group : groups_) {
    PlaceHeader(group->header_rect, group->menu_rect, y, width);
    // The full width of the view.
    group->header_rect.width = width;
    row_list.push_back({group->header_rect, group});
    if (group->expanded && group->root) {
      // The root has no row that could be opened or closed; the group's own flag decides whether
      // its tree is laid out.
      group->root->expanded = true;
      // With a header of 50 at y = 0 the rows start at 56. Three rows of 30 with a gap of 2 move
      // the cursor to 152, so the body covers 50 to 151 and the gap after the last row is its
      // lower margin.
      int cursor = y + kHeaderHeight + 6;
      LayoutTree(*group->root, group->sort, 1, cursor, width - 2, kRowHeight, kIndent, kRowGap);
      group->body_rect = wxRect(0, y + kHeaderHeight, width, cursor - (y + kHeaderHeight));
      y = cursor;
    } else {
      // An empty body still needs its place: its GetBottom() is the last pixel row of the header,
      // which DrawContents compares with the view to skip the group.
      group->body_rect = wxRect(0, y + kHeaderHeight, width, 0);
      y += kHeaderHeight;
    }
    y += kGroupGap;
  }
  FinishLayout(y);
}

void SoundSourcePanel::LayoutTree(SoundSourceTree& node, int sort, int x, int& cursor, int width, int height,
                                  int indent, int gap) {
  // The listing is read from the resource at the first call and after an invalidation. Since
  // closed folders are not descended into, their contents are not read until they are opened.
  SoundSourceTree::Entity& entity = node.entity();
  const auto lay_folder = [&](const std::shared_ptr<SoundSourceTree>& folder) {
    if (!folder) return;
    folder->row_rect = wxRect(x, cursor, width, height);
    row_list.push_back({folder->row_rect, folder});
    cursor += height + gap;
    // The indent is taken from the width as well, so the right edges stay aligned: x 1 with width
    // 198 becomes x 7 with width 192, both ending at 199.
    if (folder->expanded) LayoutTree(*folder, sort, x + indent, cursor, width - indent, height, indent, gap);
  };
  const auto lay_sound = [&](const std::shared_ptr<SoundSourceData>& sound) {
    if (!sound) return;
    row_list.push_back({wxRect(x, cursor, width, height), sound});
    cursor += height + gap;
  };
  // The listings are ordered by path. Descending order walks each one backwards on its own, which
  // keeps folders before sounds; a `sort` other than 0 counts as descending.
  if (sort == 0) {
    for (const auto& [name, folder] : entity.folders) lay_folder(folder);
    for (const auto& [name, sound] : entity.sounds) lay_sound(sound);
  } else {
    for (auto it = entity.folders.rbegin(); it != entity.folders.rend(); ++it) lay_folder(it->second);
    for (auto it = entity.sounds.rbegin(); it != entity.sounds.rend(); ++it) lay_sound(it->second);
  }
}

SoundSourcePanel::Target SoundSourcePanel::HitTest(const wxPoint& p) const {
  // The rows go down the content: the first whose last pixel row is at or below the point.
  const auto row = std::lower_bound(row_list.begin(), row_list.end(), p.y, [](const LayoutEntry& entry, int y) {
    // GetBottom() is the last pixel row inside the rectangle. A row at y 56 with height 30 ends at
    // 85: y 85 finds it, while y 86 finds the next row at 88, whose Contains() then fails, so a
    // point in the gap hits no row.
    return entry.rect.GetBottom() < y;
  });
  if (row != row_list.end() && row->rect.Contains(p)) return row->target;
  if (add_cell_.Contains(p)) return add_button{};
  if (download_cell_.Contains(p)) return download_button{};
  return std::monostate{};
}

// ----- sorting -----

void SoundSourcePanel::SetSort(const std::shared_ptr<SoundSourceGroup>& group, int sort) {
  if (!group) return;
  group->sort = sort;
  UpdateLayout();
  // Taken after the layout, for the save alone. Save writes the whole library list, not just this
  // group.
  ItemSourceModel::Lock lock(*model);
  model->Save(lock);
}

// ----- drawing -----

void SoundSourcePanel::DrawContents(cairo_t* context, const wxSize&) {
  const wxRect visible = GetVisibleRect();
  const double scale = GetContentScaleFactor();
  for (const auto& group : groups_) {
    // The body lies below the header, so its bottom decides whether the group is out of view. A
    // group whose header has scrolled away still gets the frame of its body.
    if (group->body_rect.GetBottom() < visible.y) continue;
    if (group->header_rect.y > visible.GetBottom()) break;
    if (group->header_rect.Intersects(visible)) {
      const auto* hovered = std::get_if<std::shared_ptr<SoundSourceGroup>>(&hover_);
      const bool is_hovered = hovered && *hovered == group;
      DrawHeader(context, group->banner, group->header_rect, group->menu_rect, is_hovered, is_hovered && menu_hover_);
    }
    // Drawn before the rows, which are painted over it.
    if (group->expanded) DrawBodyFrame(context, group->body_rect, group->colour);
  }
  // The rows are in display order: from the first that reaches into the view to the last that
  // starts in it.
  auto row = std::lower_bound(row_list.begin(), row_list.end(), visible.y,
                              [](const LayoutEntry& entry, int y) { return entry.rect.GetBottom() < y; });
  for (; row != row_list.end() && row->rect.y <= visible.GetBottom(); ++row) DrawRow(context, *row, scale);
  DrawCells(context, std::holds_alternative<add_button>(hover_), std::holds_alternative<download_button>(hover_));
}

void SoundSourcePanel::DrawRow(cairo_t* context, const LayoutEntry& row, double scale) {
  const wxRect& r = row.rect;
  if (r.width <= 0 || r.height <= 0) return;
  // Targets are equal when they hold the same alternative and the same object, so two sounds of
  // equal name are not highlighted together.
  const bool hovered = row.target == hover_;
  // The list also contains the group headers. They match neither branch here, as DrawContents has
  // already drawn them with their banners.
  if (const auto* folder = As<SoundSourceTree>(row.target)) {
    const wxBitmap label = RenderLabelBitmap(this, r.width, r.height, scale, hovered ? kHoveredRow : kBody,
                                             {{(*folder)->name, wxRect(FromDIP(kFolderNameX), 0, int(std::lround(r.width * scale)),
                                                                       int(std::lround(r.height * scale)))}});
    PaintBitmapScaled(context, label, r.x, r.y, r.width, r.height);
    const ui::CairoImage& icon = (*folder)->expanded ? open_folder_icon_ : closed_folder_icon_;
    icon.Paint(context, wxRect(r.x + 4, r.y, r.width - 4, r.height), wxALIGN_CENTER_VERTICAL, 1.0f);
  } else if (const auto* sound = As<SoundSourceData>(row.target)) {
    PaintBitmapScaled(context, RenderSoundRowLabel(**sound, r.width, r.height, hovered, scale), r.x, r.y, r.width,
                      r.height);
    // Three upright lines, one DIP wide and 7 DIP short of the row's top and bottom: 16 high in a
    // row of 30. They come after the label, which would cover them.
    for (int x : {2, 4, 6}) FillRect(context, wxRect(r.x + x, r.y + 7, 1, r.height - 14), kSoundGrip);
  }
}

wxBitmap SoundSourcePanel::RenderSoundRowLabel(const SoundSourceData& sound, double width, double height,
                                               bool hovered, double scale) {
  // The text's box is measured in the bitmap's pixels, the row in DIP: a row of 190 x 30 at scale
  // 1.5 gives 285 x 45.
  const wxRect text(FromDIP(kSoundNameX), 0, int(std::lround(width * scale)), int(std::lround(height * scale)));
  return RenderLabelBitmap(this, width, height, scale, hovered ? kHoveredRow : kSoundRow, {{sound.name, text}});
}

// ----- the pointer -----

void SoundSourcePanel::ShowGroupMenuOf(const std::shared_ptr<SoundSourceGroup>& group) {
  const int chosen = ShowGroupMenu(group, [&group](wxMenu& menu) {
    menu.AppendRadioItem(kSortAscend, _("ascend"));
    menu.AppendRadioItem(kSortDescend, _("descend"));
    // Neighbouring radio items form one group, so checking one clears the other; the separator
    // ends the group before further entries follow.
    menu.Check(group->sort == 0 ? kSortAscend : kSortDescend, true);
    menu.AppendSeparator();
  });
  // The subtraction turns the id into the sort value, 5120 into 0 and 5121 into 1. The two ids
  // must stay adjacent and in this order.
  if (chosen == kSortAscend || chosen == kSortDescend) SetSort(group, chosen - kSortAscend);
}

void SoundSourcePanel::OnLeftDown(wxMouseEvent& event) {
  // Any press ends the preview, wherever it lands.
  preview_.stop();
  const wxPoint point = ContentPointAt(event.GetPosition());
  // A copy, not a reference into row_list: the layouts below clear that list, and the copied
  // pointer keeps the group or folder alive meanwhile.
  const Target target = HitTest(point);
  if (const auto* group = As<SoundSourceGroup>(target)) {
    if ((*group)->menu_rect.Contains(point)) {
      ShowGroupMenuOf(*group);
    } else {
      (*group)->expanded = !(*group)->expanded;
      UpdateLayout();
    }
  } else if (const auto* folder = As<SoundSourceTree>(target)) {
    (*folder)->expanded = !(*folder)->expanded;
    UpdateLayout();
  } else if (const auto* sound = As<SoundSourceData>(target)) {
    // Not played yet, since the press may become a drag; OnLeftUp plays it.
    pressed_ = *sound;
  } else if (std::holds_alternative<add_button>(target)) {
    AskAddFolder();
  } else if (std::holds_alternative<download_button>(target)) {
    OpenDownloadWindow();
  }
  event.Skip();
}

void SoundSourcePanel::OnLeftUp(wxMouseEvent& event) {
  const Target target = HitTest(ContentPointAt(event.GetPosition()));
  // Compares the objects, not the names. A listing read anew between press and release reuses the
  // objects of unchanged paths, so the click still counts. Without a press pressed_ is null and
  // equals no row's sound.
  if (const auto* sound = As<SoundSourceData>(target); sound && *sound == pressed_) Preview(**sound);
  pressed_.reset();
  event.Skip();
}

void SoundSourcePanel::Preview(const SoundSourceData& sound) {
  if (!sampler || !sound.entry.resource) return;
  const std::unique_ptr<std::istream> stream = sound.entry.get_input_stream();
  if (!stream || !*stream) return;
  // A negative rate would become a huge unsigned number, hence the clamp to 0.
  const core::AudioData data = core::load_audio_data(*stream, std::uint32_t(std::max(0, sample_rate.load())));
  if (!data.samples) return;
  const core::AudioVolume volume;
  // The gain is copied into the function because `volume` ends with this call, while the sampler
  // asks for the gain as it mixes. The preview before was stopped by the press that led here.
  preview_ = sampler->add_track(
      data, 0, [gain = volume.gain] { return gain; }, [](core::AudioSampler::AudioTrackObject&, int) {},
      [](core::AudioSampler::AudioTrackObject&) {});
}

void SoundSourcePanel::OnMotion(wxMouseEvent& event) {
  HoverAt(ContentPointAt(event.GetPosition()));
  // There is no minimum distance: the first motion with the button down starts the drag, and the
  // sound is then not played on release.
  if (pressed_ && event.Dragging()) DragSound();
  event.Skip();
}

void SoundSourcePanel::OnLeaveWindow(wxMouseEvent& event) {
  // Index 0 is the empty target. With nothing hovered or pressed there is nothing to clear, and
  // the repaint is spared.
  if (hover_.index() != 0 || pressed_) {
    ClearHover();
    pressed_.reset();
    Refresh();
  }
  event.Skip();
}

void SoundSourcePanel::DragSound() {
  // Emptied before the drag starts, so that a motion handled during it cannot start a second one;
  // the local pointer keeps the sound alive until the drag returns.
  const std::shared_ptr<SoundSourceData> sound = std::move(pressed_);
  pressed_.reset();
  const double scale = GetContentScaleFactor();
  const wxBitmap picture = RenderSoundRowLabel(*sound, kDragPictureWidth, kRowHeight, false, scale);
  DragSharedPtr(this, SoundSourceDataObject::kFormat, sound, picture);
  pressed_.reset();
}

}  // namespace yoreva::app
