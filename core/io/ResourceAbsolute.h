#pragma once
// The whole file system addressed by absolute paths; one shared instance for the program. Every
// location that stands for a plain file path holds it.
#include "core/io/Resource.h"

#include <cstddef>
#include <memory>
#include <string>

namespace yoreva::core {

class ResourceAbsolute : public Resource {
 public:
  static const std::shared_ptr<ResourceAbsolute>& instance();

  ResourceEntry location() const override { return {}; }
  std::unique_ptr<std::istream> get_input_stream(const std::wstring& path) const override;
  // Truncates an existing file; missing parent folders are not created. The pointer is present
  // even when opening failed.
  std::unique_ptr<std::ostream> get_output_stream(const std::wstring& path) override;
  // Full paths of the folder's children.
  std::vector<std::wstring> filelist(const std::wstring& folder) const override;
  bool is_directory(const std::wstring& path) const override;

  // Replaces the file's contents safely: writes a temporary file in the same folder, flushes it
  // to disk and renames it over the target. On failure the target stays as it was and the
  // temporary file is removed; the failure is logged at Error.
  bool replace_file(const std::wstring& path, const char* data, std::size_t size);
};

}  // namespace yoreva::core
