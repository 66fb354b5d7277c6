/*
 * Passes reads, additions, listings and folder checks to the parent container with the sub-folder
 * put in front of the name. Names are checked before that, since a parent such as the
 * absolute-path container takes them as they are. Listings go the other way: the sub-folder is
 * taken off the parent's results, so that they can be passed back in here.
 */
#include "core/io/ResourceSub.h"

#include "core/io/EntryNames.h"

namespace yoreva::core {

ResourceSub::ResourceSub(ResourceEntry parent) : parent_(std::move(parent)) {}

bool ResourceSub::join(const std::wstring& path, std::wstring& out) const {
  if (!stays_inside(path)) {
    log_refused_name(path);
    return false;
  }
  out = join_path(parent_.path, path);
  return true;
}

std::unique_ptr<std::istream> ResourceSub::get_input_stream(const std::wstring& path) const {
  std::wstring name;
  if (!parent_.resource || !join(path, name)) return nullptr;
  return parent_.resource->get_input_stream(name);
}

bool ResourceSub::add_entry(const std::wstring& path, const ResourceEntry& source) {
  std::wstring name;
  if (!parent_.resource || !join(path, name)) return false;
  return parent_.resource->add_entry(name, source);
}

bool ResourceSub::add_entry(const std::wstring& path, std::unique_ptr<std::istream>&& stream) {
  std::wstring name;
  if (!parent_.resource || !join(path, name)) return false;
  return parent_.resource->add_entry(name, std::move(stream));
}

std::vector<std::wstring> ResourceSub::filelist(const std::wstring& folder) const {
  std::vector<std::wstring> out;
  std::wstring dir;
  if (!parent_.resource || !join(folder, dir)) return out;
  const std::vector<std::wstring> sub = path_elements(parent_.path);
  for (const auto& name : parent_.resource->filelist(dir)) {
    const std::vector<std::wstring> elements = path_elements(name);
    // A name no deeper than the sub-folder has nothing left once the prefix is off. Comparing
    // whole parts keeps "a/bc/x" out of the sub-folder "a/b", for which "a/b/c/d" becomes "c/d".
    if (elements.size() <= sub.size()) continue;
    bool prefix = true;
    for (std::size_t i = 0; i < sub.size() && prefix; ++i) prefix = sub[i] == elements[i];
    if (!prefix) continue;
    std::wstring rest;
    for (std::size_t i = sub.size(); i < elements.size(); ++i) rest = join_path(rest, elements[i]);
    out.push_back(std::move(rest));
  }
  return out;
}

bool ResourceSub::is_directory(const std::wstring& path) const {
  if (!parent_.resource || !stays_inside(path)) return false;
  return parent_.resource->is_directory(join_path(parent_.path, path));
}

}  // namespace yoreva::core
