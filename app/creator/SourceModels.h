#pragma once
// The creator's image and sound libraries: the models behind the image and sound palettes, their
// groups (an imported pack or a watched folder each) and what the groups list.
//
// An image group lists the pictures, icon files and block files of its pack or folder once, when
// the palette first asks, and keeps the listing until its folder changes; the pictures are decoded
// into thumbnails on the model's loader thread, on demand. A sound group lists its folder tree
// lazily, one folder at a time, four levels deep.
//
// Groups and listings are made, used and released on the GUI thread only: each group holds a weak
// reference to its palette, and the toolkit's list of such references is not safe across threads.
// A pack download hands its verified pack to the GUI thread, which makes its group.
#include "app/creator/ImageSourceLoader.h"
#include "app/creator/ItemSource.h"
#include "app/creator/LibraryList.h"
#include "app/creator/SourceData.h"
#include "common/ui/CairoRenderer.h"
#include "core/io/Resource.h"

#include <wx/weakref.h>
#include <wx/window.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace yoreva::app {

// The roaming data folder that holds the list files and the pack folders.
std::wstring library_data_dir();

class ImageSourceModel;

struct ImageSourceGroup : ItemSourceGroup {
  ~ImageSourceGroup() override;

  // Forgets the listing and the banner and asks the panel for a new layout.
  void Invalidate() override;
  // The group's pictures, listed first when they are not.
  const std::vector<std::shared_ptr<ImageSourceData>>& sources();
  // Builds `banner` and `colour` (the pack's own banner, else one generated from its first
  // picture, else the placeholder).
  void LoadBanner();

  wxWeakRef<wxWindow> panel;
  std::shared_ptr<core::Resource> container;
  ui::CairoImage banner;
  std::wstring banner_name;
  // Blue, green, red, alpha, 0 to 1.
  float colour[4] = {0, 0, 0, 0};
  // The panel's layout state.
  bool expanded = false;
  wxRect header_rect, menu_rect, body_rect;
  bool listed = false;
  std::vector<std::shared_ptr<ImageSourceData>> sources_;
};

class ImageSourceModel : public ItemSourceModel, public std::enable_shared_from_this<ImageSourceModel> {
 public:
  // `panel` repaints after each decoded picture; it may be any window.
  explicit ImageSourceModel(wxWindow* panel);
  // Stops the loader first: decodings that never ran report a broken promise.
  ~ImageSourceModel() override;

  std::wstring GetLibraryDir() override;
  std::wstring GetConfigFile() override;
  void Load(const Lock& lock) override;
  void Save(const Lock& lock) override;
  std::shared_ptr<ItemSourceGroup> CreateLibraryGroup(const std::wstring& path, const std::wstring& name,
                                                      const std::string& hash) override;
  std::shared_ptr<ItemSourceGroup> CreateUserGroup(const std::wstring& path) override;

  wxWeakRef<wxWindow> panel;
  ImageSourceLoaderThread loader;

 private:
  std::shared_ptr<ImageSourceGroup> make_image_source_group(const std::shared_ptr<core::Resource>& container,
                                                            const std::wstring& prefix, const std::wstring& banner_name);
  // Lets the loader's queued repaints see that the model is gone.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

struct SoundSourceTree {
  struct Entity {
    std::map<std::wstring, std::shared_ptr<SoundSourceTree>, core::Utf16Less> folders;
    std::map<std::wstring, std::shared_ptr<SoundSourceData>, core::Utf16Less> sounds;
  };

  // The folder's listing, made first when it is not listed.
  Entity& entity();

  std::shared_ptr<core::Resource> resource;
  std::wstring name;
  int depth = 0;
  // The palette's display state: the folder's row, and whether its listing shows under it.
  wxRect row_rect;
  bool expanded = false;
  bool listed = false;
  Entity entity_;
};

struct SoundSourceGroup : ItemSourceGroup {
  ~SoundSourceGroup() override;

  // Marks the whole listed tree unlisted (its nodes and entries stay) and asks the palette for a
  // new layout.
  void Invalidate() override;
  void LoadBanner();

  wxWeakRef<wxWindow> window;
  ui::CairoImage banner;
  std::wstring banner_file = L"_banner.png";
  float colour[4] = {0, 0, 0, 0};
  std::shared_ptr<SoundSourceTree> root;
  bool expanded = false;
  // 0 ascending, 1 descending.
  int sort = 0;
  // The palette's layout state.
  wxRect header_rect, menu_rect, body_rect;
};

class SoundSourceModel : public ItemSourceModel, public std::enable_shared_from_this<SoundSourceModel> {
 public:
  explicit SoundSourceModel(wxWindow* window);
  ~SoundSourceModel() override;

  std::wstring GetLibraryDir() override;
  std::wstring GetConfigFile() override;
  void Load(const Lock& lock) override;
  void Save(const Lock& lock) override;
  std::shared_ptr<ItemSourceGroup> CreateLibraryGroup(const std::wstring& path, const std::wstring& name,
                                                      const std::string& hash) override;
  std::shared_ptr<ItemSourceGroup> CreateUserGroup(const std::wstring& path) override;

  wxWeakRef<wxWindow> window;

 private:
  std::shared_ptr<SoundSourceGroup> make_group(const std::wstring& path, int kind);
};

}  // namespace yoreva::app
