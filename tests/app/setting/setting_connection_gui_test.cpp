// The bindings of the settings pages over a small driver model of the test's own: what each shows,
// what each writes back, and that a destroyed binding is never called again, even while another
// thread fires its model's signals.
#include "app/setting/SettingConnection.h"
#include "support/WxTestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace yoreva::app {
namespace {

namespace cam = device::camera;
using cam::CameraDriverLock;

struct Info : cam::CameraDeviceInfo {
  explicit Info(std::wstring n) : name(std::move(n)) {}
  bool IsSame(const cam::CameraDeviceInfo* other) const override { return other == this; }
  std::wstring GetName() const override { return name; }
  std::wstring name;
};

cam::CameraDeviceInfoPtr info(const wchar_t* name) { return std::make_shared<Info>(name); }

// A driver model with one list, one number and a status; it counts its reads and writes.
class Model : public virtual cam::CameraDriverModelBase {
 public:
  using ListSignal = boost::signals2::signal<void(const cam::CameraDeviceInfoList&)>;
  using InfoSignal = boost::signals2::signal<void(cam::CameraDeviceInfoPtr)>;
  using ValueSignal = boost::signals2::signal<void(unsigned)>;
  using RangeSignal = boost::signals2::signal<void(std::pair<unsigned, unsigned>, unsigned)>;
  using DepthSignal = boost::signals2::signal<void(std::uint16_t)>;

  const cam::CameraDeviceInfoList& GetList(const CameraDriverLock&) const {
    ++reads;
    return list;
  }
  boost::signals2::connection ConnectList(const CameraDriverLock&, const ListSignal::slot_type& s) {
    return list_changed.connect(s);
  }
  void Set(const CameraDriverLock&, cam::CameraDeviceInfoPtr i) {
    current = std::move(i);
    ++writes;
  }
  cam::CameraDeviceInfoPtr Get(const CameraDriverLock&) const {
    ++reads;
    return current;
  }
  boost::signals2::connection ConnectCurrent(const CameraDriverLock&, const InfoSignal::slot_type& s) {
    return current_changed.connect(s);
  }

  std::pair<unsigned, unsigned> GetRange(const CameraDriverLock&) const { return range; }
  boost::signals2::connection ConnectRange(const CameraDriverLock&, const RangeSignal::slot_type& s) {
    return range_changed.connect(s);
  }
  void SetValue(const CameraDriverLock&, unsigned v) {
    value = v;
    values.push_back(v);
  }
  unsigned GetValue(const CameraDriverLock&) const { return value; }
  boost::signals2::connection ConnectValue(const CameraDriverLock&, const ValueSignal::slot_type& s) {
    return value_changed.connect(s);
  }

  void SetDepth(const CameraDriverLock&, std::uint16_t v) { depths.push_back(v); }
  std::uint16_t GetDepth(const CameraDriverLock&) const { return 0; }
  boost::signals2::connection ConnectDepth(const CameraDriverLock&, const DepthSignal::slot_type& s) {
    return depth_changed.connect(s);
  }

  cam::CameraDeviceStatus GetStatus(const CameraDriverLock&) const {
    ++reads;
    return status;
  }
  boost::signals2::connection ConnectStatus(const CameraDriverLock&, const cam::CameraDriverModel::StatusSignal::slot_type& s) {
    return status_changed.connect(s);
  }

  cam::CameraDeviceInfoList list;
  cam::CameraDeviceInfoPtr current;
  std::pair<unsigned, unsigned> range{0, 100};
  unsigned value = 0;
  cam::CameraDeviceStatus status;
  std::vector<unsigned> values;
  std::vector<std::uint16_t> depths;
  mutable std::atomic<int> reads{0};
  int writes = 0;
  ListSignal list_changed;
  InfoSignal current_changed;
  RangeSignal range_changed;
  ValueSignal value_changed;
  DepthSignal depth_changed;
  cam::CameraDriverModel::StatusSignal status_changed;
};

using Choice = ChoiceConnection<Model, cam::CameraDeviceInfoPtr, &Model::GetList, &Model::ConnectList, &Model::Set,
                                &Model::Get, &Model::ConnectCurrent>;
using Slider = SliderConnection<Model, unsigned, &Model::GetRange, &Model::ConnectRange, &Model::SetValue,
                                &Model::GetValue, &Model::ConnectValue>;
using Depth = SliderConnectionStaticRange<Model, std::uint16_t, 0, 2000, &Model::SetDepth, &Model::GetDepth,
                                          &Model::ConnectDepth>;
using Status = StaticTextConnection<Model, cam::CameraDeviceStatus, &Model::GetStatus, &Model::ConnectStatus>;

class SettingConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    choice_ = new wxChoice(frame_.get(), wxID_ANY);
    slider_ = new wxSlider(frame_.get(), wxID_ANY, 0, 0, 100);
    text_ = new wxTextCtrl(frame_.get(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    label_ = new wxStaticText(frame_.get(), wxID_ANY, "");
  }

  std::vector<wxString> items() const {
    std::vector<wxString> out;
    for (unsigned i = 0; i < choice_->GetCount(); ++i) out.push_back(choice_->GetString(i));
    return out;
  }
  void scroll(wxEventType type, int position) {
    wxScrollEvent event(type, slider_->GetId(), position);
    event.SetEventObject(slider_);
    slider_->GetEventHandler()->ProcessEvent(event);
  }
  void enter(const wxString& text) {
    text_->ChangeValue(text);
    wxCommandEvent event(wxEVT_TEXT_ENTER, text_->GetId());
    event.SetEventObject(text_);
    text_->GetEventHandler()->ProcessEvent(event);
  }

  testing::TestFrame frame_;
  std::shared_ptr<Model> model_ = std::make_shared<Model>();
  wxChoice* choice_ = nullptr;
  wxSlider* slider_ = nullptr;
  wxTextCtrl* text_ = nullptr;
  wxStaticText* label_ = nullptr;
};

TEST_F(SettingConnectionTest, TheChoiceListsTheAlternativesAndSelectsTheCurrentOne) {
  const auto a = info(L"A"), b = info(L"B"), gone = info(L"Gone");
  model_->list = {a, b};
  model_->current = gone;
  Choice binding(model_, choice_);
  // A current value missing from the list is appended and selected.
  EXPECT_EQ(items(), (std::vector<wxString>{"A", "B", "Gone"}));
  EXPECT_EQ(choice_->GetSelection(), 2);

  // A change of contents at the same length keeps the entries; an empty entry shows no text and
  // is never selected; the selection follows the current value once the queued call ran.
  model_->list = {b, nullptr, a};
  model_->current = a;
  model_->list_changed(model_->list);
  EXPECT_EQ(items(), (std::vector<wxString>{"A", "B", "Gone"})) << "nothing changes inside the signal";
  testing::Pump();
  EXPECT_EQ(items(), (std::vector<wxString>{"B", "", "A"}));
  EXPECT_EQ(choice_->GetSelection(), 2);

  // Choosing an entry writes its alternative.
  wxCommandEvent event(wxEVT_CHOICE, choice_->GetId());
  event.SetEventObject(choice_);
  event.SetInt(0);
  event.SetClientObject(choice_->GetClientObject(0));
  choice_->GetEventHandler()->ProcessEvent(event);
  EXPECT_EQ(model_->current, b);

  // An empty list and no current value clear the choice.
  model_->list.clear();
  model_->current = nullptr;
  model_->list_changed(model_->list);
  testing::Pump();
  EXPECT_EQ(choice_->GetCount(), 0u);
}

TEST_F(SettingConnectionTest, AModelRangedSliderWritesOnceWhenTheDragEndsAndTheStaticOneAtEachStep) {
  {
    Slider binding(model_, slider_, text_);
    for (int p : {10, 20, 30}) scroll(wxEVT_SCROLL_THUMBTRACK, p);
    scroll(wxEVT_SCROLL_THUMBRELEASE, 30);
    EXPECT_TRUE(model_->values.empty());
    EXPECT_EQ(text_->GetValue(), "30");
    scroll(wxEVT_SCROLL_CHANGED, 30);
    EXPECT_EQ(model_->values, (std::vector<unsigned>{30}));
  }
  Depth binding(model_, slider_, text_);
  EXPECT_EQ(slider_->GetMax(), 2000);
  for (int p : {100, 200}) scroll(wxEVT_SCROLL_THUMBTRACK, p);
  scroll(wxEVT_SCROLL_CHANGED, 200);
  EXPECT_EQ(model_->depths, (std::vector<std::uint16_t>{100, 200, 200}));
}

TEST_F(SettingConnectionTest, TypedDepthRangesWrapALeadingMinusAndIgnoreWhatIsNotANumber) {
  Depth binding(model_, slider_, text_);
  const struct {
    const char* text;
    std::vector<std::uint16_t> written;
  } cases[] = {{"-1", {65535}}, {"12a", {}}, {"", {}}, {" 5", {}}, {"+12", {12}}, {"65536", {}}, {"1500", {1500}}};
  for (const auto& c : cases) {
    model_->depths.clear();
    enter(c.text);
    EXPECT_EQ(model_->depths, c.written) << c.text;
  }
  // Leaving the field applies it as Enter does.
  model_->depths.clear();
  text_->ChangeValue("7");
  wxFocusEvent focus(wxEVT_KILL_FOCUS, text_->GetId());
  text_->GetEventHandler()->ProcessEvent(focus);
  EXPECT_EQ(model_->depths, (std::vector<std::uint16_t>{7}));
}

TEST_F(SettingConnectionTest, ADestroyedBindingIsNotCalledWhileADeviceThreadFiresItsSignals) {
  model_->list = {info(L"A")};
  auto choice = std::make_unique<Choice>(model_, choice_);
  auto status = std::make_unique<Status>(model_, label_);
  std::atomic<bool> stop{false};
  std::thread device([&] {
    while (!stop) {
      model_->list_changed(model_->list);
      model_->current_changed(nullptr);
      model_->status_changed(cam::CameraDeviceStatus{1, 0, 0});
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  testing::Pump(50);
  choice.reset();
  status.reset();
  const int reads = model_->reads;
  testing::Pump(50);
  stop = true;
  device.join();
  testing::Pump(50);
  EXPECT_EQ(model_->reads, reads) << "a call queued for a destroyed binding ran";
}

TEST_F(SettingConnectionTest, TheStatusLineShowsTheCameraStatesInTheirColours) {
  const wxColour red(255, 0, 0), black(0, 0, 0);
  SetStatusLabel(label_, cam::CameraDeviceStatus{2, 5, 31});
  EXPECT_EQ(label_->GetLabel(), "Error 1f");
  EXPECT_EQ(label_->GetForegroundColour(), red);
  SetStatusLabel(label_, cam::CameraDeviceStatus{0, 0, 0});
  EXPECT_EQ(label_->GetLabel(), "");
  EXPECT_EQ(label_->GetForegroundColour(), red) << "an empty status keeps the last colour";
  model_->status = {1, 0, 0};
  Status binding(model_, label_);
  EXPECT_EQ(label_->GetLabel(), "OK");
  EXPECT_EQ(label_->GetForegroundColour(), black);
  model_->status = {2, 1, 0};
  model_->status_changed(model_->status);
  testing::Pump();
  EXPECT_EQ(label_->GetLabel(), "Not connected.");
}

}  // namespace
}  // namespace yoreva::app
