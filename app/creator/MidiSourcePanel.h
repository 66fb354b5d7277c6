#pragma once
// The creator's palette of MIDI items, beside the sound palette: a Note On, a Control Change and
// a Control Change block, each a small form that the user fills and drags onto the stage. The
// drag carries the item's message (or block) by value; the stage makes the items on drop, so the
// palette changes nothing in the song. The three typed handlers of the MIDI fields live here too;
// the detail editor uses them as well. GUI thread only.
#include "app/component/StageDataObjects.h"
#include "common/ui/CairoRenderer.h"
#include "common/ui/ywTextCtrl.h"
#include "core/function/ItemValues.h"

#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>

namespace yoreva::ui {
class ywStaticText;
}

namespace yoreva::app {

// A channel field: shows 1 to 16, stores 0 to 15; values outside are moved to the nearest end.
class MidiChHandler : public ui::ywTextCtrlHandler<int> {
 public:
  bool Parse(const wxString& text, int& out) override;
  bool Verify(int& value) override;
  wxString GetText() override;
};

// A value field clamped to [min, max].
class MidiValueHandler : public ui::ywTextCtrlHandler<int> {
 public:
  MidiValueHandler(int min, int max) : min_(min), max_(max) {}
  bool Verify(int& value) override;

 private:
  int min_;
  int max_;
};

// A duration in ticks: anything below 1 becomes 0; no upper bound.
class MidiDurationHandler : public ui::ywTextCtrlHandler<int> {
 public:
  bool Verify(int& value) override;
};

class MidiItemBase : public wxPanel {
 public:
  MidiItemBase(wxWindow* parent, const wxString& name);
  ~MidiItemBase() override;

  // Runs the drag of the item's payload.
  virtual void StartDrag();

  const core::MidiMessage& message() const { return message_; }
  const wxBitmap& drag_image() const { return drag_image_; }
  bool hovered() const { return hovered_; }

 protected:
  static ui::ywStaticText* CreateLabel(wxWindow* item, const wxString& text, const wxSize& size);
  static ui::ywTextCtrl* CreateField(wxWindow* item, const wxSize& size);
  // A field of the standard width that shows `handler`'s value.
  ui::ywTextCtrl* HandledField(std::shared_ptr<ui::ywTextCtrlHandlerInterface> handler);
  // A row of the form: a horizontal sizer of label and field.
  static wxBoxSizer* Row(wxWindow* item, const wxString& label, ui::ywTextCtrl* field);
  // The item's form: the grip's margin and the column of rows.
  void LayOut(wxSizer* column);

  void OnPaint(wxPaintEvent& event);
  void OnMouse(wxMouseEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void Draw(cairo_t* context, int width, int height);

  core::MidiMessage message_;
  wxString name_;
  wxBitmap drag_image_;
  bool hovered_ = false;
  ui::CairoRenderer renderer_;

 private:
  wxDECLARE_EVENT_TABLE();
};

class MidiNoteOnItem : public MidiItemBase {
 public:
  explicit MidiNoteOnItem(wxWindow* parent);
  bool TransferDataFromWindow() override;

  ui::ywTextCtrl* channel_field = nullptr;
  ui::ywTextCtrl* note_field = nullptr;
  ui::ywTextCtrl* velocity_field = nullptr;
  ui::ywTextCtrl* duration_field = nullptr;
  wxCheckBox* duration_check = nullptr;
  std::shared_ptr<MidiChHandler> channel_handler;
  std::shared_ptr<MidiValueHandler> note_handler;
  std::shared_ptr<MidiValueHandler> velocity_handler;
  std::shared_ptr<MidiDurationHandler> duration_handler;

 private:
  void OnCheck(wxCommandEvent& event);
  wxDECLARE_EVENT_TABLE();
};

class MidiCCItem : public MidiItemBase {
 public:
  explicit MidiCCItem(wxWindow* parent);
  bool TransferDataFromWindow() override;

  ui::ywTextCtrl* channel_field = nullptr;
  ui::ywTextCtrl* number_field = nullptr;
  ui::ywTextCtrl* value_field = nullptr;
  std::shared_ptr<MidiChHandler> channel_handler;
  std::shared_ptr<MidiValueHandler> number_handler;
  std::shared_ptr<MidiValueHandler> value_handler;
};

class MidiCCBlockItem : public MidiItemBase {
 public:
  explicit MidiCCBlockItem(wxWindow* parent);
  bool TransferDataFromWindow() override;
  void StartDrag() override;

  const ControlChangeBlock& block() const { return block_; }

  ui::ywTextCtrl* channel_field = nullptr;
  ui::ywTextCtrl* number_field = nullptr;
  ui::ywTextCtrl* value_from_field = nullptr;
  ui::ywTextCtrl* value_to_field = nullptr;
  std::shared_ptr<MidiChHandler> channel_handler;
  std::shared_ptr<MidiValueHandler> number_handler;
  std::shared_ptr<MidiValueHandler> value_from_handler;
  std::shared_ptr<MidiValueHandler> value_to_handler;

 private:
  ControlChangeBlock block_{};
};

class MidiSourcePanel : public wxPanel {
 public:
  explicit MidiSourcePanel(wxWindow* parent);
  ~MidiSourcePanel() override;

  MidiNoteOnItem* note_on_item = nullptr;
  MidiCCItem* cc_item = nullptr;
  MidiCCBlockItem* cc_block_item = nullptr;

 private:
  static ui::ywStaticText* CreateLabel(wxWindow* parent, const wxString& text);
};

}  // namespace yoreva::app
