#include "app/creator/ItemSource.h"

#include "app/MessageBox.h"
#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/filesystem/fstream.hpp>
#include <boost/filesystem/operations.hpp>
#include <wx/app.h>
#include <wx/fswatcher.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include <algorithm>

namespace yoreva::app {

namespace fs = boost::filesystem;

// The message boxes' styles: OK with an exclamation icon, and Yes/No.
static_assert((wxOK | wxICON_EXCLAMATION) == 260, "the duplicate box style");
static_assert(wxYES_NO == 10, "the delete question style");

std::wstring digest_to_hex(const Sha1Digest& digest) { return sha1_to_hex(digest); }

ItemSourceGroup::ItemSourceGroup() = default;

ItemSourceGroup::~ItemSourceGroup() {
  if (watcher) watcher->RemoveAll();
  watcher.reset();
}

void ItemSourceGroup::Invalidate() {}

ItemSourceModel::ItemSourceModel() = default;
ItemSourceModel::~ItemSourceModel() = default;

void ItemSourceModel::SetGroups(const Lock&, const ItemSourceGroups& groups) {
  if (&groups != &groups_) groups_ = groups;
  groups_changed_(groups_);
}

const ItemSourceGroups& ItemSourceModel::GetGroups(const Lock&) { return groups_; }

boost::signals2::connection ItemSourceModel::ConnectGroupsChanged(const GroupsChanged::slot_type& slot) {
  return groups_changed_.connect(slot);
}

void ItemSourceModel::ImportFile(wxWindow* parent, const std::wstring& file) {
  const fs::path folder = core::fs_path(GetLibraryDir());
  boost::system::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    fs::create_directories(folder, ec);
    if (!fs::is_directory(folder, ec)) return;
  }
  std::optional<Sha1Digest> digest;
  {
    fs::ifstream in(core::fs_path(file), std::ios::binary);
    if (!in) return;
    digest = try_sha1_of_stream(in);
  }
  if (!digest) return;
  const std::wstring hex = digest_to_hex(*digest);
  Lock lock(*this);
  if (!CreateLibraryGroup(file, std::wstring(), std::string())) return;

  const fs::path destination = folder / core::fs_path(hex);
  const std::wstring name = core::wide_path(core::fs_path(file).filename());
  ItemSourceGroups groups = GetGroups(lock);
  const std::string hash = to_utf8(hex);
  const bool present = std::any_of(groups.begin(), groups.end(), [&hash](const auto& group) {
    return group && group->kind == ItemSourceGroup::Library && group->hash == hash;
  });
  if (present) {
    message_box_function(parent, wxString::Format(_("'%s' already exists."), wxString(name)), wxString(),
                         wxOK | wxICON_EXCLAMATION);
    return;
  }
  fs::copy_file(core::fs_path(file), destination, fs::copy_options::overwrite_existing, ec);
  if (ec) return;
  if (auto group = CreateLibraryGroup(core::wide_path(destination), name, hash)) {
    groups.push_back(group);
    SetGroups(lock, groups);
    Save(lock);
  }
}

void ItemSourceModel::AddFolder(wxWindow* parent, const std::wstring& folder) {
  Lock lock(*this);
  ItemSourceGroups groups = GetGroups(lock);
  const fs::path wanted = core::fs_path(folder);
  const bool present = std::any_of(groups.begin(), groups.end(), [&wanted](const auto& group) {
    return group && core::fs_path(group->path) == wanted;
  });
  if (present) {
    message_box_function(parent, wxString::Format(_("'%s' already exists."), wxString(folder)), wxString(),
                         wxOK | wxICON_EXCLAMATION);
    return;
  }
  if (auto group = CreateUserGroup(folder)) {
    groups.push_back(group);
    SetGroups(lock, groups);
    Save(lock);
  }
}

void ItemSourceModel::Remove(wxWindow* parent, const std::shared_ptr<ItemSourceGroup>& group) {
  if (!group) return;
  boost::system::error_code ec;
  if (group->kind == ItemSourceGroup::Library && fs::exists(core::fs_path(group->path), ec)) {
    const int answer = message_box_function(
        parent, wxString::Format(_("Do you want to delete '%s'"), wxString(group->name)), wxString(), wxYES_NO);
    if (answer != wxID_YES) return;
    fs::remove(core::fs_path(group->path), ec);
    if (ec) {
      LOG(log::Error, "ItemSourceModel remove file error %s",
          std::string(ec.category().name()) + ":" + std::to_string(ec.value()));
    }
  }
  Lock lock(*this);
  ItemSourceGroups groups = GetGroups(lock);
  groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
  SetGroups(lock, groups);
  Save(lock);
}

namespace {

void OnWatchedChange(const std::weak_ptr<ItemSourceGroup>& weak) {
  const std::shared_ptr<ItemSourceGroup> group = weak.lock();
  if (!group) return;
  const std::shared_ptr<ItemSourceModel> model = group->model.lock();
  if (!model) return;
  ItemSourceModel::Lock lock(*model);
  ItemSourceGroups groups = model->GetGroups(lock);
  boost::system::error_code ec;
  const bool exists = fs::exists(core::fs_path(group->path), ec);
  if (ec || !exists) {
    groups.erase(std::remove(groups.begin(), groups.end(), group), groups.end());
  } else {
    group->Invalidate();
  }
  model->SetGroups(lock, groups);
}

}  // namespace

void ItemSourceModel::StartWatching(const std::shared_ptr<ItemSourceGroup>& group) {
  if (!wxTheApp) return;
  const std::weak_ptr<ItemSourceGroup> weak = group->shared_from_this();
  wxTheApp->CallAfter([weak] {
    const std::shared_ptr<ItemSourceGroup> watched = weak.lock();
    if (!watched) return;
    watched->watcher = std::make_unique<wxFileSystemWatcher>();
    // Reading the folder (the palettes list it on every layout) is no change: an access event
    // taken as one would list it again, and again.
    watched->watcher->Bind(wxEVT_FSWATCHER, [weak](wxFileSystemWatcherEvent& event) {
      if (event.GetChangeType() != wxFSW_EVENT_ACCESS) OnWatchedChange(weak);
    });
    watched->watcher->AddTree(wxFileName::DirName(wxString(watched->path)), wxFSW_EVENT_ALL, "*");
  });
}

}  // namespace yoreva::app
