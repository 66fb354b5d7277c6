/*
 * Takes the program from a bare process to a visible main window and shuts it down again. The
 * constructor fixes names and folders, OnInit brings up logs, settings, language and the web view,
 * and ContinueStartup builds the engine, devices and frame. Later steps read what earlier ones
 * left in `config`, so their order matters: command-line values go in after the settings file and
 * before the language is chosen. Until the event loop runs, the splash window is painted by hand.
 * OnExit releases the parts that use the engine before the engine itself.
 */
#include "app/App.h"

#include "app/CommandLine.h"
#include "app/FileDialogs.h"
#include "app/Folders.h"
#include "app/MessageBox.h"
#include "app/Project.h"
#include "app/RecentFiles.h"
#include "app/Resources.h"
#include "app/SplashWindow.h"
#include "app/YorevaFrame.h"
#include "app/webview/WebView.h"
#include "common/logger/LogSinks.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Core.h"
#include "common/util/Utf.h"
#include "core/io/FileStreams.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/core/demangle.hpp>
#include <boost/filesystem/operations.hpp>
#include <boost/locale/generator.hpp>

#include <wx/msgdlg.h>
#include <wx/translation.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <mutex>
#include <typeinfo>
#include <vector>

namespace yoreva::app {

wxBEGIN_EVENT_TABLE(App, wxApp)
  EVT_ACTIVATE_APP(App::OnActivate)
  EVT_MENU(wxID_HELP, App::OnHelp)
  EVT_MENU(kIdCheckForUpdates, App::OnCheckUpdate)
wxEND_EVENT_TABLE()

App& GetApp() { return *static_cast<App*>(wxApp::GetInstance()); }

// CallAfter queues the call even when the caller is already on the GUI thread, so `f` does not run
// before this function returns. A caller must not wait on the GUI thread for its result.
void GuiThreadDispatcher(std::function<void()> f) {
  wxAppConsole* app = wxApp::GetInstance();
  if (app == nullptr || !f) return;
  app->CallAfter(std::move(f));
}

// The canonical name carries the region, such as "ja_JP", hence the prefix test. A `lang` of "fr"
// counts as no choice: the system decides, giving "ja" on a Japanese system and "en" elsewhere. An
// unknown system language has no info record and ends as "en".
std::string ChooseLanguage(const std::string& lang, int system_language) {
  if (lang == "ja" || lang == "en") return lang;
  const wxLanguageInfo* info = wxLocale::GetLanguageInfo(system_language);
  return info != nullptr && info->CanonicalName.StartsWith("ja") ? "ja" : "en";
}

void SetupLanguage(wxLocale& locale, const std::string& lang, const std::wstring& catalog_dir) {
  // A locale the system lacks is not worth a box: the interface then stays untranslated.
  wxLogNull quiet;
  locale.Init(lang == "ja" ? wxLANGUAGE_JAPANESE : wxLANGUAGE_ENGLISH_US, wxLOCALE_LOAD_DEFAULT);
  if (lang != "en") {
    // The prefix has to be registered first, because AddCatalog searches the known folders at the
    // moment it is called. English loads no catalog and shows the texts as written in the source.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(catalog_dir);
    locale.AddCatalog("yoreva");
  }
}

namespace {

// The folder below the user's data folders that holds this program's files.
std::wstring product_dir(const std::wstring& base) { return join_path(join_path(base, L"BRENNIX DESIGN"), L"YOREVA RS2"); }

// A folder that cannot be made is logged and start-up goes on, so later code may still meet a
// missing folder.
void make_folder(const std::wstring& folder) {
  std::string error;
  if (!ensure_folder(folder, error)) LOG(log::Error, L"Cannot create folder %s: %s", folder, from_utf8(error));
}

// The load progress that the project loader writes and the splash window shows.
struct LoadProgress {
  // Guards `value`, which a worker thread writes and the GUI thread reads while it waits.
  std::mutex mutex;
  // Percentage of the load, clamped to 0 to 100 by the writer.
  int value = 0;
};

}  // namespace

App::App() {
  SetAppName("YOREVA");
  SetAppDisplayName("YOREVA");
  SetVendorName("BRENNIX DESIGN");
  SetVendorDisplayName("BRENNIX DESIGN, Inc.");
  // The display's scale comes from GDK_SCALE on this toolkit; there is no DPI awareness to declare.

  // The system's locale for text, with the numbers of the C locale, so that files written in
  // one language read back in every other.
  std::locale::global(std::locale(boost::locale::generator()(""), std::locale::classic(), std::locale::numeric));
  log::install_stdout_sink();

  popup_menu_function = [](wxWindow* window, wxMenu* menu, const wxPoint& position) {
    return window->GetPopupMenuSelectionFromUser(*menu, position);
  };

  // The folders must be known before OnInit, which puts both the boot log and the settings file
  // into `app_data_dir`. Only the standard-output sink exists at this point, so a folder error is
  // reported there.
  config.system_dir = executable_dir();
  config.resource_dir = config.system_dir;
  config.bundle_dir = join_path(config.system_dir, L"bundle");
  config.app_data_dir = product_dir(user_data_dir());
  config.local_app_data_dir = product_dir(user_cache_dir());
  config.documents_dir = join_path(user_documents_dir(), L"YOREVA");
  for (const std::wstring* folder : {&config.app_data_dir, &config.local_app_data_dir, &config.documents_dir}) {
    make_folder(*folder);
  }
  config.recording_dir = join_path(config.documents_dir, L"rec");
  make_folder(config.recording_dir);
  open_visual_effect_function = OpenEffectFileDialog;
  browser_function = LaunchDefaultBrowser;
}

App::~App() = default;

bool App::OnInit() {
  // The main log needs its severity and flush mode from the settings, so this sink catches what is
  // logged while they load. It is removed before the main sink takes over.
  const boost::shared_ptr<log::FileSink> boot = log::install_boot_sink(core::fs_path(config.app_data_dir));
  LOG(log::Info, "[app] Yoreva boot begin");
  LOG(log::Info, L"[app] system_dir %s", config.system_dir);
  config.load(join_path(config.app_data_dir, L"Setting.json"));
  LOG(log::Info, "[app] Yoreva bootlog end");
  log::remove_sink(boot);

  log::install_main_sink(core::fs_path(config.app_data_dir), static_cast<log::LogSeverity>(config.logging.severity),
                         config.logging.auto_flush);

  std::vector<std::wstring> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i].ToStdWstring());
  std::string error;
  if (!ParseCommandLine(args, config, error)) {
    LOG(log::Error, "parsing command line args error: %s", error);
    LOG(log::Info, "\n%s", CommandLineUsage());
    return false;
  }

  config.lang = ChooseLanguage(config.lang, wxLocale::GetSystemLanguage());
  SetupLanguage(locale, config.lang, config.system_dir);

  config.temp_dir = system_temp_dir();
  std::string temp_error;
  if (!ensure_folder(config.temp_dir, temp_error)) LOG(log::Error, "Cannot create temp dir : %s", temp_error);

  SetupResources();

  if (!InitializeCef()) {
    wxMessageBox(_("Failed to initialize WebView"), "YOREVA", wxOK | wxICON_ERROR, nullptr);
    return false;
  }

  auto* window = new SplashWindow;
  window->CentreOnScreen(wxBOTH);
  window->ShowAndPaint();
  splash = window;

  return InitUpdatesAndShowMain(config.input_file);
}

void App::SetupResources() { app::SetupResources(config.resource_dir); }

bool App::InitUpdatesAndShowMain(const std::wstring& input) {
  if (started) return true;
  started = true;
  // The browser function is looked up at each call, so a replacement assigned later takes effect.
  // An empty one reports false.
  InitUpdates(config, [](const wxString& url) {
    const BrowserFunction& browser = GetApp().browser_function;
    return browser && browser(url);
  });
  ContinueStartup(input);
  return true;
}

bool App::ContinueStartup(const std::wstring& input) {
  // Every session makes its audio layer; the image layer and the effect compiler come with the
  // engine itself.
  core::install_audio_layer_maker();
  // The session's dispatcher is set before the devices open.
  core = core::Core::create(config);
  core->dispatcher = GuiThreadDispatcher;
  device_manager = std::make_shared<DeviceManager>(config);
  device_manager->Open(core);

  creator_recent_files.load(join_path(config.app_data_dir, L"creator_recent_files.json"));
  player_recent_files.load(join_path(config.app_data_dir, L"player_recent_files.json"));

  LoadProgress progress;
  // A null argument leaves that part of the splash as it is, so text and bar can change
  // separately. Refresh only marks the window dirty; Update paints at once, which is needed
  // because the event loop is not running yet.
  const auto show = [this](const std::wstring* status, const double* fraction) {
    if (!splash) return;
    if (status) splash->SetStatus(*status);
    if (fraction) {
      splash->progress = *fraction;
      splash->Refresh();
      splash->Update();
    }
  };
  const auto status = [&show](const wxString& text) {
    const std::wstring s = text.ToStdWstring();
    show(&s, nullptr);
  };
  const auto step = [&show](double fraction) { show(nullptr, &fraction); };

  status(_("Loading local files"));
  status(_("Initializing devices"));
  step(0.5);
  device_manager->Initialize();
  osc = std::make_shared<OscService>(config, core);
  osc->Initialize();

  auto* main = new YorevaFrame(core);
  // The OSC service is initialized before the main window exists, so it receives the frame
  // afterwards.
  osc->SetFrame(main);

  // The creator's image and then sound libraries: each list loaded and saved back, its model
  // locked meanwhile.
  const auto load_library = [&](ItemSourceModel& model, const wxString& text, double fraction) {
    status(text);
    step(fraction);
    ItemSourceModel::Lock lock(model);
    model.Load(lock);
    model.Save(lock);
  };
  load_library(main->GetImageSourceModel(), _("Loading image libraries"), 0.6);
  load_library(main->GetSoundSourceModel(), _("Loading sound libraries"), 0.7);
  status(wxString());

  main->SetSize(main->FromDIP(wxSize(1280, 720)));

  bool opened = false;
  boost::system::error_code ec;
  // With the error code, a path that cannot be examined counts as absent instead of throwing. The
  // file is then skipped and start-up ends at the welcome or home dialog.
  if (!input.empty() && boost::filesystem::exists(core::fs_path(input), ec)) {
    // The extension alone selects the loader, in either letter case: "Live.YPL" is a setlist.
    // Another extension loads nothing and leaves `opened` false.
    const bool setlist = boost::algorithm::iends_with(input, L".ypl");
    const bool song = !setlist && boost::algorithm::iends_with(input, L".yss");
    const boost::filesystem::path file = core::fs_path(input);
    const std::wstring name = core::wide_path(file.stem());
    const std::wstring folder = core::wide_path(file.parent_path());
    const ProjectProgress report = [&progress](int percent) {
      std::lock_guard<std::mutex> lock(progress.mutex);
      progress.value = std::clamp(percent, 0, 100);
    };
    // The GUI thread waits in 10 ms steps and paints the splash itself; the bar grows by a
    // hundredth a step, up to 80 % plus a fifth of the loader's percentage.
    const auto wait = [&](auto& task) {
      int counter = 0;
      while (task.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        std::lock_guard<std::mutex> lock(progress.mutex);
        // At 50 percent the target is 80 + 10 = 90, reached after 90 waits, about 0.9 s at the
        // earliest. A load that finishes sooner ends the loop wherever the bar stands.
        const int target = 80 + (progress.value * 20) / 100;
        if (counter < target) ++counter;
        step(counter * 0.01);
      }
      return task.get();
    };
    // The loader runs on a worker; taking its result rethrows its error.
    const auto load = [&](auto loader) {
      // The async policy is required: a deferred task would never report ready and the wait loop
      // would not end. Capturing locals by reference works because the future is waited for before
      // they go out of scope, even when an exception passes through.
      auto task = std::async(std::launch::async, [&] { return loader(core, name, folder, input, false, report); });
      return wait(task);
    };
    try {
      if (setlist) {
        status(_("Loading YOREVA Setlist file"));
        const std::shared_ptr<PlayerProject> project = load(&PlayerProject::Load);
        const auto& songs = project->playlist->songs;
        // With three songs, 0 to 2 are accepted. The default of -1 fails the first test, before
        // the cast could turn it into a huge index.
        if (config.select >= 0 && static_cast<std::size_t>(config.select) < songs.size()) {
          project->SetSong(songs[static_cast<std::size_t>(config.select)]);
        }
        main->SetProject(project);
        opened = true;
      } else if (song) {
        status(L"Loading YOREVA song file");
        main->SetProject(load(&CreatorProject::Load));
        if (config.timeline) main->SetUIMode(1);
        opened = true;
      }
    } catch (const std::exception& e) {
      ShowOpenFileError(nullptr, e);
    }
  }

  main->Show();
  main->GetPlayerHolder()->SetActive(IsActive());
  if (splash) splash->Destroy();
  main->Raise();
  main->Maximize();

  if (config.fullscreen_mode != 0) {
    const int mode = config.fullscreen_mode;
    // The call runs later from the event queue, when the window may already be gone; the weak
    // reference is then null.
    wxWeakRef<YorevaFrame> target(main);
    CallAfter([target, mode] {
      if (target) target->SetFullScreenMode(mode);
    });
  }
  if (!opened) {
    // Paints the main window now, so that it is drawn before a dialog opens over it.
    main->Update();
    if (config.show_welcome_dialog) {
      main->ShowWelcomeDialog();
    } else {
      main->ShowHomeDialog();
    }
  }
  if (config.start) main->StartPerformance();
  frame = main;
  return true;
}

void App::OnActivate(wxActivateEvent& event) {
  LOG(log::Debug, "App::OnActivate %d", event.GetActive() ? 1 : 0);
  event.Skip();
}

void App::OnHelp(wxCommandEvent&) {
  LOG(log::Debug, "App::OnHelp");
  if (browser_function) browser_function(kHelpUrl);
}

void App::OnCheckUpdate(wxCommandEvent&) {
  LOG(log::Debug, "App::OnCheckUpdate");
  CheckForUpdates();
}

int App::OnExit() {
  // The order follows use: the OSC service and the device manager were given the engine, and
  // Detach still needs it. Either may be absent if start-up stopped early.
  osc.reset();
  if (device_manager) {
    device_manager->Detach(core);
    device_manager.reset();
  }
  core.reset();
  if (cef_started) ShutdownCef();
  CleanupUpdates();
  wxApp::OnExit();
  // What the real-time threads logged last, before the sinks go with the program.
  log::flush();
  return 0;
}

void App::OnUnhandledException() {
  // Rethrowing the exception in flight recovers its type for the log. This works only while the
  // toolkit calls the method from inside its own handler; without an active exception, `throw`
  // would terminate the program.
  try {
    throw;
  } catch (const std::exception& e) {
    LOG(log::Error, "[app] OnUnhandledException *** std::exception of type \"%s\", what() = \"%s\"",
        boost::core::demangle(typeid(e).name()), e.what());
  } catch (...) {
    LOG(log::Error, "[app] OnUnhandledException *** unknown exception");
  }
}

}  // namespace yoreva::app
