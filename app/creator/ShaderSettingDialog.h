#pragma once
// The window of the song's four shader slots and the current scene's setting of each: per slot
// the shader's name, an "on" check box, "Edit" (the slot's shader editor), "Import" (an effect
// file into the slot) and four parameters, each a label, a slider and a number field from 0 to
// 255. Changes of the scene's settings mark the song modified. GUI thread only.
#include <wx/dialog.h>

#include <array>
#include <memory>
#include <string>

class wxCheckBox;
class wxButton;
class wxPanel;
class wxScrollEvent;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

namespace yoreva::core {
class Core;
class Model;
class Scene;
}  // namespace yoreva::core

namespace yoreva::app {

class ShaderEditDialog;

class ShaderSettingDialog : public wxDialog {
 public:
  static constexpr int kSlots = 4;
  static constexpr int kParams = 4;
  // Control ids: slot i, parameter j.
  static constexpr int kIdOn = 6000;       // + i
  static constexpr int kIdEdit = 6004;     // + i
  static constexpr int kIdImport = 6008;   // + i
  static constexpr int kIdSlider = 6024;   // + 4 i + j
  static constexpr int kIdNumber = 6040;   // + 4 i + j

  struct Slot {
    wxPanel* panel = nullptr;
    wxCheckBox* on = nullptr;
    wxStaticText* name = nullptr;
    wxButton* edit = nullptr;
    wxButton* import = nullptr;
    ShaderEditDialog* editor = nullptr;  // made on the first "Edit"; a child of this dialog
    std::array<wxStaticText*, kParams> labels{};
    std::array<wxSlider*, kParams> sliders{};
    std::array<wxTextCtrl*, kParams> numbers{};
  };

  // Builds the window; it is neither shown nor loaded.
  ShaderSettingDialog(wxWindow* parent, std::shared_ptr<core::Core> core);
  ~ShaderSettingDialog() override;

  // The two parts of the title: the project's name and the scene's.
  void UpdateTitle(const std::wstring& project, const std::wstring& scene);
  // Stores the song model (may be empty) and shows its shaders' names and parameters; without
  // a song, "Edit" and "Import" are off.
  void Load(std::shared_ptr<core::Model> song);
  // Stores the scene (may be empty), shows its settings and retitles the window; without a
  // scene, the "on" boxes are off and unchecked.
  void UpdateControls(std::shared_ptr<core::Scene> shown);
  // Stores parameter j of slot i in the scene's setting.
  void SetParam(int i, int j, int value);

  void OnActivate(wxActivateEvent& event);
  void OnCheck(wxCommandEvent& event);
  void OnEdit(wxCommandEvent& event);
  void OnImport(wxCommandEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnTextKillFocus(wxFocusEvent& event);
  void OnScroll(wxScrollEvent& event);

  std::wstring project_title;
  std::wstring scene_title;
  std::shared_ptr<core::Core> core;
  std::shared_ptr<core::Model> model;
  std::shared_ptr<core::Scene> scene;
  std::array<Slot, kSlots> slots;

 private:
  void BlankRow(Slot& slot, int j);
  // The typed text of field k as a parameter value.
  void ApplyText(int k, const wxString& text);
};

}  // namespace yoreva::app
