/*
 * Runs update checks behind a small window. A request on the GUI thread opens or reuses the window
 * and starts a thread that works on copies: it fetches the feed, judges it and queues the result
 * back to the GUI thread, where it is shown only if the window still waits for that very check.
 * One State object holds the configuration, the window and the threads; the check threads do not
 * touch it, so it has no lock. Address, host and version have to be set before a check is asked
 * for.
 */
#include "platform/winsparkle/WinSparkle.h"

#include "platform/winsparkle/Appcast.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace platform::winsparkle {
namespace {

enum class Outcome { kNewVersion, kUpToDate, kFailed };

struct Result {
  Outcome outcome = Outcome::kFailed;
  AppcastItem item;
  std::string error;
};

// What a check's thread shares with the GUI thread.
struct CheckShared {
  // Set on the GUI thread when the window closes or at clean-up; the thread reads it and hands it
  // to the fetch as its cancel test.
  std::atomic<bool> cancelled{false};
  // Stored as the thread's last act, so a join after it hardly waits.
  std::atomic<bool> done{false};
};

// The thread has to be joined before a Check is destroyed or assigned over, else std::thread ends
// the program.
struct Check {
  std::shared_ptr<CheckShared> shared;
  std::thread thread;
};

// Runs on the check's thread and works on its arguments alone. Each early return leaves the
// outcome at kFailed, with error giving the reason.
Result evaluate(int status, const std::string& body, const std::string& version) {
  Result result;
  if (status != 200) {
    result.error = status == 0 ? "the feed could not be read" : "the feed answered " + std::to_string(status);
    return result;
  }
  // Against an empty version a feed version such as "1.2" would compare as newer.
  if (version.empty()) {
    result.error = "the program's version is unknown";
    return result;
  }
  if (!newest_item(body, result.item, result.error)) return result;
  result.outcome = compare_versions(result.item.version, version) > 0 ? Outcome::kNewVersion : Outcome::kUpToDate;
  return result;
}

// The checker's window: "checking" with a moving bar, then the result.
class UpdateWindow : public wxDialog {
 public:
  using open_function = std::function<bool(const std::string&)>;

  // A child of the application's top window, so that it goes with it.
  explicit UpdateWindow(wxWindow* parent)
      : wxDialog(parent, wxID_ANY, _("Software Update"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
                 "update"),
        timer_(this) {
    heading_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "heading");
    heading_->SetFont(heading_->GetFont().Bold().Larger());
    message_ = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, "message");
    progress_ = new wxGauge(this, wxID_ANY, 100, wxDefaultPosition, FromDIP(wxSize(360, -1)), wxGA_HORIZONTAL,
                            wxDefaultValidator, "progress");
    open_ = new wxButton(this, wxID_ANY, _("Open Page"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                         "open_page");
    close_ = new wxButton(this, wxID_ANY, _("Close"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "close");

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    buttons->Add(open_, 0, wxRIGHT, FromDIP(8));
    buttons->Add(close_);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(heading_, 0, wxALL, FromDIP(12));
    sizer->Add(message_, 0, wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    sizer->Add(progress_, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    sizer->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, FromDIP(12));
    SetSizer(sizer);

    open_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOpen(); });
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    // The Close button comes here too, through Close(). The window is destroyed, not just hidden,
    // which empties the weak reference in State, so that a later check builds a new one.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
      if (check_) check_->cancelled = true;
      Destroy();
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { progress_->Pulse(); });
  }

  void ShowChecking(std::shared_ptr<CheckShared> check) {
    // Holding the check is what makes Checking() true and lets a close cancel it.
    check_ = std::move(check);
    heading_->SetLabel(_("Checking for updates..."));
    message_->SetLabel(wxString());
    progress_->Show();
    progress_->Pulse();
    timer_.Start(50);
    open_->Hide();
    close_->SetLabel(_("Cancel"));
    Relayout();
  }

  void ShowResult(const Result& result, const std::string& version, open_function open) {
    // From here on the window waits for nothing: a new request starts a new check, and closing
    // cancels none.
    check_.reset();
    timer_.Stop();
    progress_->Hide();
    close_->SetLabel(_("Close"));
    const wxString name = wxTheApp ? wxTheApp->GetAppDisplayName() : wxString();
    const wxString running = wxString::FromUTF8(version);
    const wxString found = wxString::FromUTF8(result.item.display_version);
    switch (result.outcome) {
      case Outcome::kNewVersion:
        heading_->SetLabel(wxString::Format(_("A new version of %s is available!"), name));
        message_->SetLabel(wxString::Format(_("%s %s is now available; you have %s."), name, found, running));
        link_ = result.item.link;
        // In the other outcomes the button stays hidden, as ShowChecking left it.
        open_->Show(!link_.empty());
        open_page_ = std::move(open);
        break;
      case Outcome::kUpToDate:
        heading_->SetLabel(_("You're up to date!"));
        message_->SetLabel(wxString::Format(_("%s %s is currently the newest version available."), name, running));
        break;
      case Outcome::kFailed:
        heading_->SetLabel(_("Update Error!"));
        message_->SetLabel(_("An error occurred in retrieving update information; please try again later.") + "\n(" +
                           wxString::FromUTF8(result.error) + ")");
        break;
    }
    Relayout();
  }

  // Compares identity, so the result of a check given up earlier is not taken for that of the
  // present one.
  bool Waits(const std::shared_ptr<CheckShared>& check) const { return check_ && check_ == check; }
  bool Checking() const { return check_ != nullptr; }

 private:
  void OnOpen() {
    if (link_.empty() || !open_page_) return;
    // When the page did not open, the window stays and the user can try again.
    if (open_page_(link_)) Close();
  }

  void Relayout() {
    // Wrap breaks the label as it is now, so this must follow a change of text; the layout and the
    // window's size then come from the wrapped text.
    message_->Wrap(FromDIP(400));
    GetSizer()->Layout();
    Fit();
  }

  wxStaticText* heading_;
  wxStaticText* message_;
  wxGauge* progress_;
  wxButton* open_;
  wxButton* close_;
  wxTimer timer_;
  std::shared_ptr<CheckShared> check_;  // the check whose result the window waits for
  std::string link_;
  open_function open_page_;
};

struct State {
  std::string appcast_url;
  std::string registry_path;
  win_sparkle_can_shutdown_callback_t can_shutdown = nullptr;
  win_sparkle_shutdown_request_callback_t shutdown_request = nullptr;
  bool initialized = false;
  Host host;
  wxWeakRef<UpdateWindow> window;
  // Holds more than one when a check was given up but its fetch has not ended before the next one
  // starts.
  std::vector<Check> checks;

  // Gives up every check and waits for its thread.
  void StopChecks() {
    // All are told first and joined after, so the fetches wind down together and the wait is that
    // of the slowest one, not the sum.
    for (Check& c : checks) c.shared->cancelled = true;
    for (Check& c : checks) c.thread.join();
    checks.clear();
  }
  // Forgets the threads of the checks that have ended.
  void ReapChecks() {
    for (auto it = checks.begin(); it != checks.end();) {
      if (it->shared->done) {
        it->thread.join();
        it = checks.erase(it);
      } else {
        ++it;
      }
    }
  }
  ~State() { StopChecks(); }
};

State& state() {
  static State s;
  return s;
}

// Records the time of this check in the checker's INI file; a file that cannot be written keeps
// no state, and the check goes on.
void record_check(const std::string& registry_path) {
  const std::string file = state_file_for(registry_path, config_home());
  if (file.empty()) return;
  // Keeps the toolkit's own error messages from the user while the folder and the file are tried.
  wxLogNull quiet;
  const wxFileName name(wxString::FromUTF8(file));
  if (!name.DirExists() && !wxFileName::Mkdir(name.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) return;
  wxFileConfig ini(wxString(), wxString(), name.GetFullPath(), wxString(), wxCONFIG_USE_LOCAL_FILE);
  ini.Write("/LastCheckTime", static_cast<long>(std::time(nullptr)));
  ini.Flush();
}

// Runs on the GUI thread once the event loop reaches the queued call. By then the window may be
// gone or wait for a later check, and the result is dropped.
void deliver(const std::shared_ptr<CheckShared>& check, const Result& result, const std::string& version) {
  State& s = state();
  if (!s.window || !s.window->Waits(check)) return;
  s.window->ShowResult(result, version, s.host.open_page);
}

std::vector<std::string> parts_of(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  // The added separator closes the last part; empty parts from doubled or leading separators are
  // dropped.
  for (const char c : path + '\\') {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  return parts;
}

}  // namespace

void win_sparkle_set_appcast_url(const char* url) { state().appcast_url = url ? url : ""; }
void win_sparkle_set_registry_path(const char* path) { state().registry_path = path ? path : ""; }
void win_sparkle_set_can_shutdown_callback(win_sparkle_can_shutdown_callback_t callback) {
  state().can_shutdown = callback;
}
void win_sparkle_set_shutdown_request_callback(win_sparkle_shutdown_request_callback_t callback) {
  state().shutdown_request = callback;
}

void win_sparkle_init() { state().initialized = true; }

void win_sparkle_check_update_with_ui() {
  State& s = state();
  s.ReapChecks();
  if (s.window && s.window->Checking()) {
    s.window->Raise();
    return;
  }
  if (!s.window) s.window = new UpdateWindow(wxTheApp ? wxTheApp->GetTopWindow() : nullptr);
  auto shared = std::make_shared<CheckShared>();
  // Comes before the test of the address, since ShowResult starts from the state of bar and
  // buttons that this sets, for a refusal too.
  s.window->ShowChecking(shared);
  s.window->Centre();
  s.window->Show();
  s.window->Raise();
  // Only a web address is ever read: whatever else the configuration holds reaches nothing.
  if (!is_web_address(s.appcast_url)) {
    Result refused;
    refused.error = "the feed's address is not an http or https address";
    s.window->ShowResult(refused, s.host.version, s.host.open_page);
    return;
  }
  // Written when a check starts, whatever comes of it; a refused address leaves the old time.
  record_check(s.registry_path);

  // The thread takes copies of all it needs; its result reaches the GUI thread as a queued call.
  Check check;
  check.shared = shared;
  // The flags are captured through their shared pointer, so they live as long as the thread needs
  // them, even after the window is gone.
  check.thread = std::thread([shared, url = s.appcast_url, fetch = s.host.fetch, version = s.host.version] {
    std::string body;
    const int status = fetch ? fetch(url, body, [shared] { return shared->cancelled.load(); }) : 0;
    Result result = evaluate(status, body, version);
    if (!fetch) result.error = "there is no way to read the feed";
    if (!shared->cancelled && wxTheApp) {
      wxTheApp->CallAfter([shared, result, version] { deliver(shared, result, version); });
    }
    shared->done = true;
  });
  s.checks.push_back(std::move(check));
}

void win_sparkle_cleanup() {
  State& s = state();
  // The threads end first, so none can queue a result after this; a call queued earlier finds no
  // window waiting for it. The host is left in place.
  s.StopChecks();
  if (s.window) s.window->Destroy();
  // Destroy may delete the window only later, so the reference is cleared by hand and a new check
  // does not pick up the old window.
  s.window = nullptr;
  s.appcast_url.clear();
  s.registry_path.clear();
  s.can_shutdown = nullptr;
  s.shutdown_request = nullptr;
  s.initialized = false;
}

void set_host(Host host) { state().host = std::move(host); }

std::string state_file_for(const std::string& registry_path, const std::string& config_home) {
  std::vector<std::string> parts = parts_of(registry_path);
  // Dropped in any case of letters, but only as the first part: "software\A\Updates" gives
  // A/Updates.ini.
  if (!parts.empty() && wxString::FromUTF8(parts.front()).IsSameAs("Software", false)) parts.erase(parts.begin());
  if (parts.empty() || config_home.empty()) return std::string();
  std::string file = config_home;
  for (const std::string& part : parts) {
    // Such a part could lead out of config_home; on the empty answer record_check writes nothing.
    if (part == "." || part == "..") return std::string();
    file += '/' + part;
  }
  return file + ".ini";
}

std::string config_home() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // An unset, empty or relative value falls through to HOME. If that is no absolute path either,
  // the answer is empty and no state is kept.
  if (xdg != nullptr && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  return home != nullptr && home[0] == '/' ? std::string(home) + "/.config" : std::string();
}

namespace testing {
std::string appcast_url() { return state().appcast_url; }
std::string registry_path() { return state().registry_path; }
bool initialized() { return state().initialized; }
bool check_running() {
  for (const Check& c : state().checks) {
    if (!c.shared->done) return true;
  }
  return false;
}
}  // namespace testing

}  // namespace platform::winsparkle
