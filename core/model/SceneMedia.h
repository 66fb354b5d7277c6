#pragma once
// How the items of a scene name and request their media: the paths that a stored song gives for
// pictures, sounds and effect shaders, and the names that dropped files give their items.
#include <memory>
#include <string>
#include <utility>

#include "core/io/Resource.h"
#include "core/io/ResourceLocator.h"
#include "core/model/ResourceLoadBatch.h"

namespace yoreva::core {

// Registers `callback` in `batch` for the medium that a document names at `path` inside
// `container` ("res:" paths reach the built-in resources). Nothing for an empty path or one
// that the locator refuses (it logs why): the item then loads without that medium.
template <class T, class Callback>
void request_document_medium(ResourceLoadBatch<T>& batch, const std::wstring& path,
                             const std::shared_ptr<Resource>& container, Callback&& callback) {
  if (path.empty()) return;
  ResourceEntry entry = ResourceLocator::instance().resolve(path, container, PathOrigin::Document);
  if (entry == ResourceEntry()) return;
  batch.request(entry, std::forward<Callback>(callback));
}

// The file name in an entry's path (its last element, extension included): what a dropped file
// names its item after. "\\" separates like "/".
std::wstring entry_file_name(const std::wstring& path);

}  // namespace yoreva::core
