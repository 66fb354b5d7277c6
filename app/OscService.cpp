/*
 * Carries received OSC commands to the GUI thread, turns them into button presses, session calls,
 * scene selections and item hits, and keeps both network sides in step with the settings. The
 * constructor wires the handler and the session reports but starts no side; Initialize reads the
 * settings and goes through Apply, which also serves later changes. Act looks up the window and
 * the session afresh for each command, so one that finds its target missing is dropped or refused.
 */
#include "app/OscService.h"

#include "app/App.h"
#include "app/CreatorUI.h"
#include "app/YorevaFrame.h"
#include "app/component/PlayerHolder.h"
#include "app/creator/SceneSelectPanel.h"
#include "common/logger/Logger.h"
#include "core/engine/Core.h"
#include "core/engine/PerformanceEvents.h"
#include "core/engine/Session.h"
#include "core/engine/TimelineSession.h"
#include "core/model/Block.h"
#include "core/model/Icon.h"
#include "core/model/Model.h"
#include "core/model/Scene.h"

#include <boost/thread/lock_types.hpp>

#include <algorithm>
#include <mutex>

namespace yoreva::app {

namespace osc = device::osc;

namespace {

// The settings' "osc" subtree, or an empty one.
boost::property_tree::ptree osc_subtree(const Config& config) {
  const auto child = config.tree.get_child_optional("osc");
  return child ? *child : boost::property_tree::ptree();
}

// As the window's own button sends it.
void PressButton(YorevaFrame& frame, int id) {
  // ProcessEvent runs the handlers before it returns, so the press has taken effect when Act ends.
  wxCommandEvent press(wxEVT_BUTTON, id);
  press.SetEventObject(&frame);
  frame.GetEventHandler()->ProcessEvent(press);
}

}  // namespace

// The input's handler holds its own reference to the flag, which therefore outlives the service.
// It can copy alive_ here because that member is declared, and so initialized, before input_.
OscService::OscService(Config& config, std::shared_ptr<core::Core> core)
    : config_(config),
      core_(std::move(core)),
      output_(core_->performance_events()),
      input_([alive = alive_, this](const osc::OscCommand& command, const std::string& address, const std::string& sender) {
        // On liblo's thread: the action runs on the GUI thread, while the service is there.
        auto act = [alive, this, command, address, sender] {
          // The flag is tested before anything of `this` is touched; an action that runs after the
          // destructor does nothing.
          if (*alive) Act(command, address, sender);
        };
        if (core_->dispatcher) {
          core_->dispatcher(act);
        } else {
          GuiThreadDispatcher(act);
        }
      }),
      reports_(std::make_unique<core::SessionReports>(core_->performance_events())) {
  // The current session is followed at once, since the signal tells only of later changes.
  reports_->follow(core::ui_thread_tag{}, core_->GetSession());
  session_connection_ = core_->connect_session_changed(
      [this](core::ui_thread_tag tag, const std::shared_ptr<core::Session>& session) { reports_->follow(tag, session); });
}

OscService::~OscService() {
  *alive_ = false;
  // The slot uses reports_, so it is disconnected before reports_ is reset.
  session_connection_.disconnect();
  input_.stop();
  output_.stop();
  reports_.reset();
}

void OscService::Initialize() {
  const osc::OscSettings read = osc::ReadOscSettings(osc_subtree(config_));
  // Nothing runs yet: every side that is on starts.
  settings_ = osc::OscSettings{};
  // Reversing both enabled flags makes each side differ from what was read, so Apply handles both.
  // With the output on in the settings, settings_ says off and the output is started; with it off,
  // settings_ says on and stop is called.
  settings_.output.enabled = !read.output.enabled;
  settings_.input.enabled = !read.input.enabled;
  Apply(read);
}

void OscService::Apply(const osc::OscSettings& next) {
  // A side that failed tries again.
  const bool output_changed = !(next.output == settings_.output) || output_.status().state == osc::OscStatus::State::Failed;
  const bool input_changed = !(next.input == settings_.input) || input_.status().state == osc::OscStatus::State::Failed;
  // Replaced only after the comparisons above, which need the old settings.
  settings_ = next;
  config_.tree.put_child("osc", osc::WriteOscSettings(settings_));
  if (output_changed) {
    if (settings_.output.enabled) {
      output_.start(settings_.output.host, settings_.output.port);
    } else {
      output_.stop();
    }
  }
  if (input_changed) {
    if (settings_.input.enabled) {
      input_.start(settings_.input.port, settings_.input.network);
    } else {
      input_.stop();
    }
  }
}

void OscService::SetFrame(YorevaFrame* frame) { frame_ = frame; }

void OscService::Act(const osc::OscCommand& command, const std::string& address, const std::string& sender) {
  using Kind = osc::OscCommand::Kind;
  YorevaFrame* frame = frame_.get();
  const std::shared_ptr<core::Session> session = core_->GetSession();
  LOG(log::Debug, "[osc] %s from %s", address, sender);
  switch (command.kind) {
    case Kind::Start:
      if (frame) PressButton(*frame, kIdPlay);
      return;
    case Kind::Stop:
      if (frame) PressButton(*frame, kIdStop);
      return;
    case Kind::Tempo: {
      if (!session) return;
      core::Session::Lock lock(*session);
      // The limits of the tempo keys: the loop tracker's range.
      const core::TempoRange range = session->audio_layer() ? session->audio_layer()->tempo_range() : core::TempoRange{};
      // A tempo outside the range moves to its nearer end and is not refused; a session without an
      // audio layer uses the default TempoRange.
      session->set_tempo(std::clamp(command.tempo, range.low, range.high));
      return;
    }
    case Kind::Next:
      if (!session) return;
      {
        core::Session::Lock lock(*session);
        session->next(lock);
      }
      return;
    case Kind::Cue: {
      const auto timeline = std::dynamic_pointer_cast<core::TimelineSession>(session);
      // A null session also casts to null, so no session and a session of another type are refused
      // alike.
      if (!timeline) {
        input_.refuse(address, sender, "no timeline plays");
      } else if (!timeline->cue_event(command.index)) {
        input_.refuse(address, sender, "index out of range");
      }
      return;
    }
    case Kind::Scene: {
      const bool scene_list = frame && frame->creator_ui && frame->current_handler == frame->creator_ui &&
                              frame->view_mode == 0 && frame->creator_ui->scene_list;
      const auto project = frame ? std::dynamic_pointer_cast<CreatorProject>(frame->GetProject()) : nullptr;
      if (!scene_list || !project || !project->model) {
        input_.refuse(address, sender, "the scene list is not shown");
        return;
      }
      std::shared_ptr<core::Scene> scene;
      {
        std::lock_guard<std::recursive_mutex> lock(project->model->mutex);
        const auto& scenes = project->model->scenes;
        // A negative index turns into a huge unsigned value and fails this test like one past the
        // end. The scene is copied out so that the model's lock is released before SelectAndNotify
        // runs.
        if (static_cast<std::size_t>(command.index) < scenes.size()) scene = scenes[static_cast<std::size_t>(command.index)];
      }
      if (!scene) {
        input_.refuse(address, sender, "index out of range");
        return;
      }
      frame->creator_ui->scene_list->SelectAndNotify(scene);
      return;
    }
    case Kind::Hit:
      Hit(command.index, address, sender);
      return;
  }
}

void OscService::Hit(int index, const std::string& address, const std::string& sender) {
  const std::shared_ptr<core::Session> session = core_->GetSession();
  const std::shared_ptr<core::Scene> scene = session ? session->GetScene() : nullptr;
  if (!scene) {
    input_.refuse(address, sender, "no scene plays");
    return;
  }
  std::shared_ptr<core::IItem> item;
  {
    boost::shared_lock<core::Scene::Mutex> lock(scene->mutex);
    const core::Scene::IconList icons = scene->icons();
    const core::Scene::BlockList blocks = scene->blocks();
    const auto i = static_cast<std::size_t>(index);
    // Icons are numbered first, then blocks: with 3 icons and 2 blocks, index 4 is the second
    // block and index 5 is refused. The subtraction below cannot wrap, as it is reached only when
    // `i` is at least the icon count.
    if (i < icons.size()) {
      item = icons[i];
    } else if (i - icons.size() < blocks.size()) {
      item = blocks[i - icons.size()];
    }
  }
  if (!item) {
    input_.refuse(address, sender, "index out of range");
    return;
  }
  // On the engine thread, where a hand's motion latches its hits.
  core_->post([item] {
    // The captured pointer keeps the item alive until the engine runs this task, even if the scene
    // has dropped it meanwhile.
    core::ItemLock lock(*item);
    if (const auto icon = std::dynamic_pointer_cast<core::Icon>(item)) {
      icon->latch_hit(lock);
    } else if (const auto block = std::dynamic_pointer_cast<core::Block>(item)) {
      block->latch_hit(lock);
    }
  });
}

}  // namespace yoreva::app
