#pragma once
// What windows load by name, prepared before any window exists: the PNG handler, the layout
// system with the own widgets' handlers, the compiled-in pictures and layouts in the toolkit's
// memory file system, and the resource archive that "res:" paths address. GUI thread only.
#include <string>

namespace yoreva::app {

// The memory file-system folder and entry prefix of the compiled-in pictures and layouts.
inline constexpr const char* kBuiltInPrefix = "XRC_resource/builtin$";

// Adds the compiled-in pictures and layouts to the memory file system and loads the layouts.
// Later calls do nothing.
void RegisterBuiltInResources();

// The steps of start-up that prepare the resources; `resource_dir` holds "yoreva.resource". A
// missing or unreadable archive is logged ("Cannot load resource file") and leaves "res:" paths
// without a root.
void SetupResources(const std::wstring& resource_dir);

}  // namespace yoreva::app
