/*
 * Checks what the file and folder choosers ask of the dialog and what they hand back, without
 * opening a window. The choosers reach the dialog through two replaceable function variables; the
 * fixture puts lambdas there that store the request, count the call and return a prepared path. A
 * test calls a chooser, then compares the stored request with the expected title, filter, style or
 * starting place. The variables outlive a test, so the fixture puts the real functions back when
 * it is destroyed.
 */
#include "app/FileDialogs.h"

#include <gtest/gtest.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>

#include <functional>
#include <string>

namespace yoreva::app {
namespace {

// Replaces the dialogs for the test's lifetime with one that records the request and answers.
class FakeDialogs : public ::testing::Test {
 protected:
  FakeDialogs() {
    file_dialog_function = [this](const FileDialogRequest& r) {
      request = r;
      ++calls;
      return answer;
    };
    folder_dialog_function = [this](const FolderDialogRequest& r) {
      folder_request = r;
      ++calls;
      return answer;
    };
  }
  // The lambdas hold this, so leaving them installed would let a later chooser call write into a
  // destroyed fixture.
  ~FakeDialogs() override {
    file_dialog_function = ShowFileDialog;
    folder_dialog_function = ShowFolderDialog;
  }

  FileDialogRequest request;
  FolderDialogRequest folder_request;
  // Returned by both fake dialogs; a test changes it before calling a chooser.
  std::wstring answer = L"/songs/chosen.yss";
  int calls = 0;
};

// Compared with the request's whole style value, so an extra flag fails as well as a missing one.
constexpr long kOpen = wxFD_OPEN | wxFD_FILE_MUST_EXIST;
constexpr long kSave = wxFD_SAVE | wxFD_OVERWRITE_PROMPT;

TEST_F(FakeDialogs, EveryChooserAsksWithItsTitleFilterAndStyle) {
  struct Case {
    // Wrapping each call in a lambda gives choosers with different parameters one signature; the
    // two that take a folder and a name get empty ones here.
    std::function<std::wstring()> chooser;
    const char* title;
    const char* wildcard;
    long style;
  };
  const Case cases[] = {
      {[] { return OpenSongFileDialog(nullptr); }, "Open YOREVA Song file", "YOREVA Song files (*.yss)|*.yss", kOpen},
      {[] { return SaveSongFileDialog(nullptr, L"", L""); }, "Save YOREVA Song file", "YOREVA Song files (*.yss)|*.yss",
       kSave},
      {[] { return OpenSetlistFileDialog(nullptr); }, "Open YOREVA Setlist file",
       "YOREVA Setlist files (*.ypl)|*.ypl", kOpen},
      {[] { return SaveSetlistFileDialog(nullptr, L"", L""); }, "Save YOREVA Setlist file",
       "YOREVA Setlist files (*.ypl)|*.ypl", kSave},
      {[] { return SaveIconFileDialog(nullptr); }, "Save YOREVA Icon file", "YOREVA Icon files (*.yicn)|*.yicn", kSave},
      {[] { return SaveBlockFileDialog(nullptr); }, "Save YOREVA Block file", "YOREVA Block files (*.yblc)|*.yblc",
       kSave},
      {[] { return SaveVisualEffectFileDialog(nullptr); }, "Save YOREVA Visual Effect file",
       "YOREVA Visual Effect files (*.yvfx)|*.yvfx", kSave},
      {[] { return OpenVisualEffectFileDialog(nullptr); }, "Open YOREVA Visual Effect file",
       "YOREVA Visual Effect files (*.yvfx)|*.yvfx", kOpen},
      {[] { return open_image_pack_function(nullptr); }, "Open YOREVA Image Pack file",
       "YOREVA Image Pack files (*.yip)|*.yip", kOpen},
      {[] { return open_sound_pack_function(nullptr); }, "Open YOREVA Sound Pack file",
       "YOREVA Sound Pack files (*.ysp)|*.ysp", kOpen},
      {[] { return import_image_path(nullptr); }, "Open image file",
       "Image files (*.png;*.apng;*.yicn;*.yblc)|*.png;*.apng;*.yicn;*.yblc|PNG files (*.png;*.apng)|*.png;*.apng|"
       "YOREVA Icon files (*.yicn)|*.yicn|YOREVA Block files (*.yblc)|*.yblc",
       kOpen},
      {[] { return OpenAudioFileDialog(nullptr); }, "Open audio file", "Audio files (*.wav;*.ogg)|*.wav;*.ogg", kOpen},
      {[] { return OpenEffectFileDialog(nullptr); }, "Open YOREVA Visual Effect file", "Effect files (*.yvfx)|*.yvfx",
       kOpen},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    // Without this reset, a chooser that never reached the dialog would be judged by the previous
    // row's request.
    request = {};
    EXPECT_EQ(c.chooser(), answer);
    EXPECT_EQ(request.title, c.title);
    EXPECT_EQ(request.wildcard, c.wildcard);
    EXPECT_EQ(request.style, c.style);
    EXPECT_EQ(request.name, "filedlg");
    EXPECT_EQ(request.default_dir, "");
    EXPECT_EQ(request.default_file, "");
  }
  // One dialog for each of the 13 rows, so a chooser that asked twice would show here.
  EXPECT_EQ(calls, 13);
}

TEST_F(FakeDialogs, SaveChoosersOpenInTheGivenFolderWithTheNameFilledIn) {
  SaveSongFileDialog(nullptr, L"/home/me/songs", L"My Song");
  EXPECT_EQ(request.default_dir, "/home/me/songs");
  EXPECT_EQ(request.default_file, "My Song");
  SaveSetlistFileDialog(nullptr, L"/home/me/sets", L"Tour");
  EXPECT_EQ(request.default_dir, "/home/me/sets");
  EXPECT_EQ(request.default_file, "Tour");
}

TEST_F(FakeDialogs, TheFolderChooserStartsAtYorevaAndACancelledChoiceIsEmpty) {
  answer = L"/home/me/pictures";
  EXPECT_EQ(open_folder_function(nullptr), L"/home/me/pictures");
  EXPECT_EQ(folder_request.title, "Open folder");
  EXPECT_EQ(folder_request.default_path, "YOREVA");
  EXPECT_EQ(folder_request.style, wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
  // An empty path stands for a cancelled dialog, and both kinds of chooser must pass it on.
  answer.clear();
  EXPECT_EQ(OpenSongFileDialog(nullptr), L"");
  EXPECT_EQ(open_folder_function(nullptr), L"");
}

}  // namespace
}  // namespace yoreva::app
