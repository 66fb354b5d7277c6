#pragma once
// The application object. The toolkit makes it, calls OnInit on the GUI thread, runs the event
// loop and calls OnExit at the end. Start-up in OnInit: the boot log, the settings, the main
// log, the command line, the language, the temporary folder, the resources, the web view and the
// splash window; ContinueStartup then makes the engine, the devices and the main window, and
// opens a song or setlist named on the command line. Every part reaches this object through
// GetApp().
#include "app/Config.h"
#include "app/DeviceManager.h"
#include "app/FileDialogs.h"
#include "app/OscService.h"
#include "app/Updates.h"

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>

namespace yoreva::core {
class Core;
}

namespace yoreva::app {

class SplashWindow;
class YorevaFrame;

class AppInstance {
 public:
  virtual ~AppInstance() = default;
};

class App : public wxApp, public AppInstance {
 public:
  // Pops a context menu up on a window and returns the chosen command id (wxID_NONE for none).
  using PopupMenuFunction = std::function<int(wxWindow* window, wxMenu* menu, const wxPoint& position)>;

  // Names the application, installs the standard-output log and fills the folders of the
  // settings, making the user's folders that are missing.
  App();
  ~App() override;

  bool OnInit() override;
  int OnExit() override;
  void OnUnhandledException() override;

  // Once: configures and starts the update checker, then runs the second half of start-up.
  // Always true.
  bool InitUpdatesAndShowMain(const std::wstring& input);
  bool ContinueStartup(const std::wstring& input);
  void SetupResources();

  void OnActivate(wxActivateEvent& event);
  // The Help menu's help page (5009) and update check (6003).
  void OnHelp(wxCommandEvent& event);
  void OnCheckUpdate(wxCommandEvent& event);

  Config config;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<DeviceManager> device_manager;
  std::shared_ptr<OscService> osc;
  PopupMenuFunction popup_menu_function;
  PathFunction open_visual_effect_function;  // asks for a visual-effect file: its path, or empty
  BrowserFunction browser_function;          // opens web pages; the system's default browser
  wxWeakRef<YorevaFrame> frame;
  wxLocale locale;
  wxWeakRef<SplashWindow> splash;
  bool started = false;

 private:
  wxDECLARE_EVENT_TABLE();
};

// The application object.
App& GetApp();

// Runs `f` later on the GUI thread through the application object's queue; nothing happens
// without an application object or with an empty function. Any thread.
void GuiThreadDispatcher(std::function<void()> f);

// "ja" or "en": `lang` when it is one of them, else Japanese on a Japanese system, English
// otherwise.
std::string ChooseLanguage(const std::string& lang, int system_language);

// Sets the interface language up: the toolkit's locale with its own catalog and, for any
// language but English, the "yoreva" catalog found below `catalog_dir`. Quiet about locales that
// the system lacks.
void SetupLanguage(wxLocale& locale, const std::string& lang, const std::wstring& catalog_dir);

}  // namespace yoreva::app
