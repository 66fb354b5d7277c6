#pragma once
// What the project and main-window tests share: a running engine over settings of its own with a
// temporary folder, song and setlist files on disk, and a command that writes what is done with
// it into a journal.
#include "app/App.h"
#include "app/Project.h"
#include "app/RecentFiles.h"
#include "app/Resources.h"
#include "app/creator/ICommand.h"
#include "common/util/Utf.h"
#include "core/engine/AudioLayer.h"
#include "core/engine/Config.h"
#include "core/engine/Core.h"
#include "core/engine/SessionLayers.h"
#include "core/model/Model.h"
#include "core/model/ModelSave.h"
#include "core/model/Scene.h"
#include "core/model/Setlist.h"
#include "core/model/Song.h"
#include "tests/core/model/SongFileFixtures.h"
#include "tests/support/TempDir.h"

#include <boost/filesystem.hpp>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace yoreva::app::testing {

namespace fs = boost::filesystem;

using yoreva::testing::wide;

// The layouts of the program, from the folder of the built program, as the windows need them.
inline void SetupProgramResources() {
  SetupResources(wide(fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "app"));
}

// A 16-bit mono sound at 48 kHz: a square wave of half full scale, `seconds` long.
inline std::string LoudWav(double seconds) {
  using core::fixtures::le16;
  using core::fixtures::le32;
  using core::fixtures::riff_chunk;
  const auto frames = static_cast<std::uint32_t>(48000 * seconds);
  std::string data;
  for (std::uint32_t i = 0; i < frames; ++i) data += le16(static_cast<std::uint16_t>((i / 50) % 2 ? 16384 : -16384));
  const std::string fmt = le16(1) + le16(1) + le32(48000) + le32(48000 * 2) + le16(2) + le16(16);
  const std::string body = "WAVE" + riff_chunk("fmt ", fmt) + riff_chunk("data", data);
  return "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body;
}

// While it lives, every new session makes its audio layer, as in the program from its start on;
// the makers it found are back afterwards.
class ProgramAudioLayers {
 public:
  ProgramAudioLayers() : saved_(core::session_layer_makers()) { core::install_audio_layer_maker(); }
  ~ProgramAudioLayers() { core::session_layer_makers() = saved_; }
  ProgramAudioLayers(const ProgramAudioLayers&) = delete;
  ProgramAudioLayers& operator=(const ProgramAudioLayers&) = delete;

 private:
  core::SessionLayerMakers saved_;
};

// An engine thread running without a stage, its temporary folder and recent-file lists in a
// folder of their own.
class RunningEngine {
 public:
  RunningEngine() {
    fs::create_directories(dir.path() / "temp");
    config.temp_dir = wide(dir.path() / "temp");
    core = core::Core::create(config);
    core->dispatcher = GuiThreadDispatcher;  // as the application has it
    core->start();
    creator_recent_files.files.clear();
    creator_recent_files.load(wide(dir.path() / "creator_recent_files.json"));
    player_recent_files.files.clear();
    player_recent_files.load(wide(dir.path() / "player_recent_files.json"));
  }
  ~RunningEngine() {
    core->setSession(core::ui_thread_tag(), nullptr);
    core->stop();
    creator_recent_files.file_name.clear();
    player_recent_files.file_name.clear();
  }
  RunningEngine(const RunningEngine&) = delete;
  RunningEngine& operator=(const RunningEngine&) = delete;

  // A song file with one scene per name, written through the program's own save.
  std::wstring song_file(const std::string& file, const std::vector<std::wstring>& scenes) {
    auto model = core::Model::create(core);
    model->resource = std::make_shared<core::ResourceDir>(wide(dir.path()));
    for (const auto& name : scenes) core::Model::add_new_scene(model, nullptr, name);
    const std::wstring path = wide(dir / file);
    EXPECT_TRUE(core::save_song_file(model, path, nullptr));
    return path;
  }

  // A setlist file holding the songs, in order.
  std::wstring setlist_file(const std::string& file, const std::vector<std::wstring>& songs) {
    core::Playlist playlist;
    int key = 65;
    for (const auto& path : songs) {
      auto model = core::Model::create(core);
      EXPECT_TRUE(model->load(std::make_shared<core::ResourceZip>(path), nullptr));
      core::Song::Entry entry{wide(fs::path(to_utf8(path)).stem()), path, core::KeyEvent()};
      entry.key_event.key = key++;
      playlist.songs.push_back(core::Song::create(entry, model));
    }
    const std::wstring path = wide(dir / file);
    EXPECT_TRUE(core::save_setlist_file(playlist, path, nullptr));
    return path;
  }

  yoreva::testing::TempDir dir;
  core::Config config;
  std::shared_ptr<core::Core> core;
};

// A command that changes nothing but its journal: Execute answers `changes`.
class JournalCommand : public ICommand {
 public:
  JournalCommand(std::vector<std::string>& journal, std::string name, CommandContext context = {},
                 std::shared_ptr<core::Scene> model = nullptr)
      : journal_(journal), name_(std::move(name)), context_(std::move(context)), model_(std::move(model)) {}

  bool Execute() override {
    journal_.push_back("execute " + name_);
    return changes;
  }
  void Redo() override { journal_.push_back("redo " + name_); }
  void Undo() override { journal_.push_back("undo " + name_); }
  CommandContext GetContext() const override { return context_; }
  SelectionChange GetUndoSelection() const override { return undo_selection; }
  SelectionChange GetRedoSelection() const override { return redo_selection; }
  std::shared_ptr<core::Scene> GetModel() const override { return model_; }
  std::shared_ptr<core::IItem> GetRedoTarget(bool& clear) const override {
    if (clear_on_redo) clear = true;
    return redo_target;
  }
  std::shared_ptr<core::IItem> GetUndoTarget() const override { return undo_target; }

  bool changes = true;
  bool clear_on_redo = false;
  std::shared_ptr<core::IItem> redo_target;
  std::shared_ptr<core::IItem> undo_target;
  SelectionChange undo_selection;
  SelectionChange redo_selection;

 private:
  std::vector<std::string>& journal_;
  std::string name_;
  CommandContext context_;
  std::shared_ptr<core::Scene> model_;
};

}  // namespace yoreva::app::testing
