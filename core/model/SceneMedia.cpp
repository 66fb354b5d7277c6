/*
 * Cuts a path after its last separator: "a/b.png" gives "b.png", "a/" an empty name.
 */
#include "core/model/SceneMedia.h"

namespace yoreva::core {

std::wstring entry_file_name(const std::wstring& path) {
  const std::size_t slash = path.find_last_of(L"/\\");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

}  // namespace yoreva::core
