/*
 * Checks which language the program picks and what its error boxes then say, without putting a box
 * on screen. The fixture swaps the global message_box_function for a recorder, so each Show call
 * ends as an entry in boxes that the test compares. The language cases change the process
 * environment instead, and a scoped object puts it back before the next case.
 */
#include "app/App.h"
#include "app/MessageBox.h"

#include "common/util/Utf.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstdlib>
#include <stdexcept>

namespace yoreva::app {
namespace {

// Drops the executable's name and its folder, then adds app: /b/tests/gui gives /b/app.
std::wstring program_dir() {
  return from_utf8(boost::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() + "/app");
}

// The language variables of the environment, set for one test and restored after it.
class SystemLanguage {
 public:
  explicit SystemLanguage(const char* lang) {
    for (const char* name : {"LANG", "LC_ALL", "LC_MESSAGES"}) {
      const char* old = std::getenv(name);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv; had
      // tells a variable that was empty from one that was unset.
      saved_.push_back({name, old ? old : "", old != nullptr});
      // LC_ALL and LC_MESSAGES outrank LANG, so one left set would hide the language under test.
      unsetenv(name);
    }
    setenv("LANG", lang, 1);
  }
  ~SystemLanguage() {
    for (const auto& s : saved_) s.had ? setenv(s.name, s.value.c_str(), 1) : unsetenv(s.name);
  }

 private:
  struct Saved {
    const char* name;
    std::string value;
    bool had;
  };
  std::vector<Saved> saved_;
};

struct Box {
  std::wstring message;
  std::wstring detail;
  long style = 0;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = message_box_function;
    // The recorder captures this, so TearDown has to put the saved function back before the
    // fixture is destroyed.
    message_box_function = [this](wxWindow*, const wxString& message, const wxString& detail, long style) {
      boxes.push_back({message.ToStdWstring(), detail.ToStdWstring(), style});
      return wxID_OK;
    };
  }
  void TearDown() override { message_box_function = saved_; }

  std::vector<Box> boxes;
  MessageBoxFunction saved_;
};

TEST_F(MessageBoxTest, TheLanguageFollowsTheOptionThenTheSystem) {
  struct Case {
    const char* system;
    const char* option;
    const char* chosen;
  };
  // An option of "de" counts as no choice: with a Japanese system it yields "ja", with an English
  // one "en".
  const Case cases[] = {{"ja_JP.UTF-8", "de", "ja"}, {"ja_JP.UTF-8", "", "ja"}, {"ja_JP.UTF-8", "en", "en"},
                        {"en_US.UTF-8", "de", "en"}, {"C", "", "en"},          {"en_US.UTF-8", "ja", "ja"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.system) + " " + c.option);
    // Must precede GetSystemLanguage, which reads these variables.
    SystemLanguage system(c.system);
    EXPECT_EQ(ChooseLanguage(c.option, wxLocale::GetSystemLanguage()), c.chosen);
  }
}

TEST_F(MessageBoxTest, JapaneseBoxesSpeakJapaneseWithTheErrorAsDetail) {
  const std::runtime_error error("hr=80070002");
  {
    // The locale lives only in this block; its destructor brings back the previous one.
    wxLocale locale;
    SetupLanguage(locale, "ja", program_dir());
    ShowOpenFileError(nullptr, error);
    ShowCameraStartError(nullptr, error);
    ShowAudioStartError(nullptr, error);
    ShowMidiStartError(error);
    ShowUnexpectedError(nullptr, error);
  }
  ASSERT_EQ(boxes.size(), 5u);
  EXPECT_EQ(boxes[0].message, L"ファイルを開けませんでした。");
  EXPECT_EQ(boxes[1].message, L"カメラデバイスを開始できませんでした。\nカメラデバイスが接続されていることを確かめて、設定を確認してください。");
  // rfind from position 0 can match only at the start, so this compares just the first line.
  EXPECT_EQ(boxes[2].message.rfind(L"オーディオデバイスを開始できませんでした。\n", 0), 0u);
  EXPECT_EQ(boxes[3].message.rfind(L"MIDIデバイスを開始できませんでした。\n", 0), 0u);
  EXPECT_EQ(boxes[4].message, L"予期しないエラーが発生しました。");
  for (const Box& box : boxes) {
    EXPECT_EQ(box.detail, L"hr=80070002");
    EXPECT_EQ(box.style, 516);
  }
}

TEST_F(MessageBoxTest, EnglishBoxesKeepTheirText) {
  {
    wxLocale locale;
    SetupLanguage(locale, "en", program_dir());
    ShowOpenFileError(nullptr, std::runtime_error("failed to load file"));
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].message, L"Failed to open the file.");
  EXPECT_EQ(boxes[0].detail, L"failed to load file");
}

}  // namespace
}  // namespace yoreva::app
