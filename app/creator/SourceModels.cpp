/*
 * Builds the groups of the image and sound palettes from their list files, reads the groups'
 * contents when first asked, and has thumbnails decoded in the background. Load turns the entries
 * of a list file into groups through CreateLibraryGroup and CreateUserGroup; Save writes the
 * model's groups back in their order. Listings are cached until Invalidate, and the next reading
 * takes over the objects of paths it already knew, so decoded frames, opened folders and pointers
 * held elsewhere survive it. A thumbnail passes from ImageSourceData::entity to the loader as a
 * task, and a later call of the same method collects the result after the loader's notification
 * has repainted the panel.
 */
#include "app/creator/SourceModels.h"

#include "app/App.h"
#include "app/Folders.h"
#include "app/component/StageDataObjects.h"
#include "app/creator/Banners.h"
#include "common/logger/Logger.h"
#include "common/util/StringUtil.h"
#include "common/util/Utf.h"
#include "core/io/EntryNames.h"
#include "core/io/FileStreams.h"
#include "core/io/ResourceLocator.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>

#include <chrono>
#include <functional>

namespace yoreva::app {

namespace fs = boost::filesystem;

namespace {

// Absolute against the current folder, with "/".
std::wstring absolute_path(const std::wstring& path) {
  return core::wide_path(fs::absolute(core::fs_path(core::with_slashes(path))));
}

std::wstring leaf_name(const std::wstring& path) {
  const std::vector<std::wstring> elements = core::path_elements(path);
  return elements.empty() ? std::wstring() : elements.back();
}

// The thumbnails' box: 60 pixels at content scale 1.
constexpr double kThumbnailSize = 60.0;

// The deepest folder level that a sound group lists below its root.
constexpr int kSoundTreeDepth = 4;

}  // namespace

// The cast also gives null when there is no application object at all, so code running without an
// App gets a folder below the user's data folder.
std::wstring library_data_dir() {
  if (auto* app = dynamic_cast<App*>(wxTheApp)) return app->config.app_data_dir;
  return join_path(join_path(user_data_dir(), L"BRENNIX DESIGN"), L"YOREVA RS2");
}

// ----- images -----

const ImageSourceData::Entity& ImageSourceData::entity(int size, ImageSourceLoader& loader) {
  // `size` matters only to the call that queues the decoding. Once that has succeeded, another
  // size still returns the first frames: asked for 60 and then for 90, the entry keeps those
  // fitted into 60.
  if (state == 0 && entry.resource) {
    // The task works on copies of the entry and the size and does not touch this object, which may
    // be gone before the loader gets to it.
    ImageDecodeTask task([entry = entry, size](std::vector<std::uint8_t>& work) {
      return load_entity(entry, cv::Size(size, size), work);
    });
    // The future has to be taken before the task is moved into the loader.
    pending = task.get_future();
    loader.Post(std::move(task));
    state = 1;
  }
  // A wait of one nanosecond merely asks whether the result is there, so painting is not held up
  // by a slow decoding.
  if (state == 1 && pending.valid() && pending.wait_for(std::chrono::nanoseconds(1)) != std::future_status::timeout) {
    try {
      // Rethrows what the decoding threw and leaves the future invalid. A result without frames is
      // no failure: it ends in state 2 and is not queued again.
      Entity result = pending.get();
      entity_.frames = std::move(result.frames);
      entity_.durations = std::move(result.durations);
      state = 2;
    } catch (const std::exception& e) {
      LOG(log::Error, "%s", e.what());
      state = 0;
    }
  }
  return entity_;
}

const ImageSourceData::Entity& ImageSourceData::GetEntity() {
  const std::shared_ptr<ImageSourceModel> owner = model.lock();
  // Without its model the entry has no loader; what was decoded before is still returned.
  if (!owner) return entity_;
  wxWindow* window = owner->panel.get();
  // The product is cut to whole pixels: scale 1.5 gives 90.
  const int size = window ? static_cast<int>(window->GetContentScaleFactor() * kThumbnailSize) : 0;
  return entity(size, owner->loader);
}

ImageSourceGroup::~ImageSourceGroup() = default;

void ImageSourceGroup::Invalidate() {
  // sources_ is left as it is, because the next listing looks in it for entries to reuse.
  listed = false;
  banner.Reset(nullptr, 1.0);
  if (panel) panel->Layout();
}

const std::vector<std::shared_ptr<ImageSourceData>>& ImageSourceGroup::sources() {
  // Without a container nothing is read and the group stays unlisted.
  if (listed || !container) return sources_;
  std::vector<std::shared_ptr<ImageSourceData>> listing;
  // Null when the model is gone. New entries then have no owner, and their GetEntity returns
  // without queueing a decoding.
  const std::shared_ptr<ImageSourceModel> owner = std::dynamic_pointer_cast<ImageSourceModel>(model.lock());
  for (const std::wstring& path : container->filelist(std::wstring())) {
    if (is_hidden_source_name(path)) continue;
    if (!IsImageFile(path) && !IsIconFile(path) && !IsBlockFile(path)) continue;
    std::shared_ptr<ImageSourceData> data;
    // A known path keeps its object and with it the thumbnail, the animation state and a decoding
    // under way. Entries whose path is no longer listed are not carried over.
    for (const auto& old : sources_) {
      if (old->entry.path == path) data = old;
    }
    if (!data) {
      data = std::make_shared<ImageSourceData>();
      data->entry = core::ResourceEntry(container, path);
      data->model = owner;
    }
    listing.push_back(std::move(data));
  }
  // Replaced after the loop, which still searches the old entries. References into the former
  // vector's elements end here.
  sources_ = std::move(listing);
  listed = true;
  return sources_;
}

void ImageSourceGroup::LoadBanner() { load_image_banner(container, banner_name, banner, colour); }

ImageSourceModel::ImageSourceModel(wxWindow* window) : panel(window) {
  banner_pictures();
  // CallAfter moves the repaint to the GUI thread's event loop, where it may run after the model
  // is gone. The weak pointer is therefore tested first, before `panel` is read through `this`.
  loader.SetNotify([this, life = std::weak_ptr<int>(life_)] {
    if (!wxTheApp) return;
    wxTheApp->CallAfter([this, life] {
      if (life.expired() || !panel) return;
      panel->Refresh(true);
      panel->Update();
    });
  });
}

ImageSourceModel::~ImageSourceModel() {
  // The notification goes first, so that no further repaints are queued for this model; ending
  // life_ then makes those already queued return without touching it.
  loader.SetNotify(nullptr);
  life_.reset();
}

std::wstring ImageSourceModel::GetLibraryDir() { return join_path(library_data_dir(), L"yip"); }
std::wstring ImageSourceModel::GetConfigFile() { return join_path(library_data_dir(), L"image_list.json"); }

void ImageSourceModel::Load(const Lock& lock) {
  std::vector<YIP> entries;
  load_config_file(*this, entries);
  ItemSourceGroups groups;
  for (const YIP& entry : entries) {
    std::shared_ptr<ItemSourceGroup> group;
    if (entry.type == ItemSourceGroup::Library) group = CreateLibraryGroup(entry.path, entry.name, entry.hash);
    if (entry.type == ItemSourceGroup::User) group = CreateUserGroup(entry.path);
    // An entry of another type, or one whose resource does not open, gives no group. Save writes
    // the groups of the model, so such an entry is absent from the list written next.
    if (group) groups.push_back(std::move(group));
  }
  SetGroups(lock, groups);
}

void ImageSourceModel::Save(const Lock& lock) {
  std::vector<YIP> entries;
  for (const auto& group : GetGroups(lock)) {
    if (group) entries.push_back(YIP{group->kind, group->path, group->name, std::string()});
  }
  save_config_file(*this, entries);
}

std::shared_ptr<ImageSourceGroup> ImageSourceModel::make_image_source_group(
    const std::shared_ptr<core::Resource>& container, const std::wstring& prefix, const std::wstring& banner_name) {
  auto group = std::make_shared<ImageSourceGroup>();
  // The container and the banner's name must be set before LoadBanner, which reads both. Kind,
  // path, model and panel are left to the callers.
  group->container = core::open_resource(core::ResourceEntry(container, prefix));
  group->banner_name = banner_name;
  group->LoadBanner();
  return group;
}

std::shared_ptr<ItemSourceGroup> ImageSourceModel::CreateLibraryGroup(const std::wstring& path, const std::wstring& name,
                                                                      const std::string& hash) {
  const std::shared_ptr<core::Resource> container = core::load_resource(path);
  if (!container) return nullptr;
  auto group = make_image_source_group(container, std::wstring(), L"_banner.png");
  group->kind = ItemSourceGroup::Library;
  group->path = absolute_path(path);
  group->name = name;
  group->hash = hash;
  // shared_from_this needs a model already owned by a shared pointer and throws otherwise, so
  // groups cannot be created from the model's constructor.
  group->model = std::weak_ptr<ItemSourceModel>(shared_from_this());
  group->panel = panel;
  return group;
}

std::shared_ptr<ItemSourceGroup> ImageSourceModel::CreateUserGroup(const std::wstring& path) {
  const std::shared_ptr<core::Resource> container = core::load_resource(path);
  if (!container) return nullptr;
  auto group = make_image_source_group(container, std::wstring(), L"_banner.png");
  group->kind = ItemSourceGroup::User;
  group->path = absolute_path(path);
  group->model = std::weak_ptr<ItemSourceModel>(shared_from_this());
  group->panel = panel;
  StartWatching(group);
  return group;
}

// ----- sounds -----

SoundSourceTree::Entity& SoundSourceTree::entity() {
  if (listed || !resource) return entity_;
  Entity listing;
  for (const std::wstring& path : resource->filelist(std::wstring())) {
    const std::wstring leaf = leaf_name(path);
    // A node at depth 4 lists sounds only. Its subfolders are not recognised as folders and fall
    // through to the file checks below, where a name without a sound's extension is passed over.
    if (depth < kSoundTreeDepth && resource->is_directory(path)) {
      if (leaf.empty() || leaf[0] == L'.') continue;
      // The old node brings its opened state and the subtree below it. The key is the path, while
      // the row shows the last element.
      if (auto old = entity_.folders.find(path); old != entity_.folders.end()) {
        listing.folders.emplace(path, old->second);
        continue;
      }
      std::shared_ptr<core::Resource> folder = core::open_resource(core::ResourceEntry(resource, path));
      if (!folder) continue;
      auto node = std::make_shared<SoundSourceTree>();
      node->resource = std::move(folder);
      node->name = leaf;
      node->depth = depth + 1;
      listing.folders.emplace(path, std::move(node));
      continue;
    }
    if (is_hidden_source_name(path)) continue;
    // Upper and lower case are alike, so "KICK.WAV" is listed too.
    if (!boost::algorithm::iends_with(leaf, L".wav") && !boost::algorithm::iends_with(leaf, L".ogg")) continue;
    LOG(log::Debug, "[soundsource] filename %s", to_utf8(path));
    if (auto old = entity_.sounds.find(path); old != entity_.sounds.end()) {
      listing.sounds.emplace(path, old->second);
      continue;
    }
    auto sound = std::make_shared<SoundSourceData>();
    sound->name = extract_bracketed(leaf);
    sound->entry = core::ResourceEntry(resource, path);
    listing.sounds.emplace(path, std::move(sound));
  }
  // Swapped in after the loop, which still looks up the old nodes. entity_ itself stays in place,
  // so a reference returned earlier now shows the new listing.
  entity_ = std::move(listing);
  listed = true;
  return entity_;
}

namespace {

void unlist(SoundSourceTree& node) {
  // The layout lists a folder after its parent, and this walk unmarks whole subtrees. An unlisted
  // node therefore has no listed ones below it, and the walk can stop here.
  if (!node.listed) return;
  node.listed = false;
  for (auto& [name, child] : node.entity_.folders) {
    if (child) unlist(*child);
  }
}

}  // namespace

SoundSourceGroup::~SoundSourceGroup() = default;

void SoundSourceGroup::Invalidate() {
  if (root) unlist(*root);
  if (window) window->Layout();
}

void SoundSourceGroup::LoadBanner() {
  if (!root || !root->resource) return;
  load_sound_banner(root->resource, banner_file, path, banner, colour);
}

SoundSourceModel::SoundSourceModel(wxWindow* owner) : window(owner) { banner_pictures(); }
SoundSourceModel::~SoundSourceModel() = default;

std::wstring SoundSourceModel::GetLibraryDir() { return join_path(library_data_dir(), L"ysp"); }
std::wstring SoundSourceModel::GetConfigFile() { return join_path(library_data_dir(), L"sound_list.json"); }

void SoundSourceModel::Load(const Lock& lock) {
  std::vector<YSP> entries;
  load_config_file(*this, entries);
  ItemSourceGroups groups;
  for (const YSP& entry : entries) {
    std::shared_ptr<ItemSourceGroup> group;
    if (entry.type == ItemSourceGroup::Library) group = CreateLibraryGroup(entry.path, entry.name, entry.hash);
    if (entry.type == ItemSourceGroup::User) group = CreateUserGroup(entry.path);
    if (!group) continue;
    // The cast holds because both creating functions get their group from make_group, which makes
    // a SoundSourceGroup.
    static_cast<SoundSourceGroup&>(*group).sort = entry.sort;
    groups.push_back(std::move(group));
  }
  SetGroups(lock, groups);
}

void SoundSourceModel::Save(const Lock& lock) {
  std::vector<YSP> entries;
  for (const auto& group : GetGroups(lock)) {
    if (!group) continue;
    const auto* sound = dynamic_cast<const SoundSourceGroup*>(group.get());
    entries.push_back(YSP{group->kind, group->path, group->name, std::string(), sound ? sound->sort : 0});
  }
  save_config_file(*this, entries);
}

std::shared_ptr<SoundSourceGroup> SoundSourceModel::make_group(const std::wstring& path, int kind) {
  const std::shared_ptr<core::Resource> container = core::load_resource(path);
  if (!container) return nullptr;
  auto group = std::make_shared<SoundSourceGroup>();
  group->root = std::make_shared<SoundSourceTree>();
  // May come out null. The group is kept all the same: entity() then returns an empty listing and
  // LoadBanner does nothing.
  group->root->resource = core::open_resource(core::ResourceEntry(container, std::wstring()));
  group->kind = kind;
  group->path = absolute_path(path);
  group->model = std::weak_ptr<ItemSourceModel>(shared_from_this());
  group->window = window;
  return group;
}

std::shared_ptr<ItemSourceGroup> SoundSourceModel::CreateLibraryGroup(const std::wstring& path, const std::wstring& name,
                                                                      const std::string& hash) {
  auto group = make_group(path, ItemSourceGroup::Library);
  if (!group) return nullptr;
  group->name = name;
  group->hash = hash;
  // Comes after make_group has set the root and the path, since the sound banner is loaded from
  // both.
  group->LoadBanner();
  return group;
}

std::shared_ptr<ItemSourceGroup> SoundSourceModel::CreateUserGroup(const std::wstring& path) {
  auto group = make_group(path, ItemSourceGroup::User);
  if (!group) return nullptr;
  StartWatching(group);
  group->LoadBanner();
  return group;
}

}  // namespace yoreva::app
