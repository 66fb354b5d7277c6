/*
 * Prepares the toolkit in a fixed order: image and layout handlers, then the compiled-in entries,
 * then the archive that becomes the root of the resource locator. Static flags make the first two
 * steps run once per process, while the archive is loaded again on each SetupResources call.
 */
#include "app/Resources.h"

#include "app/BuiltInResources.h"
#include "app/Folders.h"
#include "common/logger/Logger.h"
#include "common/ui/ywXmlHandlers.h"
#include "core/io/ResourceLocator.h"

#include <wx/filesys.h>
#include <wx/fs_mem.h>
#include <wx/image.h>
#include <wx/xrc/xmlres.h>

#include <memory>

namespace yoreva::app {

void RegisterBuiltInResources() {
  static bool registered = false;
  if (registered) return;
  registered = true;

  // "memory:" addresses need the memory handler in the file system; add it unless it is there.
  wxMemoryFSHandler::AddFile("XRC_resource/dummy_file", "dummy one");
  wxFileSystem files;
  // Opening a throwaway entry shows whether a handler already serves "memory:"; a null result
  // means none does. Entries can be added before the handler exists because they live in static
  // storage.
  std::unique_ptr<wxFSFile> probe(files.OpenFile("memory:XRC_resource/dummy_file"));
  wxMemoryFSHandler::RemoveFile("XRC_resource/dummy_file");
  if (!probe) wxFileSystem::AddHandler(new wxMemoryFSHandler);

  for (std::size_t i = 0; i < kBuiltInPicturesCount; ++i) {
    const BuiltInResource& r = kBuiltInPictures[i];
    wxMemoryFSHandler::AddFileWithMimeType(wxString(kBuiltInPrefix) + r.name, r.data, r.size, r.mime);
  }
  for (std::size_t i = 0; i < kBuiltInLayoutsCount; ++i) {
    const BuiltInResource& r = kBuiltInLayouts[i];
    wxMemoryFSHandler::AddFileWithMimeType(wxString(kBuiltInPrefix) + r.name, r.data, r.size, r.mime);
  }
  // Loading waits until all entries are registered, so table order does not matter. Entries are
  // stored without the scheme but opened with it: "main.xrc" is read as
  // "memory:XRC_resource/builtin$main.xrc".
  for (std::size_t i = 0; i < kBuiltInLayoutsCount; ++i) {
    wxXmlResource::Get()->Load(wxString("memory:") + kBuiltInPrefix + kBuiltInLayouts[i].name);
  }
}

void SetupResources(const std::wstring& resource_dir) {
  static bool handlers_added = false;
  if (!handlers_added) {
    handlers_added = true;
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    wxXmlResource::Get()->InitAllHandlers();
    ui::AddXmlHandlers(*wxXmlResource::Get());
  }
  RegisterBuiltInResources();

  std::shared_ptr<core::Resource> archive = core::load_resource(join_path(resource_dir, L"yoreva.resource"));
  if (!archive) LOG(log::Error, "Cannot load resource file");
  // Also runs with a null archive, so a failed load on a repeated call does not keep the earlier
  // root.
  core::ResourceLocator::instance().set_root(std::move(archive));
}

}  // namespace yoreva::app
