#pragma once
// Message boxes and file dialogs answered by the test while it lives: every box and dialog is
// kept as it asked, the answers come from queues (OK, and a cancelled dialog, when they are empty).
#include "app/FileDialogs.h"
#include "app/MessageBox.h"

#include <deque>
#include <string>
#include <vector>

namespace yoreva::app::testing {

class ScriptedAnswers {
 public:
  struct Box {
    std::string message;
    std::string detail;
    long style;
  };

  ScriptedAnswers() {
    message_box_function = [this](wxWindow*, const wxString& message, const wxString& detail, long style) {
      boxes.push_back({message.utf8_string(), detail.utf8_string(), style});
      if (answers.empty()) return static_cast<int>(wxID_OK);
      const int answer = answers.front();
      answers.pop_front();
      return answer;
    };
    file_dialog_function = [this](const FileDialogRequest& request) {
      dialogs.push_back(request.title.utf8_string());
      if (paths.empty()) return std::wstring();
      const std::wstring path = paths.front();
      paths.pop_front();
      return path;
    };
  }
  ~ScriptedAnswers() {
    message_box_function = ShowMessageBox;
    file_dialog_function = ShowFileDialog;
  }
  ScriptedAnswers(const ScriptedAnswers&) = delete;
  ScriptedAnswers& operator=(const ScriptedAnswers&) = delete;

  std::vector<Box> boxes;
  std::deque<int> answers;          // the buttons the boxes answer with
  std::vector<std::string> dialogs;  // the titles of the dialogs
  std::deque<std::wstring> paths;    // the paths the dialogs choose
};

}  // namespace yoreva::app::testing
