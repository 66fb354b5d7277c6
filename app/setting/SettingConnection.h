#pragma once
// The small binding objects that tie one control of a settings page to a group of members of a
// device driver model: a choice of alternatives (devices, formats), a slider with its number
// field, and a status line. A binding fills its control when it is made, follows the model's
// signals and writes the user's edits back, each access under the driver model's own lock.
//
// Driver models fire their signals on whatever thread changed them. A slot never touches a
// control: it only queues a call to the GUI thread, which reads the model again. Destroying a
// binding cancels its queued calls, also one that another thread queues while it goes.
#include "core/stream/CameraStream.h"
#include "core/stream/Stream.h"
#include "device/audio/AudioDeviceInfo.h"
#include "device/audio/AudioDriverModel.h"
#include "device/camera/CameraDevice.h"
#include "device/camera/CameraDriverModel.h"

#include <boost/signals2/connection.hpp>
#include <boost/thread/strict_lock.hpp>

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/event.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace yoreva::app {

// ---- texts of the alternatives and statuses -------------------------------------------------

wxString GetInfoLabel(const device::camera::CameraDeviceInfoPtr& info);
wxString GetInfoLabel(const device::camera::CameraColorInfoPtr& info);
wxString GetInfoLabel(const device::camera::CameraDepthInfoPtr& info);
wxString GetInfoLabel(const device::audio::AudioDeviceInfoPtr& info);
wxString GetInfoLabel(const device::audio::AudioFormatInfoPtr& info);
void SetStatusLabel(wxStaticText* label, const device::camera::CameraDeviceStatus& status);
void SetStatusLabel(wxStaticText* label, const device::audio::AudioDeviceStatus& status);

// The window of `page` grows to what its sizer needs, as far as the screen allows, and keeps a
// larger size the user gave it (a page whose content grew).
void GrowWindowToPage(wxWindow* page);

// Parses the whole of `text` as an optional sign and decimal digits that fit `bits` bits; a minus
// negates modulo 2^bits ("-1" in 16 bits is 65535). False for anything else ("", "12a", " 1").
bool ParseBindingNumber(const wxString& text, unsigned bits, std::uint32_t* value);

// Calls queued for the GUI thread that are dropped once their owner is gone. Post may be called
// on any thread; the calls run, and Cancel is called, on the GUI thread.
class DeferredCalls {
 public:
  DeferredCalls() : alive_(std::make_shared<bool>(true)) {}
  ~DeferredCalls() { Cancel(); }
  DeferredCalls(const DeferredCalls&) = delete;
  DeferredCalls& operator=(const DeferredCalls&) = delete;

  // A function that queues `call`; it holds only the token, never the owner.
  std::function<void()> Poster(std::function<void()> call) const {
    return [alive = alive_, call = std::move(call)] {
      if (wxAppConsole* app = wxAppConsole::GetInstance()) {
        app->CallAfter([alive, call] {
          if (*alive) call();
        });
      }
    };
  }
  void Cancel() { *alive_ = false; }

 private:
  std::shared_ptr<bool> alive_;
};

namespace binding {

// The lockable base of a driver model, and the proof of its lock.
template <class Model>
using Base = std::conditional_t<std::is_base_of_v<device::camera::CameraDriverModelBase, Model>,
                                device::camera::CameraDriverModelBase, device::audio::AudioDriverModelBase>;
template <class Model>
using Lock = boost::strict_lock<Base<Model>>;

// Calls member F of the model with the lock as its first argument, or without it for members
// that take none (the audio statuses).
template <auto F, class Model, class... Args>
decltype(auto) Call(Model& model, Lock<Model>& lock, Args&&... args) {
  if constexpr (std::is_invocable_v<decltype(F), Model&, Lock<Model>&, Args&&...>) {
    return std::invoke(F, model, lock, std::forward<Args>(args)...);
  } else {
    return std::invoke(F, model, std::forward<Args>(args)...);
  }
}

// The scroll events of a slider other than the end of a scroll, and all nine.
const std::vector<wxEventTypeTag<wxScrollEvent>>& MovingScrollEvents();
const std::vector<wxEventTypeTag<wxScrollEvent>>& AllScrollEvents();

// A slot for any signal that ignores its arguments and runs `post`.
inline auto Slot(std::function<void()> post) {
  return [post = std::move(post)](auto&&...) { post(); };
}

}  // namespace binding

template <class Info>
class InfoClientData : public wxClientData {
 public:
  explicit InfoClientData(Info info) : info(std::move(info)) {}
  ~InfoClientData() override = default;
  Info info;
};

template <class Model, class Info, auto GetList, auto ConnectList, auto Set, auto Get, auto ConnectCurrent>
class ChoiceConnection : public wxEvtHandler {
 public:
  ChoiceConnection(std::shared_ptr<Model> model, wxChoice* choice) : model_(std::move(model)), choice_(choice) {
    binding::Lock<Model> lock(*model_);
    UpdateItems();
    list_connection_ = binding::Call<ConnectList>(*model_, lock, binding::Slot(deferred_.Poster([this] { UpdateItems(); })));
    current_connection_ =
        binding::Call<ConnectCurrent>(*model_, lock, binding::Slot(deferred_.Poster([this] { UpdateSelection(); })));
    choice_->Bind(wxEVT_CHOICE, &ChoiceConnection::OnChoice, this);
  }
  ~ChoiceConnection() override {
    deferred_.Cancel();
    choice_->Unbind(wxEVT_CHOICE, &ChoiceConnection::OnChoice, this);
  }

 private:
  using Data = InfoClientData<Info>;

  void UpdateItems() {
    binding::Lock<Model> lock(*model_);
    std::vector<Info> items = binding::Call<GetList>(*model_, lock);
    const Info current = binding::Call<Get>(*model_, lock);
    if (current && std::find(items.begin(), items.end(), current) == items.end()) items.push_back(current);
    if (items.empty()) {
      choice_->Clear();
      return;
    }
    int selection = -1;
    if (choice_->GetCount() == items.size()) {
      for (unsigned i = 0; i < items.size(); ++i) {
        auto* data = dynamic_cast<Data*>(choice_->GetClientObject(i));
        if (data == nullptr || data->info != items[i]) choice_->SetClientObject(i, new Data(items[i]));
        const wxString label = items[i] ? GetInfoLabel(items[i]) : wxString();
        if (choice_->GetString(i) != label) choice_->SetString(i, label);
        if (items[i] && items[i] == current) selection = static_cast<int>(i);
      }
    } else {
      wxArrayString labels;
      std::vector<wxClientData*> data;
      for (std::size_t i = 0; i < items.size(); ++i) {
        labels.Add(items[i] ? GetInfoLabel(items[i]) : wxString());
        data.push_back(new Data(items[i]));
        if (items[i] && items[i] == current) selection = static_cast<int>(i);
      }
      choice_->Set(labels, data.data());
    }
    choice_->SetSelection(selection);
  }

  void UpdateSelection() {
    binding::Lock<Model> lock(*model_);
    const Info current = binding::Call<Get>(*model_, lock);
    if (choice_->GetCount() == 0 || !current) return;
    int selection = -1;
    for (unsigned i = 0; i < choice_->GetCount(); ++i) {
      auto* data = dynamic_cast<Data*>(choice_->GetClientObject(i));
      if (data != nullptr && data->info == current) {
        selection = static_cast<int>(i);
        break;
      }
    }
    choice_->SetSelection(selection);
  }

  void OnChoice(wxCommandEvent& event) {
    binding::Lock<Model> lock(*model_);
    if (auto* data = dynamic_cast<Data*>(event.GetClientObject())) {
      Info info = data->info;
      binding::Call<Set>(*model_, lock, info);
    }
  }

  std::shared_ptr<Model> model_;
  wxChoice* choice_;
  boost::signals2::scoped_connection list_connection_;
  boost::signals2::scoped_connection current_connection_;
  DeferredCalls deferred_;
};

// What the slider templates share: the model's value shown in the slider and its text, a typed
// text applied, and the value written.
template <class Derived, class Model, class Value, auto Set, auto Get, auto ConnectValue>
class SliderConnectionBase : public wxEvtHandler {
 public:
  void OnTextEnter(wxCommandEvent&) { ApplyText(text_->GetValue()); }
  void OnKillFocus(wxFocusEvent& event) {
    ApplyText(text_->GetValue());
    event.Skip();
  }

 protected:
  SliderConnectionBase(std::shared_ptr<Model> model, wxSlider* slider, wxTextCtrl* text)
      : model_(std::move(model)), slider_(slider), text_(text) {}

  // Follows the model's value and binds the text's handlers; called under the model's lock.
  void ConnectValueAndText(binding::Lock<Model>& lock) {
    value_connection_ = binding::Call<ConnectValue>(*model_, lock, binding::Slot(deferred_.Poster([this] { UpdateValue(); })));
    text_->Bind(wxEVT_TEXT_ENTER, &SliderConnectionBase::OnTextEnter, this);
    text_->Bind(wxEVT_KILL_FOCUS, &SliderConnectionBase::OnKillFocus, this);
  }
  void DisconnectValueAndText() {
    deferred_.Cancel();
    text_->Unbind(wxEVT_TEXT_ENTER, &SliderConnectionBase::OnTextEnter, this);
    text_->Unbind(wxEVT_KILL_FOCUS, &SliderConnectionBase::OnKillFocus, this);
  }

  static wxString Text(long long value) { return wxString::Format("%d", static_cast<std::int32_t>(value)); }

  void MoveSlider(Value v) {
    if (slider_->GetMin() <= static_cast<long long>(v) && static_cast<long long>(v) <= slider_->GetMax()) {
      slider_->SetValue(static_cast<int>(v));
    }
  }
  // Shows the model's value: the slider where it fits, the text always.
  void ShowValue(binding::Lock<Model>& lock) {
    const Value v = binding::Call<Get>(*model_, lock);
    MoveSlider(v);
    text_->SetValue(Text(v));
  }
  void UpdateValue() {
    binding::Lock<Model> lock(*model_);
    ShowValue(lock);
  }
  void ApplyValue(Value value) {
    binding::Lock<Model> lock(*model_);
    binding::Call<Set>(*model_, lock, value);
  }
  void ApplyText(const wxString& text) {
    std::uint32_t parsed = 0;
    if (!ParseBindingNumber(text, std::numeric_limits<Value>::digits, &parsed)) return;
    const Value value = static_cast<Value>(parsed);
    slider_->SetValue(static_cast<int>(std::min<long long>(value, std::numeric_limits<int>::max())));
    ApplyValue(value);
  }

  std::shared_ptr<Model> model_;
  wxSlider* slider_;
  wxTextCtrl* text_;
  boost::signals2::scoped_connection value_connection_;
  DeferredCalls deferred_;
};

// A number whose range the model supplies; written when a scroll ends.
template <class Model, class Value, auto GetRange, auto ConnectRange, auto Set, auto Get, auto ConnectValue>
class SliderConnection
    : public SliderConnectionBase<SliderConnection<Model, Value, GetRange, ConnectRange, Set, Get, ConnectValue>, Model,
                                  Value, Set, Get, ConnectValue> {
  using Base = SliderConnectionBase<SliderConnection, Model, Value, Set, Get, ConnectValue>;

 public:
  SliderConnection(std::shared_ptr<Model> model, wxSlider* slider, wxTextCtrl* text) : Base(std::move(model), slider, text) {
    binding::Lock<Model> lock(*this->model_);
    UpdateRangeAndValue();
    range_connection_ = binding::Call<ConnectRange>(*this->model_, lock,
                                                    binding::Slot(this->deferred_.Poster([this] { UpdateRangeAndValue(); })));
    this->ConnectValueAndText(lock);
    for (const auto& type : binding::MovingScrollEvents()) this->slider_->Bind(type, &SliderConnection::OnScroll, this);
    this->slider_->Bind(wxEVT_SCROLL_CHANGED, &SliderConnection::OnScrollChanged, this);
  }
  ~SliderConnection() override {
    this->DisconnectValueAndText();
    for (const auto& type : binding::MovingScrollEvents()) this->slider_->Unbind(type, &SliderConnection::OnScroll, this);
    this->slider_->Unbind(wxEVT_SCROLL_CHANGED, &SliderConnection::OnScrollChanged, this);
  }

 private:
  void UpdateRangeAndValue() {
    binding::Lock<Model> lock(*this->model_);
    const std::pair<Value, Value> range = binding::Call<GetRange>(*this->model_, lock);
    if (range.first < range.second) this->slider_->SetRange(static_cast<int>(range.first), static_cast<int>(range.second));
    this->ShowValue(lock);
  }
  void OnScroll(wxScrollEvent& event) { this->text_->ChangeValue(Base::Text(event.GetPosition())); }
  void OnScrollChanged(wxScrollEvent& event) {
    this->text_->ChangeValue(Base::Text(event.GetPosition()));
    this->ApplyValue(static_cast<Value>(event.GetPosition()));
  }

  boost::signals2::scoped_connection range_connection_;
};

// A number in the fixed range Min..Max; the model follows the thumb at every step.
template <class Model, class Value, Value Min, Value Max, auto Set, auto Get, auto ConnectValue>
class SliderConnectionStaticRange
    : public SliderConnectionBase<SliderConnectionStaticRange<Model, Value, Min, Max, Set, Get, ConnectValue>, Model, Value,
                                  Set, Get, ConnectValue> {
  using Base = SliderConnectionBase<SliderConnectionStaticRange, Model, Value, Set, Get, ConnectValue>;

 public:
  SliderConnectionStaticRange(std::shared_ptr<Model> model, wxSlider* slider, wxTextCtrl* text)
      : Base(std::move(model), slider, text) {
    binding::Lock<Model> lock(*this->model_);
    UpdateRangeAndValue();
    this->ConnectValueAndText(lock);
    for (const auto& type : binding::AllScrollEvents()) this->slider_->Bind(type, &SliderConnectionStaticRange::OnScroll, this);
  }
  ~SliderConnectionStaticRange() override {
    this->DisconnectValueAndText();
    for (const auto& type : binding::AllScrollEvents()) {
      this->slider_->Unbind(type, &SliderConnectionStaticRange::OnScroll, this);
    }
  }

 private:
  void UpdateRangeAndValue() {
    binding::Lock<Model> lock(*this->model_);
    this->slider_->SetRange(static_cast<int>(Min), static_cast<int>(Max));
    this->ShowValue(lock);
  }
  void OnScroll(wxScrollEvent& event) {
    this->text_->ChangeValue(Base::Text(event.GetPosition()));
    this->ApplyValue(static_cast<Value>(event.GetPosition()));
  }
};

template <class Model, class Status, auto GetStatus, auto ConnectStatus>
class StaticTextConnection : public wxEvtHandler {
 public:
  StaticTextConnection(std::shared_ptr<Model> model, wxStaticText* label) : model_(std::move(model)), label_(label) {
    binding::Lock<Model> lock(*model_);
    SetStatusLabel(label_, static_cast<Status>(binding::Call<GetStatus>(*model_, lock)));
    connection_ = binding::Call<ConnectStatus>(*model_, lock, binding::Slot(deferred_.Poster([this] { UpdateStatus(); })));
  }
  ~StaticTextConnection() override { deferred_.Cancel(); }

 private:
  void UpdateStatus() {
    Status status;
    {
      binding::Lock<Model> lock(*model_);
      status = binding::Call<GetStatus>(*model_, lock);
    }
    SetStatusLabel(label_, status);
  }

  std::shared_ptr<Model> model_;
  wxStaticText* label_;
  boost::signals2::scoped_connection connection_;
  DeferredCalls deferred_;
};

}  // namespace yoreva::app
