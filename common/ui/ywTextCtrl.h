#pragma once
// The program's value field. At rest a flat panel that paints its text with the alignment of its
// creation style; a click, or the focus arriving, opens a borderless text control named "text"
// over the whole panel with the text selected. Enter commits and keeps the editor open; leaving
// the editor commits and closes it. What the field holds is decided by a pluggable handler:
// ywTextCtrlHandler<T> parses typed text into an int, a double or an unsigned long long, checks
// it and announces changes. Without a handler the field takes any text. GUI thread only.
#include <boost/lexical_cast.hpp>
#include <boost/signals2/signal.hpp>
#include <wx/panel.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <exception>
#include <memory>
#include <string>

namespace yoreva::ui {

// What a handler sees of the field that shows its value.
class ywTextCtrlInterface {
 public:
  virtual void SetText(const wxString& text) = 0;

 protected:
  ~ywTextCtrlInterface() = default;
};

class ywTextCtrlHandlerInterface {
 public:
  virtual ~ywTextCtrlHandlerInterface() = default;
  // The control that shows this handler's value; null detaches.
  virtual void Attach(ywTextCtrlInterface* control) = 0;
  // Takes typed text as the new value; false rejects it and leaves the value as it was.
  virtual bool Commit(const wxString& text) = 0;
  // The current value as text.
  virtual wxString GetText() = 0;
};

namespace detail {
// The typed values' text forms: the whole text must be the number (no spaces); doubles show 17
// significant digits; a "-" before an unsigned value negates modulo 2^64.
template <class T>
bool parse_value(const wxString& text, T& out) {
  try {
    out = boost::lexical_cast<T>(text.ToStdString());
    return true;
  } catch (const std::exception&) {
    return false;
  }
}
template <class T>
wxString format_value(T value) {
  return wxString(boost::lexical_cast<std::string>(value));
}
// A change, for integers; for doubles a quiet comparison, so that a NaN is never stored.
template <class T>
bool differs(T a, T b) {
  if constexpr (std::is_floating_point_v<T>) {
    return a < b || a > b;
  } else {
    return a != b;
  }
}
}  // namespace detail

template <class T>
class ywTextCtrlHandler : public ywTextCtrlHandlerInterface, public wxTrackable {
 public:
  ywTextCtrlHandler() = default;

  void Attach(ywTextCtrlInterface* control) override { control_ = dynamic_cast<wxWindow*>(control); }

  bool Commit(const wxString& text) override {
    T v{};
    if (!Parse(text, v)) return false;
    if (!Verify(v)) return false;
    if (detail::differs(v, value_)) {
      value_ = v;
      value_changed(v);
    }
    return true;
  }

  wxString GetText() override { return detail::format_value(value_); }

  // Sets the value and announces a change; the field's text is rewritten either way.
  virtual void UpdateValue(T value) {
    if (detail::differs(value, value_)) {
      value_ = value;
      value_changed(value);
    }
    RefreshControl();
  }
  // Sets the value silently; the field's text is rewritten.
  virtual void SetValue(T value) {
    if (detail::differs(value, value_)) value_ = value;
    RefreshControl();
  }
  virtual T GetValue() { return value_; }
  virtual bool Parse(const wxString& text, T& out) { return detail::parse_value(text, out); }
  // Accepts or rejects a parsed value; may adjust it in place.
  virtual bool Verify(T& value) { return true; }

  wxWindow* control() const { return control_.get(); }

  boost::signals2::signal<void(T)> value_changed;

 protected:
  void RefreshControl() {
    if (auto* field = dynamic_cast<ywTextCtrlInterface*>(control_.get())) field->SetText(GetText());
  }

  wxWeakRef<wxWindow> control_;
  T value_{};
};

// A handler whose typed values are clamped into [minimum, maximum], never rejected.
template <class T>
class ywTextCtrlRangeVerifier : public ywTextCtrlHandler<T> {
 public:
  ywTextCtrlRangeVerifier(T minimum, T maximum) : minimum_(minimum), maximum_(maximum) {}
  bool Verify(T& value) override {
    if (value < minimum_) value = minimum_;
    if (value > maximum_) value = maximum_;
    return true;
  }

 private:
  T minimum_;
  T maximum_;
};

class ywTextCtrl : public wxPanel, public ywTextCtrlInterface {
 public:
  ywTextCtrl() = default;
  ywTextCtrl(wxWindow* parent, const wxString& value, const wxSize& size = wxDefaultSize,
             const wxString& name = "textCtrl");
  ~ywTextCtrl() override;

  bool Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos, const wxSize& size,
              long style, const wxString& name);

  // Detaches the previous handler, attaches this one and takes its text.
  void SetHandler(std::shared_ptr<ywTextCtrlHandlerInterface> handler);
  const std::shared_ptr<ywTextCtrlHandlerInterface>& handler() const { return handler_; }

  void SetText(const wxString& text) override;
  const wxString& text() const { return text_; }
  wxTextCtrl* editor() const { return editor_; }
  int alignment() const { return alignment_; }

  bool Enable(bool enable = true) override;
  // The commit: with a handler, the editor then shows the normalised accepted value, or the
  // previous text when the entry was rejected.
  bool TransferDataFromWindow() override;

  virtual void BeginEdit();
  virtual void EndEdit();

 protected:
  wxSize DoGetBestClientSize() const override;

  void OnPaint(wxPaintEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnSetFocus(wxFocusEvent& event);
  void OnTextEnter(wxCommandEvent& event);
  void OnTextSetFocus(wxFocusEvent& event);
  void OnTextKillFocus(wxFocusEvent& event);

  wxTextCtrl* editor_ = nullptr;
  wxString text_;
  int alignment_ = 0;
  std::shared_ptr<ywTextCtrlHandlerInterface> handler_;

 private:
  wxDECLARE_DYNAMIC_CLASS(ywTextCtrl);
  wxDECLARE_EVENT_TABLE();
};

}  // namespace yoreva::ui
