// The shader editors and the visual-effect parameter window over a song of a running engine:
// the compile report as the rich text box holds it, compiling through the engine thread, the
// resource editor's saving and its close question, and the parameters typed into the window.
#include "app/App.h"
#include "app/creator/ShaderEditDialog.h"
#include "app/creator/ShaderEditorDialog.h"
#include "app/creator/ShaderSettingDialog.h"
#include "common/ui/CairoRenderer.h"
#include "common/util/Utf.h"
#include "core/engine/SceneSession.h"
#include "core/io/ResourceDir.h"
#include "core/io/ResourceLocator.h"
#include "core/model/ShaderResource.h"
#include "core/model/VisualEffect.h"
#include "core/model/yss/yss.h"
#include "core/media/PngFixtures.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/WxTestApp.h"
#include "tests/app/ProjectFixtures.h"
#include "tests/app/creator/EffectFixtures.h"
#include "tests/app/ScriptedAnswers.h"

#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/slider.h>
#include <wx/stc/stc.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <future>
#include <string>
#include <utility>
#include <vector>

namespace yoreva::app {
namespace {

using core::Shader;

// The box's text cut into runs of one colour: (text, "r,g,b").
using Runs = std::vector<std::pair<std::string, std::string>>;
// Reads the style of every character and starts a new run when the colour changes: "conf:OK" with
// a blue verdict becomes {"conf:", black}, {"OK", blue}. An empty box gives no runs.
Runs ColourRuns(wxTextCtrl* box) {
  Runs runs;
  const wxString text = box->GetValue();
  for (long i = 0; i < static_cast<long>(text.length()); ++i) {
    wxTextAttr attr;
    // The index into the text is used as the position in the box, which holds as long as a line
    // feed counts as one position in both.
    box->GetStyle(i, attr);
    const wxColour c = attr.GetTextColour();
    const std::string colour = std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue());
    const std::string ch = wxString(text[i]).utf8_string();
    if (!runs.empty() && runs.back().second == colour) {
      runs.back().first += ch;
    } else {
      runs.emplace_back(ch, colour);
    }
  }
  return runs;
}

// Status 3 with an empty log is reported as OK and status 1 shows its log in red. A ShaderStatus
// lists its stages as conf, vertex, geometry, fragment, link.
Shader::StageStatus Stage(int status, std::string log) { return Shader::StageStatus{status, std::move(log)}; }

// These are spelled the way ColourRuns joins the three channels, so runs can be compared as plain
// strings.
const char* const kBlack = "0,0,0";
const char* const kBlue = "0,0,255";
const char* const kRed = "255,0,0";

// Gives each test a running engine, a frame and a song with one scene, and counts the song's
// change signals. The fixtures for the resource editor and the parameter window build on it and
// must call its SetUp first, since their dialogs need the model or the engine.
class ShaderDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model = core::Model::create(engine.core);
    scene = core::Model::add_new_scene(model, nullptr, L"Intro");
    // Connected after the scene is added, so `changes` starts at zero for the test's own actions.
    changed = model->changed.connect([this] { ++changes; });
  }

  // Compiles on the engine thread through the installed compiler.
  std::shared_ptr<Shader> SlotShader(int i, const std::wstring& conf) {
    // The text is set before the shader is put into the slot, while no other thread can reach it.
    // Nothing in this helper asks for a compilation.
    auto shader = Shader::make(model);
    shader->conf = conf;
    std::lock_guard<std::recursive_mutex> lock(model->shader_mutex);
    model->shaders[i] = shader;
    return shader;
  }

  // Declared first and so destroyed last, after the frame, the song and the scene that depend on
  // it.
  testing::RunningEngine engine;
  yoreva::testing::TestFrame frame;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
  // Disconnects when the fixture is destroyed, so the callback cannot run on a fixture that is
  // gone.
  boost::signals2::scoped_connection changed;
  int changes = 0;
};

TEST_F(ShaderDialogsTest, TheReportColoursEachStagesVerdictAndEndsWithoutALineFeed) {
  auto* dialog = new ShaderEditDialog(frame.get(), engine.core);
  // Without a shader the report still lists the five headers, each with nothing behind it.
  dialog->SetShader(nullptr);
  EXPECT_EQ(dialog->status_box->GetValue(), "conf:\nvertex:\ngeometry:\nfragment:\nlink:");
  EXPECT_EQ(ColourRuns(dialog->status_box), (Runs{{"conf:\nvertex:\ngeometry:\nfragment:\nlink:", kBlack}}));

  Shader::ShaderStatus ok{Stage(3, ""), Stage(3, ""), Stage(3, ""), Stage(3, ""), Stage(3, "")};
  dialog->ShowStatus(ok);
  EXPECT_EQ(ColourRuns(dialog->status_box),
            (Runs{{"conf:", kBlack}, {"OK\n", kBlue}, {"vertex:", kBlack}, {"OK\n", kBlue}, {"geometry:", kBlack},
                  {"OK\n", kBlue}, {"fragment:", kBlack}, {"OK\n", kBlue}, {"link:", kBlack}, {"OK", kBlue}}));

  // A failed log loses its outer line feeds only; a warning of a stage that passed stays black;
  // status 0 and a failure without a log show the header alone. (A line feed between two stages
  // takes the colour of what it follows.)
  Shader::ShaderStatus mixed{Stage(1, "\nline 1\nline 2\n\n"), Stage(3, "warning: slow"), Stage(0, ""),
                             Stage(1, ""), Stage(2, "")};
  // The new report replaces the old one: none of the earlier blue verdicts may be left in the
  // runs.
  dialog->ShowStatus(mixed);
  EXPECT_EQ(ColourRuns(dialog->status_box),
            (Runs{{"conf:", kBlack}, {"line 1\nline 2\n", kRed}, {"vertex:warning: slow\ngeometry:\nfragment:\nlink:", kBlack}}));
  dialog->Destroy();
}

TEST_F(ShaderDialogsTest, CompileWritesTheTextsCompilesOnTheEngineAndRefreshShowsTheSameReport) {
  auto shader = SlotShader(0, L"");
  auto* dialog = new ShaderEditDialog(frame.get(), engine.core);
  dialog->SetShader(shader);
  // The bracket left open makes conf fail to compile, which gives a red log with a known word in
  // it.
  dialog->conf->SetText("$x = 1\ndef oops(\n");
  dialog->vertex->SetText("void main() {}");
  wxCommandEvent click(wxEVT_BUTTON, wxID_SAVE);
  // The report is read right after this call without pumping, so the handler has to wait for the
  // engine thread's result before it returns.
  dialog->ProcessWindowEvent(click);

  const Runs report = ColourRuns(dialog->status_box);
  // An assertion that stops the test, because the lines below index the second run.
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[0], (std::pair<std::string, std::string>("conf:", kBlack)));
  EXPECT_EQ(report[1].second, kRed);
  EXPECT_NE(report[1].first.find("SyntaxError"), std::string::npos) << report[1].first;
  {
    // The engine thread writes the status while it compiles, so texts and status are read under
    // the shader's own mutex.
    std::lock_guard<std::mutex> lock(shader->mutex);
    EXPECT_EQ(shader->conf, L"$x = 1\ndef oops(\n");
    EXPECT_EQ(shader->vertex, L"void main() {}");
    EXPECT_EQ(shader->status.conf.status, 1);
  }
  EXPECT_TRUE(model->modified);
  // Only a minimum is asked for: the number of signals per compilation is not part of what this
  // test fixes.
  EXPECT_GE(changes, 1);

  const wxString shown = dialog->status_box->GetValue();
  wxCommandEvent refresh(wxEVT_BUTTON, wxID_REFRESH);
  dialog->ProcessWindowEvent(refresh);
  // Comparing runs and not just text makes sure that Refresh brings back the colours as well.
  EXPECT_EQ(ColourRuns(dialog->status_box), report);

  // Uncompiled edits go when the shader is bound again; the compiled texts come back.
  dialog->conf->SetText("not compiled");
  dialog->SetShader(shader);
  EXPECT_EQ(dialog->conf->GetText(), "$x = 1\ndef oops(\n");
  EXPECT_EQ(dialog->status_box->GetValue(), shown);

  // "Export" writes the shader's compiled texts to the chosen effect file.
  testing::ScriptedAnswers answers;
  const std::wstring file = testing::wide(engine.dir.path() / "compiled.yvfx");
  // The queued path is the answer to the file dialog that the export opens, so no real dialog
  // waits for a user.
  answers.paths.push_back(file);
  wxCommandEvent exporting(wxEVT_BUTTON, 6016);
  dialog->ProcessWindowEvent(exporting);
  core::model::YorevaSoundSet::Shader written;
  // The file is read back through the loader, where 0 means success, so the check does not depend
  // on how the file is laid out.
  ASSERT_EQ(core::model::yss::load_shader(core::load_resource(file), written), 0);
  EXPECT_EQ(written.conf, L"$x = 1\ndef oops(\n");
  EXPECT_EQ(written.vertex, L"void main() {}");
  dialog->Destroy();
}

// In Japanese the report's "Refresh" says that it shows the report again, apart from the device
// pages' "Refresh", a new search.
TEST_F(ShaderDialogsTest, InJapaneseTheReportsRefreshHasATranslationOfItsOwn) {
  // A local object, because destroying it restores the locale that was set before; later tests
  // expect English labels.
  wxLocale locale;
  // The translations are looked up beside the test's own folder: a program at /b/tests/x leads to
  // /b/app.
  SetupLanguage(locale, "ja",
                from_utf8(boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app"));
  // Created after the language is set, since labels are translated when the window is built.
  auto* dialog = new ShaderEditDialog(frame.get(), engine.core);
  const wxWindow* refresh = wxWindow::FindWindowById(wxID_REFRESH, dialog);
  ASSERT_NE(refresh, nullptr);
  EXPECT_EQ(refresh->GetLabel().utf8_string(), "再表示");
  // The plain lookup of the same English word gives another text, so the button's label cannot
  // have come from it.
  EXPECT_EQ(wxString(_("Refresh")).utf8_string(), "再検出");
  dialog->Destroy();
}

TEST_F(ShaderDialogsTest, CompileWithoutARunningEngineThreadShowsThePreviousReportInsteadOfWaiting) {
  core::Config config;
  auto idle = core::Core::create(config);  // its thread never starts
  // A song of its own on the idle core, since the fixture's model belongs to the running engine.
  auto song = core::Model::create(idle);
  auto shader = Shader::make(song);
  // A recognisable old result: if "conf:OK" shows after the click, the report is the previous one
  // and not a new one.
  shader->status.conf = Stage(3, "");
  auto* dialog = new ShaderEditDialog(frame.get(), idle);
  dialog->SetShader(shader);
  dialog->conf->SetText("$y = 2");
  wxCommandEvent click(wxEVT_BUTTON, wxID_SAVE);
  // No thread would ever take the compile job, so a handler that waited for its result would hang
  // the test here.
  dialog->ProcessWindowEvent(click);
  EXPECT_EQ(dialog->status_box->GetValue(), "conf:OK\nvertex:\ngeometry:\nfragment:\nlink:");
  // The texts and the modified flag are written even though nothing was compiled, so the edit is
  // not lost.
  EXPECT_EQ(shader->conf, L"$y = 2");
  EXPECT_TRUE(song->modified);
  dialog->Destroy();
}

// --- the resource editor ---

class ShaderEditorTest : public ShaderDialogsTest {
 protected:
  void SetUp() override {
    ShaderDialogsTest::SetUp();
    effect = core::VisualEffect::make(model);
    auto resource = core::ShaderResource::make(core::ResourceEntry());
    // The values are the name, conf, vertex, an empty text and fragment, the same order in which
    // the export test compares them.
    resource->record = {L"Glow", L"$a = 1", L"vertex text", L"", L"fragment text"};
    {
      std::lock_guard<std::recursive_mutex> lock(effect->mutex);
      effect->set_shader_resource(resource);
    }
    // Connected after the first resource is set, so that a save can be expected to signal exactly
    // once.
    shader_changes = effect->shader_signal.connect([this](const std::shared_ptr<Shader>&) { ++shader_signals; });
    // Built last because the dialog takes its texts from the effect's resource when it is created.
    dialog = new ShaderEditorDialog(frame.get(), effect);
    dialog->Show();
    yoreva::testing::Pump();
  }
  void TearDown() override {
    // The weak reference is null if the test has closed the dialog already. A top-level window is
    // deleted later from the event loop, hence the pump.
    if (dialog) dialog->Destroy();
    yoreva::testing::Pump();
    // The replacement captures this fixture, so the original function must be back before the
    // fixture goes.
    confirm_function = shown_confirm;
  }

  // Returns true if the dialog is gone. Close only requests it, and the deletion happens while
  // pumping; after a true result `dialog` is null and must not be used.
  bool CloseAndPump() {
    dialog->Close();
    yoreva::testing::Pump();
    return !dialog;
  }

  struct Question {
    std::string message;
    std::string caption;
    long style;
  };
  // Forgets earlier questions and answers each later one with `answer`. Tests read what was asked
  // from the member `questions`, which the installed function fills afterwards.
  std::vector<Question> AnswerWith(int answer) {
    questions.clear();
    // `answer` is captured by value because the function is called long after this method has
    // returned.
    confirm_function = [this, answer](wxWindow*, const wxString& message, const wxString& caption, long style) {
      questions.push_back({message.utf8_string(), caption.utf8_string(), style});
      return answer;
    };
    return questions;
  }

  // Initialised when the fixture is constructed, before a test can replace the function, so it
  // keeps the one to restore.
  const ConfirmFunction shown_confirm = confirm_function;
  std::shared_ptr<core::VisualEffect> effect;
  wxWeakRef<ShaderEditorDialog> dialog;
  boost::signals2::scoped_connection shader_changes;
  int shader_signals = 0;
  std::vector<Question> questions;
};

TEST_F(ShaderEditorTest, ClosingAsksOnlyAboutUnsavedEditsAndNoKeepsThem) {
  EXPECT_EQ(dialog->name->GetValue(), "Glow");
  EXPECT_EQ(dialog->vertex->GetText(), "vertex text");
  AnswerWith(wxNO);
  // ChangeValue sends no event, so the dialog has to find the edit by comparing its fields when it
  // is closed.
  dialog->name->ChangeValue("Glow 2");
  EXPECT_FALSE(CloseAndPump());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_EQ(questions[0].message, "Your changes have not been saved. Discard changes?");
  EXPECT_EQ(questions[0].caption, "Please confirm");
  // No is the default button, so pressing Enter by reflex keeps the edits.
  EXPECT_EQ(questions[0].style, wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION);
  EXPECT_EQ(dialog->name->GetValue(), "Glow 2");

  // Put back as it was, nothing is asked.
  dialog->name->ChangeValue("Glow");
  EXPECT_TRUE(CloseAndPump());
  // The scripted answer is still No, so the dialog could only close because no second question was
  // asked.
  EXPECT_EQ(questions.size(), 1u);
}

TEST_F(ShaderEditorTest, SaveInstallsANewResourceAndShaderAndMarksTheSongModified) {
  // If a question came up after the save, this answer would keep the dialog open and the closing
  // check would fail.
  AnswerWith(wxNO);
  const auto before = effect->shader_resource;
  dialog->name->ChangeValue("Broken");
  dialog->conf->SetText("def oops(\n");
  wxCommandEvent save(wxEVT_BUTTON, wxID_SAVE);
  dialog->ProcessWindowEvent(save);

  std::shared_ptr<core::ShaderResource> installed;
  std::shared_ptr<Shader> compiled;
  {
    // Both pointers are copied under one lock, so they belong to the same save; the checks then
    // run without holding it.
    std::lock_guard<std::recursive_mutex> lock(effect->mutex);
    installed = effect->shader_resource;
    compiled = effect->shader;
  }
  ASSERT_TRUE(installed);
  EXPECT_NE(installed, before);
  // The effect gets an object separate from the dialog's, so typing on after a save cannot alter
  // what the effect uses.
  EXPECT_NE(installed, dialog->resource);
  EXPECT_EQ(installed->record.name, L"Broken");
  EXPECT_EQ(installed->record.conf, L"def oops(\n");
  ASSERT_TRUE(compiled);
  // A text that does not compile is installed all the same; the error shows only in the red
  // report.
  EXPECT_EQ(compiled->conf, L"def oops(\n");
  EXPECT_EQ(shader_signals, 1);
  EXPECT_TRUE(model->modified);
  EXPECT_GE(changes, 1);
  const Runs report = ColourRuns(dialog->status_box);
  ASSERT_GE(report.size(), 2u);
  EXPECT_EQ(report[1].second, kRed);

  // Saved, closing asks nothing.
  EXPECT_TRUE(CloseAndPump());
  EXPECT_TRUE(questions.empty());
}

TEST_F(ShaderEditorTest, AFailedBannerCopyIsLoggedAndChangesNothingAndExportWritesTheLastSave) {
  yoreva::testing::LogCapture log;
  testing::ScriptedAnswers answers;
  // The file does not exist, so copying it fails after the file dialog has been answered normally.
  answers.paths.push_back(L"/nonexistent/banner.png");
  wxCommandEvent browse(wxEVT_BUTTON, ShaderEditorDialog::kIdBrowse);
  dialog->ProcessWindowEvent(browse);
  EXPECT_TRUE(log.has("copy banner file error:")) << log.text();
  EXPECT_FALSE(dialog->chosen_banner.resource);
  // A failed choice must not count as an edit, or closing would ask about a banner that was never
  // taken.
  EXPECT_FALSE(dialog->HasUnsavedChanges());


  // Edits not saved yet stay out of the exported file: it holds the texts of the last "Save".
  dialog->conf->SetText("$a = 2");
  wxCommandEvent save(wxEVT_BUTTON, wxID_SAVE);
  dialog->ProcessWindowEvent(save);
  // Typed after the save, so neither this text nor the new name may reach the file, which is
  // expected to hold "$a = 2" and "Glow".
  dialog->conf->SetText("$a = 3");
  dialog->name->ChangeValue("Unsaved");
  const std::wstring file = testing::wide(engine.dir.path() / "saved.yvfx");
  answers.paths.push_back(file);
  wxCommandEvent exporting(wxEVT_BUTTON, 6016);
  dialog->ProcessWindowEvent(exporting);
  core::model::YorevaSoundSet::Shader written;
  ASSERT_EQ(core::model::yss::load_shader(core::load_resource(file), written), 0);
  EXPECT_EQ(written, (core::model::YorevaSoundSet::Shader{L"Glow", L"$a = 2", L"vertex text", L"", L"fragment text"}));
}

TEST_F(ShaderEditorTest, AChosenBannerAsksOnCloseAndSaveInstallsIt) {
  const boost::filesystem::path png = engine.dir.path() / "banner.png";
  // Width and height differ, so swapped dimensions would show in the checks of the preview and the
  // installed picture.
  yoreva::testing::write_file(png, yoreva::testing::encode_png(yoreva::testing::rgba_picture(8, 4, [](int, int) { return cv::Vec4b(0, 255, 0, 255); })));
  testing::ScriptedAnswers answers;
  answers.paths.push_back(testing::wide(png));
  wxCommandEvent browse(wxEVT_BUTTON, ShaderEditorDialog::kIdBrowse);
  dialog->ProcessWindowEvent(browse);
  ASSERT_EQ(answers.dialogs, (std::vector<std::string>{"Open image file"}));
  ASSERT_TRUE(dialog->chosen_banner.resource);
  // The preview follows the choice at once, while the effect's resource keeps its empty banner
  // until the save.
  ASSERT_TRUE(dialog->banner->image().surface());
  EXPECT_EQ(cairo_image_surface_get_width(dialog->banner->image().surface()), 8);
  EXPECT_FALSE(effect->shader_resource->banner_image.data) << "nothing changes before Save";

  AnswerWith(wxNO);
  // The texts are unchanged, so the banner alone must be what makes the dialog ask.
  EXPECT_FALSE(CloseAndPump());
  EXPECT_EQ(questions.size(), 1u);

  wxCommandEvent save(wxEVT_BUTTON, wxID_SAVE);
  dialog->ProcessWindowEvent(save);
  EXPECT_EQ(effect->shader_resource->banner_image.size(), cv::Size(8, 4));
  EXPECT_EQ(effect->shader_resource->banner_image(0, 0), cv::Vec4b(0, 255, 0, 255));
  EXPECT_TRUE(CloseAndPump());
  EXPECT_EQ(questions.size(), 1u);
}

// --- the parameter window ---

class ShaderSettingTest : public ShaderDialogsTest {
 protected:
  void SetUp() override {
    ShaderDialogsTest::SetUp();
    dialog = new ShaderSettingDialog(frame.get(), engine.core);
  }
  void TearDown() override { dialog->Destroy(); }

  // Imitates typing and pressing Enter. Number fields have consecutive ids, four to a slot, so
  // slot 1 and value 2 give the base plus 6; the handler has to work out slot and value from that.
  void Type(int i, int j, const wxString& text) {
    dialog->slots[i].numbers[j]->ChangeValue(text);
    wxCommandEvent enter(wxEVT_TEXT_ENTER, ShaderSettingDialog::kIdNumber + 4 * i + j);
    enter.SetString(text);
    enter.SetEventObject(dialog->slots[i].numbers[j]);
    dialog->slots[i].numbers[j]->ProcessWindowEvent(enter);
  }

  int Stored(int i, int j) {
    // Reads the scene's own configuration under its lock, so a value that only reached the
    // window's controls would be noticed.
    std::lock_guard<std::mutex> lock(scene->shader_configs[i]->mutex);
    return scene->shader_configs[i]->params[j];
  }

  ShaderSettingDialog* dialog = nullptr;
};

TEST_F(ShaderSettingTest, TypedValuesAreTruncatedClampedStoredAndMarkTheSongModified) {
  dialog->UpdateTitle(L"Song", L"");
  dialog->Load(model);
  dialog->UpdateControls(scene);
  EXPECT_EQ(dialog->GetTitle(), "Visual Effect - Song - Intro");
  // The field shows the value of a scene that nobody has edited yet.
  EXPECT_EQ(dialog->slots[1].numbers[2]->GetValue(), "127");

  // The order matters: "12.9" is cut to 12, and the two unreadable texts after it must leave that
  // 12 in place.
  const struct {
    const char* text;
    int stored;
  } cases[] = {{"300", 255}, {"-4", 0}, {"12.9", 12}, {"5x", 12}, {"", 12}};
  for (const auto& c : cases) {
    const int before = changes;
    Type(1, 2, c.text);
    EXPECT_EQ(Stored(1, 2), c.stored) << c.text;
    EXPECT_EQ(dialog->slots[1].sliders[2]->GetValue(), c.stored) << c.text;
    // The field keeps what was typed, so "300" stays visible while 255 is stored and shown by the
    // slider.
    EXPECT_EQ(dialog->slots[1].numbers[2]->GetValue(), c.text) << c.text;
    // A refused text must not signal a change, although the stored value and the slider are
    // checked the same way for every case.
    EXPECT_EQ(changes > before, std::string(c.text) != "5x" && *c.text != '\0') << c.text;
  }
  EXPECT_TRUE(model->modified);

  // A dragged slider writes its field and stores every value; leaving a field stores it again.
  wxScrollEvent drag(wxEVT_SCROLL_THUMBTRACK, ShaderSettingDialog::kIdSlider + 4 * 1 + 2, 77);
  dialog->slots[1].sliders[2]->ProcessWindowEvent(drag);
  EXPECT_EQ(dialog->slots[1].numbers[2]->GetValue(), "77");
  EXPECT_EQ(Stored(1, 2), 77);
  dialog->slots[1].numbers[2]->ChangeValue("90");
  // Cleared so that the flag checked below can only have been set by leaving the field.
  model->modified = false;
  wxFocusEvent leave(wxEVT_KILL_FOCUS, ShaderSettingDialog::kIdNumber + 4 * 1 + 2);
  leave.SetEventObject(dialog->slots[1].numbers[2]);
  dialog->slots[1].numbers[2]->ProcessWindowEvent(leave);
  EXPECT_EQ(Stored(1, 2), 90);
  EXPECT_EQ(dialog->slots[1].sliders[2]->GetValue(), 90);
  EXPECT_TRUE(model->modified);

  // The on box.
  model->modified = false;
  // SetValue changes the box without an event, so the click's event is sent by hand afterwards.
  dialog->slots[3].on->SetValue(true);
  wxCommandEvent check(wxEVT_CHECKBOX, ShaderSettingDialog::kIdOn + 3);
  check.SetEventObject(dialog->slots[3].on);
  dialog->slots[3].on->ProcessWindowEvent(check);
  EXPECT_TRUE(scene->shader_configs[3]->on);
  EXPECT_TRUE(model->modified);

  // Without a scene the title has the project alone and typing stores nothing.
  dialog->UpdateControls(nullptr);
  EXPECT_EQ(dialog->GetTitle(), "Visual Effect - Song");
  Type(1, 2, "40");
  // 90 is the value left by the focus check above, so typing "40" did not reach the scene shown
  // before.
  EXPECT_EQ(Stored(1, 2), 90);
}

TEST_F(ShaderSettingTest, TheDeclaredParametersEnableTheirRowsUpToFour) {
  auto two = SlotShader(0, L"");
  two->name = L"Two";
  // The parameters are set directly, so the rows can be tested without compiling a conf that
  // declares them.
  two->params = {{L"speed", 1}, {L"size", 2}};
  auto six = SlotShader(2, L"");
  for (int k = 0; k < 6; ++k) six->params.push_back({L"p" + std::to_wstring(k), 0});
  // Load has to come after the slots are filled, because the rows are set from the shaders it
  // finds.
  dialog->Load(model);

  EXPECT_EQ(dialog->slots[0].name->GetLabel(), "Two");
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(dialog->slots[0].sliders[j]->IsEnabled(), j < 2) << j;
    EXPECT_EQ(dialog->slots[0].numbers[j]->IsEnabled(), j < 2) << j;
    EXPECT_EQ(dialog->slots[0].labels[j]->GetLabel(), j == 0 ? "speed" : j == 1 ? "size" : "") << j;
    // Six parameters are declared but a slot has four rows, so p0 to p3 are shown and the last two
    // have no control.
    EXPECT_TRUE(dialog->slots[2].sliders[j]->IsEnabled()) << j;
    EXPECT_EQ(dialog->slots[2].labels[j]->GetLabel(), "p" + std::to_string(j)) << j;
    EXPECT_FALSE(dialog->slots[1].sliders[j]->IsEnabled()) << j;  // an empty slot
  }
}

TEST_F(ShaderSettingTest, EditMakesOneEditorPerSlotAndAShaderForAnEmptySlot) {
  dialog->Load(model);
  {
    std::lock_guard<std::recursive_mutex> lock(model->shader_mutex);
    // Emptied on purpose, so the shader found after the click must have been made by it.
    model->shaders[1] = nullptr;
  }
  wxCommandEvent edit(wxEVT_BUTTON, ShaderSettingDialog::kIdEdit + 1);
  dialog->slots[1].edit->ProcessWindowEvent(edit);
  ShaderEditDialog* first = dialog->slots[1].editor;
  ASSERT_TRUE(first);
  EXPECT_TRUE(first->IsShown());
  ASSERT_TRUE(model->shaders[1]);
  EXPECT_EQ(first->shader, model->shaders[1]);
  EXPECT_TRUE(model->modified);
  EXPECT_GE(changes, 1);

  // Hidden and not destroyed: the second click must bring back this same window with whatever was
  // typed in it.
  first->Hide();
  dialog->slots[1].edit->ProcessWindowEvent(edit);
  EXPECT_EQ(dialog->slots[1].editor, first);
  EXPECT_TRUE(first->IsShown());
  int editors = 0;
  // Editors are children of the parameter window, so counting them there would reveal a second one
  // that the slot does not refer to.
  for (wxWindow* child : dialog->GetChildren()) editors += dynamic_cast<ShaderEditDialog*>(child) != nullptr;
  EXPECT_EQ(editors, 1);
}

TEST_F(ShaderSettingTest, ImportPutsTheFilesShaderIntoTheSlotAndItsOpenEditor) {
  const boost::filesystem::path folder = engine.dir.path() / "glow_effect";
  boost::filesystem::create_directories(folder);
  // The conf declares the name and a single parameter, so after compiling one row is enabled and
  // the second is not.
  core::model::YorevaSoundSet::Shader record{L"Glow", L"$__shader_config__ = { name: 'Glow', params: [{ name: 'a' }] }",
                                              L"v", L"", L"f"};
  ASSERT_EQ(core::model::yss::save_shader(std::make_shared<core::ResourceDir>(testing::wide(folder)), record), 0);

  dialog->Load(model);
  wxCommandEvent edit(wxEVT_BUTTON, ShaderSettingDialog::kIdEdit + 2);
  // The editor is opened before the import, to check that an open one is bound to the new shader.
  dialog->slots[2].edit->ProcessWindowEvent(edit);
  // Opening the editor sets the flag too, so it is cleared before the import is judged by it.
  model->modified = false;

  testing::ScriptedAnswers answers;
  answers.paths.push_back(testing::wide(folder));
  wxCommandEvent import(wxEVT_BUTTON, ShaderSettingDialog::kIdImport + 2);
  {
    // The engine busy until the import is done: its compilation comes after.
    std::promise<void> busy;
    // This job occupies the engine thread until the promise is fulfilled. The future is shared
    // because the posted function may have to be copyable.
    engine.core->post([done = busy.get_future().share()] { done.wait(); });
    // Releases the engine when the block ends, however it is left; otherwise its thread would wait
    // for ever. It is declared after the promise and so destroyed before it.
    struct Release {
      std::promise<void>& busy;
      ~Release() { busy.set_value(); }
    } release{busy};
    // The engine is still blocked here, so an import that waited for the compilation would never
    // return.
    dialog->slots[2].import->ProcessWindowEvent(import);
  }
  ASSERT_TRUE(model->shaders[2]);
  EXPECT_EQ(model->shaders[2]->conf, record.conf);
  EXPECT_EQ(dialog->slots[2].editor->shader, model->shaders[2]);
  EXPECT_EQ(dialog->slots[2].editor->fragment->GetText(), "f");
  EXPECT_TRUE(model->modified);

  // Compiled in the background: the next activation of the window, the pointer going from the
  // frame onto it, shows the declared name and the parameter's row.
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] {
    // The engine thread writes the name, so every poll takes the shader's lock.
    std::lock_guard<std::mutex> lock(model->shaders[2]->mutex);
    return model->shaders[2]->name == L"Glow";
  }));
  // Compiling alone does not touch the window: until it is activated the row still shows what the
  // import found.
  EXPECT_EQ(dialog->slots[2].name->GetLabel(), "");
  EXPECT_FALSE(dialog->slots[2].sliders[0]->IsEnabled());
  dialog->slots[2].editor->Hide();
  // Placed to the right of the frame without overlap, so the pointer really leaves one window and
  // enters the other.
  dialog->SetPosition(frame->GetScreenRect().GetTopRight() + wxPoint(20, 0));
  dialog->Show();
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return dialog->IsShownOnScreen(); }));
  wxUIActionSimulator pointer;
  pointer.MouseMove(frame->GetScreenRect().GetPosition() + frame->GetSize() / 2);
  yoreva::testing::Pump(100);
  pointer.MouseMove(dialog->GetScreenRect().GetPosition() + dialog->GetSize() / 2);
  EXPECT_TRUE(yoreva::testing::PumpUntil([&] { return dialog->slots[2].name->GetLabel() == "Glow"; }));
  EXPECT_EQ(dialog->slots[2].labels[0]->GetLabel(), "a");
  EXPECT_TRUE(dialog->slots[2].sliders[0]->IsEnabled());
  EXPECT_FALSE(dialog->slots[2].sliders[1]->IsEnabled());

  // A cancelled dialog changes nothing.
  const auto kept = model->shaders[2];
  // The one scripted path was used by the first import, so this time the file dialog is answered
  // as cancelled.
  dialog->slots[2].import->ProcessWindowEvent(import);
  EXPECT_EQ(model->shaders[2], kept);
}

// The engine paints every frame under the lock of the song's shader slots: while "Import" asks
// for the file, the stage goes on being drawn.
TEST_F(ShaderDialogsTest, FramesGoOnBeingDrawnWhileImportAsksForTheFile) {
  // A separate engine with a counting renderer and its own song; the fixture's engine only
  // supplies the frame here.
  yoreva::testing::EffectEngine stage;
  const auto session = core::SceneSession::create(stage.engine, stage.scene);
  stage.engine->setSession(core::ui_thread_tag(), session);
  {
    core::Session::Lock lock(*session);
    session->command(lock, 1);  // ready: one frame after another
  }
  // Drawing has to be under way first, or a stage that never started would look the same as one
  // blocked by the import.
  ASSERT_TRUE(yoreva::testing::PumpUntil([&] { return stage.renderer.frames > 2; }));
  auto* dialog = new ShaderSettingDialog(frame.get(), stage.engine);
  dialog->Load(stage.model);
  dialog->UpdateControls(stage.scene);
  const std::wstring file = stage.EffectPath("pair.yvfx", yoreva::testing::PairRecord());

  testing::ScriptedAnswers answers;
  // Starts at -1, so a file dialog that was never opened fails the check as well.
  int drawn = -1;
  file_dialog_function = [&](const FileDialogRequest&) {
    const int before = stage.renderer.frames;
    // The wait has a limit, so if the import held the slots' lock the test would fail with a low
    // count instead of hanging.
    yoreva::testing::PumpUntil([&] { return stage.renderer.frames >= before + 5; }, 3000);
    drawn = stage.renderer.frames - before;
    return file;
  };
  wxCommandEvent import(wxEVT_BUTTON, ShaderSettingDialog::kIdImport + 1);
  dialog->slots[1].import->ProcessWindowEvent(import);
  EXPECT_GE(drawn, 5) << "frames drawn while the file was asked for";
  ASSERT_TRUE(stage.model->shaders[1]);
  EXPECT_EQ(stage.model->shaders[1]->conf, yoreva::testing::PairConf());

  // A song closed while the file was chosen keeps its slot.
  const auto kept = stage.model->shaders[1];
  // Unloads the song from inside the file dialog, so the import finds no song when the path comes
  // back.
  file_dialog_function = [&](const FileDialogRequest&) {
    dialog->Load(nullptr);
    return file;
  };
  dialog->slots[1].import->ProcessWindowEvent(import);
  // `kept` holds the old shader alive, so equal addresses really mean the same object and not a
  // new one in its place.
  EXPECT_EQ(stage.model->shaders[1].get(), kept.get());
  // Detached before the local session and engine are destroyed, so no frame is painted from a
  // session on its way out.
  stage.engine->setSession(core::ui_thread_tag(), nullptr);
  dialog->Destroy();
}

}  // namespace
}  // namespace yoreva::app
