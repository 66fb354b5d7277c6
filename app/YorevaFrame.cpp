/*
 * Runs the main window: it lays out the header, the stage and the panels of two interfaces, one
 * for songs and one for setlists, and turns menu, button and key events into work on the open
 * project. The project and the current handler, the interface pushed on the window's event chain,
 * are the shared state that nearly all methods read. A new or opened project takes the same path:
 * ask about unsaved changes, close the old one, make or load the next, give it to its handler,
 * then install it. View modes are 0 (scene), 1 (timeline) and 2 (setlist); full-screen modes are 0
 * (off), 1 (stage alone) and 2 (with the panels). The two are stored apart, so leaving full screen
 * can rebuild the view that was there before.
 */
#include "app/YorevaFrame.h"

#include "app/App.h"
#include "app/CreatorUI.h"
#include "app/DeviceSettingDialog.h"
#include "app/MessageBox.h"
#include "app/PlayerUI.h"
#include "app/ProgressTask.h"
#include "app/Project.h"
#include "app/YorevaFrameHeaderPanel.h"
#include "app/component/Colours.h"
#include "app/component/MixerPanel.h"
#include "app/component/Player.h"
#include "app/component/SecondaryFrame.h"
#include "app/component/TimelineView.h"
#include "app/creator/ImageSourcePanel.h"
#include "app/creator/SceneSourcePanel.h"
#include "app/creator/SoundSourcePanel.h"
#include "app/creator/TimelineEditPanel.h"
#include "app/player/SongSelectPanel.h"
#include "app/webview/AboutDialog.h"
#include "app/webview/HomeDialog.h"
#include "app/webview/WelcomeDialog.h"
#include "app/webview/WindowLink.h"
#include "common/logger/Logger.h"
#include "common/util/Utf.h"
#include "core/engine/Core.h"
#include "core/engine/Session.h"
#include "core/model/Song.h"
#include "device/audio/AudioModel.h"
#include "device/camera/CameraModel.h"

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/textentry.h>

#include <algorithm>

namespace yoreva::app {

namespace {

// Nothing can be dropped on the window outside the children that take drops themselves.
class DummyDropTarget : public wxDropTarget {
 public:
  // The base class takes ownership of the data object. The format is private to this class, and
  // both drag callbacks answer wxDragNone, so the pointer shows a refusal.
  DummyDropTarget() : wxDropTarget(new wxCustomDataObject(wxDataFormat("application/x-yoreva-nothing"))) {}
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override { return OnDragOver(x, y, def); }
  wxDragResult OnDragOver(wxCoord, wxCoord, wxDragResult) override { return wxDragNone; }
  wxDragResult OnData(wxCoord, wxCoord, wxDragResult) override { return wxDragNone; }
};

// Makes the page window on first use, then restores and raises it.
template <class Dialog>
void ShowPage(wxWeakRef<Dialog>& page, YorevaFrame* parent) {
  // The weak reference empties itself when the page is destroyed, so a later call makes a new page
  // here instead of using a dangling pointer.
  if (!page) {
    page = new Dialog(parent);
    page->Show();
    page->Centre(wxBOTH);
  }
  // Raising alone does not bring back a minimised window, so it is restored first.
  if (page->IsIconized()) page->Iconize(false);
  page->Raise();
}

// Tests a session status against the states an action accepts: OneOf(3, {0, 1, 4}) is false, so a
// start asked for in state 3 is ignored.
bool OneOf(int value, std::initializer_list<int> values) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(YorevaFrame, wxFrame)
  EVT_CLOSE(YorevaFrame::OnClose)
  EVT_MENU(wxID_NEW, YorevaFrame::OnNew)
  EVT_MENU(wxID_OPEN, YorevaFrame::OnOpen)
  EVT_MENU(wxID_SAVE, YorevaFrame::OnSave)
  EVT_MENU(wxID_SAVEAS, YorevaFrame::OnSaveAs)
  EVT_MENU(kIdNewOther, YorevaFrame::OnNewOther)
  EVT_MENU(kIdOpenOther, YorevaFrame::OnOpenOther)
  EVT_MENU(wxID_EXIT, YorevaFrame::OnExit)
  EVT_MENU(wxID_UNDO, YorevaFrame::OnUndo)
  EVT_MENU(wxID_REDO, YorevaFrame::OnRedo)
  EVT_MENU(wxID_COPY, YorevaFrame::OnCopy)
  EVT_MENU(wxID_PASTE, YorevaFrame::OnPaste)
  EVT_MENU(kIdPlay, YorevaFrame::OnStart)
  EVT_MENU(kIdPause, YorevaFrame::OnPause)
  EVT_MENU(kIdStop, YorevaFrame::OnStop)
  EVT_MENU(kIdGoToStart, YorevaFrame::OnGoToStart)
  EVT_MENU(kIdFullScreen, YorevaFrame::OnFullScreen)
  EVT_MENU(kIdFullScreenEdit, YorevaFrame::OnFullScreenEdit)
  EVT_MENU(wxID_PREFERENCES, YorevaFrame::OnDeviceSettings)
  EVT_MENU(wxID_ABOUT, YorevaFrame::OnAbout)
  EVT_BUTTON(wxID_HOME, YorevaFrame::OnHome)
  EVT_BUTTON(wxID_NEW, YorevaFrame::OnNew)
  EVT_BUTTON(wxID_OPEN, YorevaFrame::OnOpen)
  EVT_BUTTON(wxID_SAVE, YorevaFrame::OnSave)
  EVT_BUTTON(wxID_SAVEAS, YorevaFrame::OnSaveAs)
  EVT_BUTTON(wxID_PREFERENCES, YorevaFrame::OnDeviceSettings)
  EVT_BUTTON(kIdPlay, YorevaFrame::OnStart)
  EVT_BUTTON(kIdPause, YorevaFrame::OnPause)
  EVT_BUTTON(kIdStop, YorevaFrame::OnStop)
  EVT_BUTTON(kIdGoToStart, YorevaFrame::OnGoToStart)
  EVT_BUTTON(kIdFullScreen, YorevaFrame::OnFullScreen)
  EVT_BUTTON(kIdFullScreenEdit, YorevaFrame::OnFullScreenEdit)
  EVT_BUTTON(kIdClone, YorevaFrame::OnClone)
  EVT_BUTTON(kIdSceneView, YorevaFrame::OnSceneView)
  EVT_BUTTON(kIdTimelineView, YorevaFrame::OnTimelineView)
  EVT_UPDATE_UI(kIdNewOther, YorevaFrame::OnUpdateOther)
  EVT_UPDATE_UI(kIdOpenOther, YorevaFrame::OnUpdateOther)
  EVT_UPDATE_UI(wxID_HOME, YorevaFrame::OnUpdateHome)
  EVT_UPDATE_UI(wxID_NEW, YorevaFrame::OnUpdateNew)
  EVT_UPDATE_UI(wxID_SAVE, YorevaFrame::OnUpdateSave)
  EVT_UPDATE_UI(wxID_SAVEAS, YorevaFrame::OnUpdateSave)
  EVT_UPDATE_UI(wxID_OPEN, YorevaFrame::OnUpdateOpen)
  EVT_UPDATE_UI(wxID_UNDO, YorevaFrame::OnUpdateUndo)
  EVT_UPDATE_UI(wxID_REDO, YorevaFrame::OnUpdateRedo)
  EVT_UPDATE_UI(wxID_COPY, YorevaFrame::OnUpdateCopy)
  EVT_UPDATE_UI(wxID_PASTE, YorevaFrame::OnUpdatePaste)
  YOREVA_EVT_COMMAND_HISTORY(wxID_ANY, YorevaFrame::OnCommandHistory)
  EVT_IDLE(YorevaFrame::OnIdle)
  EVT_ACTIVATE(YorevaFrame::OnActivate)
  EVT_CHAR_HOOK(YorevaFrame::OnCharHook)
wxEND_EVENT_TABLE()
// clang-format on

YorevaFrame::YorevaFrame(const std::shared_ptr<core::Core>& engine, Config& config, FrameDevices models)
    : wxFrame(nullptr, wxID_ANY, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("YOREVA"), wxDefaultPosition,
              wxDefaultSize, wxDEFAULT_FRAME_STYLE, "frame"),
      settings(&config),
      core(engine),
      devices(std::move(models)),
      link(std::make_shared<WindowLink>(this)) {
  // The window takes ownership of the drop target and deletes it.
  SetDropTarget(new DummyDropTarget);
  SetBackgroundColour(colours::kDarkBackground);
  BuildMenuBar();

  header = new YorevaFrameHeaderPanel(this);
  // The width of -1 means no preference and is not scaled; the height is in device-independent
  // pixels, so 55 becomes 110 at 200 % scaling.
  header->SetInitialSize(FromDIP(wxSize(-1, 55)));
  auto* stage_holder = new PlayerHolder(this, *settings);
  holder = stage_holder;
  // The engine draws through the stage, its textures made on the stage's texture thread.
  Player* stage = stage_holder->GetPlayer();
  // The stage gets the engine pointer even when it is null; the calls on the engine itself are
  // guarded below.
  stage->SetCore(core);
  if (core) {
    core->setRenderer(stage);
    core->setShared(stage->GetTextureManager());
  }

  // Both interfaces must exist before the first project is made, since SetUIMode touches the
  // panels of both whatever the mode. They are plain pointers owned by this window and deleted in
  // its destructor.
  creator_ui = new CreatorUI(this, stage_holder, core, devices.manager);
  player_ui = new PlayerUI(this, core);
  // Started only after the renderer and the texture manager are set, so the engine has them from
  // its first moment.
  if (core) core->start();
  LOG(log::Info, "[frame] engine started");
  // No project is open yet, so ConfirmSave asks nothing here. The call also builds the first
  // layout and pushes the creator as the current handler.
  NewProject(creator_ui, 0);
}

namespace {

// Without a device manager the result holds null models: CheckDevices then counts camera and audio
// as not running, and the device settings dialog does not open.
FrameDevices AppDevices() {
  const std::shared_ptr<DeviceManager>& manager = GetApp().device_manager;
  if (!manager) return {};
  return {manager->camera_model, manager->audio_model, manager};
}

}  // namespace

// For use inside the running application: settings and devices come from the application object,
// which must exist and must outlive the window, as only a pointer to the settings is kept.
YorevaFrame::YorevaFrame(const std::shared_ptr<core::Core>& engine)
    : YorevaFrame(engine, GetApp().config, AppDevices()) {}

// Both references point into the creator interface, so they are good only from the end of its
// construction until the destructor deletes it.
ImageSourceModel& YorevaFrame::GetImageSourceModel() { return *creator_ui->image_palette->model; }
SoundSourceModel& YorevaFrame::GetSoundSourceModel() { return *creator_ui->sound_palette->model; }

YorevaFrame::~YorevaFrame() {
  // The link is shared and can outlive the window it was made with, so it is cut before the
  // members are taken down.
  link->Cut();
  tutorial_end.reset();
  // The stage goes with this window: the engine's thread draws with it no more (it would release
  // its objects through it when it stops).
  if (core) core->setRenderer(nullptr);
  // A window that goes without closing (a test, a forced exit) takes its handler off first.
  if (current_handler) RemoveEventHandler(current_handler);
  // Removing a handler only unlinks it and does not free it. It has to leave the chain before the
  // deletes below, or the window would still pass events to a deleted object.
  current_handler = nullptr;
  delete creator_ui;
  delete player_ui;
  creator_ui = nullptr;
  player_ui = nullptr;
  // Project and engine references are dropped after the interfaces that work with them are gone.
  project.reset();
  core.reset();
}

// The text after each tab is the shortcut that the toolkit registers with the item. A command goes
// to the pushed handler before it reaches this window's event table, so the current interface can
// take it first.
void YorevaFrame::BuildMenuBar() {
  auto* file = new wxMenu;
  file->Append(wxID_NEW, _("&New\tCtrl+N"));
  file->Append(wxID_OPEN, _("&Open\tCtrl+O"));
  file->Append(wxID_SAVE, _("Overwrite &Save\tCtrl+S"));
  file->Append(wxID_SAVEAS, _("Save &As\tCtrl+Shift+S"));
  file->AppendSeparator();
  file->Append(kIdNewOther, _("New Setlist"));
  file->Append(kIdOpenOther, _("Open Setlist"));
  file->AppendSeparator();
  file->Append(wxID_EXIT, _("E&xit\tAlt+F4"));

  auto* edit = new wxMenu;
  edit->Append(wxID_UNDO, _("U&ndo\tCtrl+Z"));
  edit->Append(wxID_REDO, _("R&edo\tCtrl+Y"));
  edit->Append(wxID_COPY, _("C&opy\tCtrl+C"));
  edit->Append(wxID_PASTE, _("&Paste\tCtrl+V"));
  // The creator's visual-effect settings and the window of the scene's effects; offered while the
  // creator shows a song.
  edit->AppendSeparator();
  edit->Append(kIdShaderSettings, _("Shader Settings"));
  edit->Append(kIdVisualEffectDialog, _("Visual Effects"));
  // The handlers are bound on the window itself, so the captured pointer stays good as long as the
  // binding does. The condition is worked out anew at each update event, so it follows a change of
  // handler or project.
  for (const int id : {kIdShaderSettings, kIdVisualEffectDialog}) {
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(current_handler == creator_ui && project); },
         id);
  }

  auto* control = new wxMenu;
  control->Append(kIdPlay, _("&Start"));
  control->Append(kIdPause, _("&Pause"));
  control->Append(kIdStop, _("S&top"));
  control->Append(kIdFullScreen, _("&FullScreen\tF11"));
  control->Append(kIdFullScreenEdit, _("F&ullScreen Edit\tCtrl+F11"));

  auto* setting = new wxMenu;
  setting->Append(wxID_PREFERENCES, _("&Device Settings"));

  auto* help = new wxMenu;
  help->Append(wxID_HELP, _("&Help\tF1"));
  help->Append(kIdCheckForUpdates, _("&Check for Updates"));
  help->AppendSeparator();
  help->Append(wxID_ABOUT, _("&About YOREVA"));

  // Ownership passes upwards: the bar takes the menus and the window takes the bar, so nothing
  // made here is deleted by hand.
  auto* bar = new wxMenuBar;
  bar->Append(file, _("&File"));
  bar->Append(edit, _("&Edit"));
  bar->Append(control, _("&Control"));
  bar->Append(setting, _("&Settings"));
  bar->Append(help, _("&Help"));
  SetMenuBar(bar);
}

// --- view and full-screen modes ---------------------------------------------------------------

void YorevaFrame::SetUIMode(int mode) {
  LOG(log::Info, "[frame] SetUIMode %d", mode);
  // Takes the windows out of the old sizer without destroying them, because the stage and the
  // panels are used again in the next layout and a window may sit in only one sizer at a time.
  // Nested sizers are deleted with this call.
  if (wxSizer* old = GetSizer()) old->Clear(false);
  view_mode = mode;

  header->scene_button->SetSelected(mode == 0);
  header->timeline_button->SetSelected(mode == 1);
  // The two view buttons switch between the creator's views, so the setlist view hides both.
  header->scene_button->Show(mode == 0 || mode == 1);
  header->timeline_button->Show(mode == 0 || mode == 1);
  header->view_mode = mode;
  header->Refresh();
  // Covers full-screen mode 2 only, as mode 1 hides the whole header. It is worked out again here
  // because the view can change while full screen is on.
  header->ShowButtons(!(settings->exhibition_mode && full_screen_mode == 2));

  creator_ui->SetEditTarget(mode);
  // In modes 0 and 1 these panels are in no sizer; left visible, they would stay at their old
  // place on top of the others.
  player_ui->setlist->Show(mode == 2);
  player_ui->timeline_view->Show(mode == 2);

  auto* layout = new wxBoxSizer(wxVERTICAL);
  layout->Add(header, 0, wxEXPAND);
  // The same stage holder goes into each of the three layouts. It has proportion 1 in the two
  // built here, so it takes the space left by the panels, which keep their own width or height.
  if (mode == 0) {
    layout->Add(creator_ui->BuildLayout(this, holder), 1, wxEXPAND);
  } else if (mode == 1) {
    auto* stage_row = new wxBoxSizer(wxHORIZONTAL);
    stage_row->Add(holder, 1, wxEXPAND);
    stage_row->Add(creator_ui->mixer, 0, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(creator_ui->timeline_editor, 0, wxEXPAND);
    column->AddSpacer(5);
    column->Add(stage_row, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    row->Add(creator_ui->scene_palette, 0, wxEXPAND);
    row->AddSpacer(5);
    row->Add(column, 1, wxEXPAND);
    row->AddSpacer(5);
    layout->Add(row, 1, wxEXPAND);
  } else {
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(player_ui->timeline_view, 0, wxEXPAND);
    column->Add(holder, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->AddSpacer(5);
    row->Add(player_ui->setlist, 0, wxEXPAND);
    row->AddSpacer(5);
    row->Add(column, 1, wxEXPAND);
    layout->Add(row, 1, wxEXPAND);
  }
  layout->AddSpacer(FromDIP(5));
  // The second argument deletes the old sizer, which was emptied at the top of the method.
  SetSizer(layout, true);
  Layout();
  // The rebuild may have hidden the panel that had the focus. During construction the window is
  // not shown yet and the focus is left alone.
  if (IsShown()) KeepFocus();
}

void YorevaFrame::SetFullScreenMode(int mode) {
  LOG(log::Info, "[frame] SetFullScreenMode %d", mode);
  full_screen_mode = mode;
  // Exhibition mode takes the controls away in both full-screen modes and gives them back at mode
  // 0.
  const bool restrict = settings->exhibition_mode && mode != 0;
  header->ShowButtons(!restrict);
  for (PlayerHolderId id : {kIdPlay, kIdStop, kIdClone, kIdFullScreen}) {
    // The holder may have no button for an id, hence the null test.
    if (wxWindow* button = holder->GetButton(id)) button->Show(!restrict);
  }
  if (current_handler) current_handler->SetExhibition(restrict);
  // The stage alone: everything else is hidden and left out of the layout. The view mode is not
  // changed, since the path for modes 0 and 2 needs it to rebuild the earlier view.
  if (mode == 1) {
    holder->SetFullScreenCursor(true);
    header->Hide();
    for (wxWindow* panel : creator_ui->Panels()) panel->Hide();
    player_ui->setlist->Hide();
    player_ui->timeline_view->Hide();
    // The stage must leave the old sizer before it can join the new one; the panels are detached
    // with it and stay alive as children of the window.
    if (wxSizer* old = GetSizer()) old->Clear(false);
    auto* layout = new wxBoxSizer(wxHORIZONTAL);
    layout->Add(holder, 1, wxEXPAND);
    SetSizer(layout, true);
    Layout();
    ShowFullScreen(true, wxFULLSCREEN_ALL);
    KeepFocus();
    return;
  }
  // Shared by modes 0 and 2. Leaving mode 1 from the timeline, for example, ends full screen,
  // shows the header again and calls SetUIMode(1), which puts the panels back.
  ShowFullScreen(mode == 2, wxFULLSCREEN_ALL);
  holder->SetFullScreenCursor(false);
  header->Show();
  SetUIMode(view_mode);
}

void YorevaFrame::ShowSecondaryFrame() {
  // Works as a switch: a second call closes the window. The reference is cleared at once, without
  // waiting for the toolkit to destroy the window, so the next call opens a new one.
  if (secondary_frame) {
    secondary_frame->Close();
    secondary_frame = nullptr;
    return;
  }
  auto* clone = new SecondaryFrame(this, holder ? holder->GetPlayer() : nullptr, "YOREVA");
  secondary_frame = clone;
  // Sets the inner size, without the frame, to two by one: 640 x 320 becomes 960 x 480 at 150 %
  // scaling.
  clone->SetClientSize(clone->FromDIP(wxSize(640, 320)));
  clone->Show();
}

void YorevaFrame::ShowAboutDialog() { ShowPage(about_dialog, this); }
void YorevaFrame::ShowHomeDialog() {
  LOG(log::Info, "[frame] ShowHomeDialog");
  ShowPage(home_dialog, this);
}

void YorevaFrame::ShowWelcomeDialog() {
  LOG(log::Info, "[frame] ShowWelcomeDialog");
  ShowPage(welcome_dialog, this);
}
void YorevaFrame::ShowDeviceSettingDialog() {
  // The dialog is made once and used again while it exists. Without a device manager there is
  // nothing to set up and the call does nothing.
  if (!device_setting_dialog) {
    if (!devices.manager) return;
    // The application's OSC, for its page; none in a window of another application object.
    const App* app = dynamic_cast<const App*>(wxApp::GetInstance());
    device_setting_dialog = new DeviceSettingDialog(this, *settings, core, devices.manager, app ? app->osc : nullptr);
  }
  device_setting_dialog->Show();
  device_setting_dialog->Raise();
}

// --- projects ----------------------------------------------------------------------------------

bool YorevaFrame::ConfirmSave() {
  // True means the caller may go on and drop the project, false means it must stay as it is.
  if (!project || !project->IsModified()) return true;
  const wxString question = wxString::Format(_("Save changes to \"%s\"?"), wxString(project->GetName()));
  const int answer = message_box_function(this, question, wxString(), wxYES_NO | wxCANCEL | wxCANCEL_DEFAULT);
  // Both forms of an answer are accepted, because dialogs return wxID_YES while wxMessageBox
  // returns wxYES. After a yes the result is that of the save, so a failed or cancelled save also
  // keeps the project open.
  if (answer == wxID_YES || answer == wxYES) return Save();
  return answer == wxID_NO || answer == wxNO;
}

void YorevaFrame::CloseProject() {
  // Marks the command events sent so far as belonging to the closing project. If the last serial
  // is 12, a queued event 12 is later dropped by OnCommandHistory, while 13 is recorded in the
  // next project.
  closed_commands = CommandHistoryEvent::LastSerial();
  // Must come before the project is released, since stopping goes through it.
  StopPerformance();
  // The handler lets go of the project before it is deactivated. The handler itself stays current,
  // so code elsewhere has to expect a handler with no project.
  if (current_handler) current_handler->SetProject(nullptr);
  if (project) {
    project->Deactivate();
    project.reset();
  }
}

// Makes a project the window's own and its handler the current one. With two nulls, as on closing,
// it takes the handler off the chain and leaves the header buttons unchanged.
void YorevaFrame::InstallProject(const std::shared_ptr<Project>& next, YorevaUIHandler* handler) {
  project = next;
  if (handler) {
    header->open_button->Show(handler->CanOpen());
    header->save_button->Show(handler->CanSave());
    header->new_button->Show(handler->CanNew());
  }
  holder->GetPlayer()->project = project;
  // A handler may be on the event chain only once, so a project of the same kind leaves the chain
  // alone. Otherwise the old one goes before the new one is pushed.
  if (handler != current_handler) {
    if (current_handler) RemoveEventHandler(current_handler);
    if (handler) PushEventHandler(handler);
    current_handler = handler;
  }
  Layout();
}

bool YorevaFrame::NewProject(YorevaUIHandler* handler, int mode) {
  // The order matters: the user is asked about unsaved changes only when the handler can make a
  // project at all.
  if (!handler || !handler->CanNew() || !ConfirmSave()) return false;
  CloseProject();
  std::shared_ptr<Project> created = handler->NewProject();
  // The old project is already closed at this point, so a null result leaves the window with none
  // open.
  if (!created) return false;
  SetUIMode(mode);
  handler->SetProject(created);
  InstallProject(created, handler);
  return true;
}

bool YorevaFrame::OpenProject(YorevaUIHandler* handler, int mode) {
  if (!handler || !handler->CanOpen() || !ConfirmSave()) return false;
  const std::wstring path = handler->AskOpenPath(this);
  // An empty path means no file was chosen. The old project has not been closed yet and stays
  // open.
  if (path.empty()) return false;
  return LoadProjectFile(handler, mode, FileStem(path), ParentFolder(path), path, false);
}

bool YorevaFrame::OpenProjectFile(YorevaUIHandler* handler, int mode, const std::wstring& name,
                                  const std::wstring& folder, const std::wstring& path, bool readonly) {
  // For callers that already have the path. Name and folder are passed on as given instead of
  // being taken from the path as in OpenProject.
  if (!handler || !handler->CanOpen() || !ConfirmSave() || path.empty()) return false;
  return LoadProjectFile(handler, mode, name, folder, path, readonly);
}

bool YorevaFrame::OpenFile(const std::wstring& name, const std::wstring& folder, const std::wstring& path, int mode,
                           bool readonly) {
  return OpenProjectFile(creator_ui, mode, name, folder, path, readonly);
}

bool YorevaFrame::LoadProjectFile(YorevaUIHandler* handler, int mode, const std::wstring& name,
                                  const std::wstring& folder, const std::wstring& path, bool readonly) {
  // The old project is released before the next is read, so a load that throws leaves the window
  // without a project.
  CloseProject();
  try {
    std::shared_ptr<Project> loaded =
        RunWithProgressDialog<std::shared_ptr<Project>>(this, _("Loading..."), [&](const ProjectProgress& progress) {
          return handler->LoadProject(name, folder, path, readonly, progress);
        });
    // Reached only with a finished load, so the handler and the window do not see a half-read
    // project.
    handler->SetProject(loaded);
    SetUIMode(mode);
    InstallProject(loaded, handler);
    return true;
  } catch (const std::exception& e) {
    ShowOpenFileError(this, e);
    return false;
  }
}

void YorevaFrame::SetProject(const std::shared_ptr<Project>& given) {
  // Cancelled: the open project stays, unsaved changes and all.
  if (!ConfirmSave()) return;
  CloseProject();
  // The kind of project decides the handler and the view. A null or a project of another kind
  // matches neither cast, and the window is then left with none open.
  if (std::dynamic_pointer_cast<CreatorProject>(given)) {
    SetUIMode(0);
    creator_ui->SetProject(given);
    InstallProject(given, creator_ui);
  } else if (const auto setlist = std::dynamic_pointer_cast<PlayerProject>(given)) {
    SetUIMode(2);
    player_ui->SetProject(given);
    InstallProject(given, player_ui);
  }
  // Reads the installed project, not the argument, so the log shows what the window really holds;
  // the path is empty when there is none.
  const std::wstring path = project ? project->GetPath() : std::wstring();
  if (const auto setlist = std::dynamic_pointer_cast<PlayerProject>(project)) {
    LOG(log::Info, L"[frame] SetProject %s song %s", path, setlist->song ? setlist->song->name : std::wstring(L"none"));
  } else {
    LOG(log::Info, L"[frame] SetProject %s", path);
  }
}

bool YorevaFrame::Save() {
  if (!current_handler || !current_handler->CanSave() || !project) return false;
  const bool readonly = project->IsReadonly();
  const std::wstring path = project->GetPath();
  // A read-only project, or one that has no path yet, cannot be written in place and needs a new
  // path from the user.
  if (readonly || path.empty()) return SaveAs();
  return SaveToPath(path);
}

bool YorevaFrame::SaveAs() {
  if (!current_handler || !current_handler->CanSave() || !project) return false;
  const std::wstring path = current_handler->AskSavePath(this);
  // Cancelling counts as not saved. Through ConfirmSave this also stops the close, new or open
  // that asked for the save.
  if (path.empty()) return false;
  return SaveToPath(path);
}

bool YorevaFrame::SaveToPath(const std::wstring& path) {
  if (!project) return false;
  // Held until the worker is done, whatever happens to the window's project meanwhile.
  const std::shared_ptr<Project> saving = project;
  try {
    // The progress call returns only after the work is done and passes on its exception, so the
    // references taken by the lambda stay good and a failure reaches the handler below.
    RunWithProgressDialog<bool>(this, _("Saving..."), [&](const ProjectProgress& progress) {
      saving->Save(path, progress);
      return true;
    });
    return true;
  } catch (const std::exception& e) {
    LOG(log::Error, "[frame] %s", e.what());
    message_box_function(this, _("Failed to save the file."), wxString::FromUTF8(e.what()), kErrorBoxStyle);
    return false;
  }
}

// --- transport ---------------------------------------------------------------------------------

int YorevaFrame::SessionStatus() const { return holder ? holder->GetPlayer()->GetSessionStatus() : 0; }

void YorevaFrame::StartPerformance() {
  LOG(log::Info, "[frame] StartPerformance");
  // Accepts the same states in which the plain space key starts; in any other state the call does
  // nothing.
  if (!project || !OneOf(SessionStatus(), {0, 1, 4})) return;
  CheckDevices();
  project->Start();
}

void YorevaFrame::PausePerformance() {
  if (!project || !OneOf(SessionStatus(), {0, 3, 4})) return;
  CheckDevices();
  project->Pause();
}

void YorevaFrame::StopPerformance() {
  // In the remaining states, 0 and 4 among them, neither project nor camera is touched. In these
  // four the camera is stopped even when no project is open.
  if (!OneOf(SessionStatus(), {1, 3, 5, 7})) return;
  if (project) project->Stop();
  StopCamera();
}

// Key events reach OnCharHook only while the focus is inside this window, so the stage takes it
// when nothing suitable has it.
void YorevaFrame::KeepFocus() {
  if (!holder) return;
  wxWindow* focus = wxWindow::FindFocus();
  // The focus stays where it is only on a visible child of this window. On the frame itself, on a
  // hidden panel or in another top-level window it does not count.
  if (focus && focus != this && focus->IsShownOnScreen() && wxGetTopLevelParent(focus) == this) return;
  holder->SetFocus();
}

void YorevaFrame::StopCamera() {
  if (!devices.camera) return;
  // The same lock as in CheckDevices, so starting and stopping through this window cannot overlap.
  std::lock_guard<device::camera::CameraModel> lock(*devices.camera);
  try {
    devices.camera->StopCamera();
  } catch (const std::exception& e) {
    // Only logged, so that stopping or closing goes on when the camera fails.
    LOG(log::Error, "[frame] the camera could not be stopped: %s", e.what());
  }
}

void YorevaFrame::GoToStart() {
  if (!project || !project->session) return;
  // Seeking needs the session's lock, and handing it over shows that it is held.
  core::Session::Lock lock(*project->session);
  project->session->seek(lock, 0);
}

void YorevaFrame::CheckDevices() {
  constexpr long kWarning = wxOK | wxCANCEL | wxICON_ERROR;

  // Stays false unless the whole chain holds: a current driver with a model, a stream, and stream
  // status 1. An exception while starting also leaves it false, so the user gets the same question
  // as with no camera.
  bool camera = false;
  if (devices.camera) {
    std::lock_guard<device::camera::CameraModel> lock(*devices.camera);
    try {
      devices.camera->StartCamera();
      if (const device::camera::CameraDriver* current = devices.camera->GetCurrent(); current && current->model) {
        // The model is locked first and its driver second, the same order as for audio below.
        device::camera::CameraDriverLock driver_lock(*current->model);
        const device::camera::CameraStream* stream = current->model->GetStream(driver_lock);
        camera = stream && stream->GetStatus().status == 1;
      }
    } catch (const std::exception& e) {
      LOG(log::Error, "[frame] the camera could not be started: %s", e.what());
    }
  }
  // Both locks are released by now, so the modal question does not hold up other users of the
  // camera.
  if (!camera) {
    const int answer = message_box_function(
        this, _("No camera is selected.\nConnect the camera and check the setting."), wxString(), kWarning);
    // Cancel undoes the camera start and skips the audio question.
    if (answer == wxID_CANCEL || answer == wxCANCEL) {
      StopCamera();
      return;
    }
  }

  // Audio is only looked at, not started: it counts as running when the current driver's output
  // state is 1.
  bool audio = false;
  if (devices.audio) {
    std::lock_guard<device::audio::AudioModel> lock(*devices.audio);
    if (const device::audio::AudioDriver* current = devices.audio->current(); current && current->model) {
      device::audio::AudioDriverLock driver_lock(*current->model);
      const device::audio::AudioStream* stream = current->model->GetStream(driver_lock);
      audio = stream && stream->GetOutputStatus().state == 1;
    }
  }
  if (!audio) {
    const int answer = message_box_function(
        this, _("No audio output device is selected.\nConnect the audio device and check the setting."), wxString(),
        kWarning);
    // Cancelling here also stops the camera that was started above.
    if (answer == wxID_CANCEL || answer == wxCANCEL) StopCamera();
  }
}

// --- events ------------------------------------------------------------------------------------

void YorevaFrame::OnClose(wxCloseEvent& event) {
  // The question is left out when the settings turn it off and when the close cannot be vetoed, as
  // with the forced close for an update; unsaved changes are then dropped without asking.
  if (!settings->disable_exit_confirmation && event.CanVeto() && !ConfirmSave()) {
    event.Veto();
    return;
  }
  LOG(log::Info, "[frame] closing");
  StopPerformance();
  // The second window was made with this window's stage, so it is closed while the stage still
  // exists.
  if (secondary_frame) secondary_frame->Close();
  if (about_dialog) about_dialog->Close();
  if (home_dialog) home_dialog->Close();
  if (welcome_dialog) welcome_dialog->Close();
  CloseProject();
  // Takes the handler off the event chain, which must be done before the toolkit destroys the
  // window.
  InstallProject(nullptr, nullptr);
  // Stopped while the stage is still there, because the engine releases its drawing objects
  // through it.
  if (core) core->stop();
  // Lets the toolkit's default handling run, which destroys the window.
  event.Skip();
}

void YorevaFrame::OnNew(wxCommandEvent&) {
  // The project kind stays that of the current handler, but the view starts over: New in the
  // timeline view (mode 1) leads to the scene view (mode 0).
  if (current_handler == creator_ui) {
    NewProject(creator_ui, 0);
  } else if (current_handler == player_ui) {
    NewProject(player_ui, 2);
  }
}

void YorevaFrame::OnOpen(wxCommandEvent&) {
  if (current_handler == creator_ui) {
    OpenProject(creator_ui, 0);
  } else if (current_handler == player_ui) {
    OpenProject(player_ui, 2);
  }
}

void YorevaFrame::OnNewOther(wxCommandEvent&) {
  // Switches to the other kind: from a song to a setlist in mode 2, from a setlist to a song in
  // mode 0.
  if (current_handler == creator_ui) {
    NewProject(player_ui, 2);
  } else if (current_handler == player_ui) {
    NewProject(creator_ui, 0);
  }
}

void YorevaFrame::OnOpenOther(wxCommandEvent&) {
  if (current_handler == creator_ui) {
    OpenProject(player_ui, 2);
  } else if (current_handler == player_ui) {
    OpenProject(creator_ui, 0);
  }
}

void YorevaFrame::OnSave(wxCommandEvent&) { Save(); }
void YorevaFrame::OnSaveAs(wxCommandEvent&) { SaveAs(); }
// Not forced, so OnClose can still veto it after asking about unsaved changes.
void YorevaFrame::OnExit(wxCommandEvent&) { Close(false); }

void YorevaFrame::OnUndo(wxCommandEvent&) {
  if (!project || !project->CanUndo()) return;
  // The selection is put back to what the command stored for its undone state, if a command came
  // back and there is a handler to show it.
  if (std::shared_ptr<ICommand> command = project->Undo(); command && current_handler) {
    current_handler->ApplySelection(command->GetUndoSelection());
  }
  // The engine is woken last, when the project and the selection are both in their new state.
  if (project->core) project->core->wake();
}

void YorevaFrame::OnRedo(wxCommandEvent&) {
  if (!project || !project->CanRedo()) return;
  if (std::shared_ptr<ICommand> command = project->Redo(); command && current_handler) {
    // Uses the selection stored for the redone state, the counterpart of the one used in OnUndo.
    current_handler->ApplySelection(command->GetRedoSelection());
  }
  if (project->core) project->core->wake();
}

void YorevaFrame::OnCopy(wxCommandEvent&) {
  // Tested again here because the enabled state of the menu comes from update events and can lag
  // behind the project.
  if (current_handler && project && project->CanCopy()) current_handler->Copy();
}

void YorevaFrame::OnPaste(wxCommandEvent&) {
  if (current_handler && project && project->CanPaste()) current_handler->Paste();
}

void YorevaFrame::OnStart(wxCommandEvent&) { StartPerformance(); }
void YorevaFrame::OnPause(wxCommandEvent&) { PausePerformance(); }
void YorevaFrame::OnStop(wxCommandEvent&) { StopPerformance(); }
void YorevaFrame::OnGoToStart(wxCommandEvent&) { GoToStart(); }
// A repeated command leaves its own mode, but the other mode is switched to directly: in mode 2
// this goes to 1, not to 0.
void YorevaFrame::OnFullScreen(wxCommandEvent&) { SetFullScreenMode(full_screen_mode == 1 ? 0 : 1); }
void YorevaFrame::OnFullScreenEdit(wxCommandEvent&) { SetFullScreenMode(full_screen_mode == 2 ? 0 : 2); }
void YorevaFrame::OnDeviceSettings(wxCommandEvent&) { ShowDeviceSettingDialog(); }
void YorevaFrame::OnAbout(wxCommandEvent&) { ShowAboutDialog(); }
void YorevaFrame::OnHome(wxCommandEvent&) { ShowHomeDialog(); }
void YorevaFrame::OnClone(wxCommandEvent&) { ShowSecondaryFrame(); }

void YorevaFrame::OnSceneView(wxCommandEvent&) {
  // Acts only from the timeline view, so pressing the button of the view already shown does not
  // rebuild the layout.
  if (view_mode == 1) SetUIMode(0);
}

void YorevaFrame::OnTimelineView(wxCommandEvent&) {
  if (view_mode == 0) SetUIMode(1);
}

void YorevaFrame::OnUpdateOther(wxUpdateUIEvent& event) {
  event.Enable(true);
  const bool creator = current_handler == creator_ui;
  const bool player = current_handler == player_ui;
  // One handler serves both items, and the text names the kind that is not open. With no current
  // handler the text stays as it was.
  if (event.GetId() == kIdNewOther) {
    if (creator) event.SetText(_("New Setlist"));
    if (player) event.SetText(_("New Song"));
  } else {
    if (creator) event.SetText(_("Open Setlist"));
    if (player) event.SetText(_("Open Song"));
  }
}

// Sets nothing on the event, so the toolkit leaves the state of the button as it is.
void YorevaFrame::OnUpdateHome(wxUpdateUIEvent&) {}

// With no handler, as after closing, the item is disabled.
void YorevaFrame::OnUpdateNew(wxUpdateUIEvent& event) { event.Enable(current_handler && current_handler->CanNew()); }

void YorevaFrame::OnUpdateSave(wxUpdateUIEvent& event) {
  event.Enable(current_handler && current_handler->CanSave());
}

void YorevaFrame::OnUpdateOpen(wxUpdateUIEvent& event) {
  event.Enable(current_handler && current_handler->CanOpen());
}

void YorevaFrame::OnUpdateUndo(wxUpdateUIEvent& event) { event.Enable(project && project->CanUndo()); }
void YorevaFrame::OnUpdateRedo(wxUpdateUIEvent& event) { event.Enable(project && project->CanRedo()); }
void YorevaFrame::OnUpdateCopy(wxUpdateUIEvent& event) { event.Enable(project && project->CanCopy()); }
void YorevaFrame::OnUpdatePaste(wxUpdateUIEvent& event) { event.Enable(project && project->CanPaste()); }

void YorevaFrame::OnCommandHistory(CommandHistoryEvent& event) {
  // A command of a project closed since it ran keeps its change but is not recorded.
  if (event.GetSerial() <= closed_commands) return;
  if (project && event.GetCommand()) project->RecordCommand(event.GetCommand());
}

void YorevaFrame::OnIdle(wxIdleEvent& event) {
  event.Skip();
  const std::wstring name = project ? project->GetName() : std::wstring();
  const bool modified = project && project->IsModified();
  // Idle events come often, so the title is set only when the name or the modified mark differs
  // from what was last shown.
  if (name == title_name && modified == title_modified) return;
  title_name = name;
  title_modified = modified;
  const wxString app_name = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("YOREVA");
  // A modified project named Finale gives "Finale* - YOREVA" when that is the application's
  // display name; without a name the title is the application name alone.
  SetTitle(name.empty() ? app_name : wxString(name) + (modified ? "*" : "") + " - " + app_name);
}

void YorevaFrame::OnActivate(wxActivateEvent& event) {
  LOG(log::Debug, "YorevaFrame::OnActivate %d", event.GetActive() ? 1 : 0);
  if (holder) holder->SetActive(event.GetActive());
  // On return to the window the stage takes the focus unless a visible child has it, so the keys
  // work at once.
  if (event.GetActive()) KeepFocus();
  event.Skip();
}

void YorevaFrame::OnCharHook(wxKeyEvent& event) {
  // While a text field has the focus, the space and the stage's keys belong to the text and are
  // not used as commands.
  const bool typing = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus()) != nullptr;
  if (!typing) {
    if (event.GetKeyCode() == WXK_SPACE) {
      // Returns without Skip, so the space key does nothing when no project is open.
      if (!project) return;
      const int status = SessionStatus();
      // Space alone starts or stops, and with Ctrl it prefers to pause. In state 3, for example,
      // space stops and Ctrl+Space pauses; in state 1 both start, and in 5 and 7 both stop.
      if (!event.ControlDown()) {
        if (OneOf(status, {0, 1, 4})) {
          StartPerformance();
        } else if (OneOf(status, {3, 5, 7})) {
          StopPerformance();
        }
      } else if (OneOf(status, {0, 3, 4})) {
        PausePerformance();
      } else if (status == 1) {
        StartPerformance();
      } else if (OneOf(status, {5, 7})) {
        StopPerformance();
      }
      // The key ends here without Skip, so it does not also press a button that has the focus.
      return;
    }
    // The stage takes the keys the handler leaves: the tempo, the next cue and the cue keys.
    if ((!current_handler || !current_handler->HandleKey(event)) && holder) holder->GetPlayer()->HandleKey(event);
  }
  // Outside the typing test, so Escape leaves full screen from a text field as well.
  if (event.GetKeyCode() == WXK_ESCAPE && full_screen_mode != 0) SetFullScreenMode(0);
  // Passes the key on, so that the focused control and the menu shortcuts still get it.
  event.Skip();
}

}  // namespace yoreva::app
