// The driver model template over a fake driver whose cameras, failures and streams the tests set.
#include "device/camera/CameraDriverModelImpl.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <string>

namespace yoreva::device::camera {
namespace {

// Identity rests on the id text, not on the object: two separate cam(L"a") calls give infos that
// are the same camera. The tests use this to hand the model fresh objects for a camera it already
// lists.
struct FakeDeviceInfo : CameraDeviceInfo {
  explicit FakeDeviceInfo(std::wstring id) : id(std::move(id)) {}
  bool IsSame(const CameraDeviceInfo* other) const override {
    // The cast gives null both for a null argument and for another driver's info, so either one
    // compares as a different camera instead of failing.
    auto* o = dynamic_cast<const FakeDeviceInfo*>(other);
    return o && o->id == id;
  }
  std::wstring GetName() const override { return id; }
  std::wstring id;
};

// Matches nothing, not even itself, so a search of the camera list by IsSame cannot find it.
struct OtherDeviceInfo : CameraDeviceInfo {
  bool IsSame(const CameraDeviceInfo*) const override { return false; }
  std::wstring GetName() const override { return L"other"; }
};

struct FakeColorInfo : CameraColorInfo {
  FakeColorInfo(int w, int h) : w(w), h(h) {}
  // Width outweighs height: 3 for an exact size, 2 for width alone, 1 for height alone, 0 for
  // neither or for null. A request for 1280x999 scores 0 against 640x480 and 2 against 1280x720,
  // so the second entry is the closest.
  std::int32_t Match(const CameraColorInfo* other) const override {
    if (!other) return 0;
    const cv::Size s = other->GetSize();
    return (s.width == w ? 2 : 0) + (s.height == h ? 1 : 0);
  }
  cv::Size GetSize() const override { return {w, h}; }
  float GetFrameRate() const override { return 30; }
  std::wstring GetText() const override { return std::to_wstring(w); }
  int w, h;
};

struct FakeDevice : CameraDevice {
  // Takes the list by value, so clearing or replacing the model's colors later does not change a
  // device already opened; the entries themselves are shared.
  explicit FakeDevice(CameraColorInfoList colors) : colors(std::move(colors)) {}
  const CameraColorInfoList& GetColorInfoList() const override { return colors; }
  CameraColorInfoList colors;
};

struct FakeStream : CameraStream {
  // Keeps the format that was current when the stream was made; a later choice of format does not
  // alter its size.
  explicit FakeStream(CameraColorInfoPtr color) : color(std::move(color)) {}
  void SetCallback(std::shared_ptr<CameraCallbackInterface>) override {}
  cv::Size GetSize() const override { return color->GetSize(); }
  CameraDeviceStatus GetStatus() const override { return {1, 0, 0}; }
  CameraColorInfoPtr color;
};

struct FakeDriver {
  using DeviceInfo = FakeDeviceInfo;
  using ColorInfo = FakeColorInfo;
};

auto cam(const wchar_t* id) { return std::make_shared<FakeDeviceInfo>(id); }
auto color(int w, int h) { return std::make_shared<FakeColorInfo>(w, h); }

// The public fields are the test's controls and must be set before the call that reads them. The
// overrides run within the model calls, so a test can check state and signals as soon as a call
// returns.
class FakeModel : public CameraDriverModelImpl<FakeDriver> {
 public:
  // Changing this signals nothing by itself. It is read at the next enumeration or open, and a
  // test reports a change by calling OnDeviceListChanged.
  CameraDeviceInfoList present;  // the cameras the driver sees
  CameraColorInfoList colors{color(640, 480), color(1280, 720)};
  // An empty function means no failure; a test picks the exception type by what the function
  // throws.
  std::function<void()> device_failure;  // thrown from CreateDevice
  std::function<void()> stream_failure;  // thrown from CreateStream
  bool list_failure = false;

  void LoadSettings(const CameraDriverLock&, const boost::property_tree::ptree&) override {}
  boost::property_tree::ptree SaveSettings(const CameraDriverLock&) override { return {}; }
  using CameraDriverModelImpl::OnDeviceListChanged;

 protected:
  CameraDeviceInfoList EnumerateDevices(const CameraDriverLock&) override {
    if (list_failure) throw std::runtime_error("list");
    return present;
  }
  CameraDevice* CreateDevice(const CameraDriverLock&) override {
    // Runs before any SetStatus, so when it throws, the status a test then sees was not set by
    // this override.
    if (device_failure) device_failure();
    // With no cameras present the lambda never runs, so current_device is not dereferenced; with
    // cameras present it must be set.
    const bool there = std::any_of(present.begin(), present.end(),
                                   [this](const CameraDeviceInfoPtr& p) { return current_device->IsSame(p.get()); });
    if (!there) {
      SetStatus({2, 1, 0});
      return nullptr;
    }
    SetStatus({1, 0, 0});
    return new FakeDevice(colors);
  }
  CameraStream* CreateStream(const CameraDriverLock&) override {
    // Throwing here leaves the {1, 0, 0} from CreateDevice in place unless the caller replaces it,
    // which is what StreamThatCannotBeCreatedSetsAnErrorStatus checks.
    if (stream_failure) stream_failure();
    SetStatus({1, 0, 0});
    return new FakeStream(current_color);
  }
};

// Records every signal of a model as one line of text.
struct Recorder {
  std::vector<std::string> events;
  std::vector<CameraStream*> streams;
  CameraDeviceStatus last_status;
  // The lock is held only while connecting; the tests build the Recorder before they take their
  // own lock. The slots capture this, so the Recorder must stay at one address while signals can
  // arrive.
  explicit Recorder(FakeModel& m) {
    CameraDriverLock lock(m);
    m.ConnectDeviceList(lock, [this](const CameraDeviceInfoList& l, CameraDeviceInfoPtr d) {
      events.push_back("devices " + std::to_string(l.size()) + (d ? " chosen" : " none"));
    });
    m.ConnectDevice(lock, [this](CameraDeviceInfoPtr d) { events.push_back(d ? "device" : "device none"); });
    m.ConnectColorList(lock, [this](const CameraColorInfoList& l, CameraColorInfoPtr c) {
      events.push_back("colors " + std::to_string(l.size()) + (c ? " chosen" : " none"));
    });
    m.ConnectColor(lock, [this](CameraColorInfoPtr c) { events.push_back(c ? "color" : "color none"); });
    m.ConnectStream(lock, [this](CameraStream* s) {
      streams.push_back(s);
      events.push_back(s ? "stream" : "stream none");
    });
    m.ConnectStatus(lock, [this](CameraDeviceStatus s) {
      last_status = s;
      // Status and error are joined without a separator and the code is left out: {2, 1, 0} reads
      // "status 21".
      events.push_back("status " + std::to_string(s.status) + std::to_string(s.error));
    });
  }
  // Empties the record as it returns it, so each check covers only the signals since the previous
  // take.
  std::vector<std::string> take() { return std::exchange(events, {}); }
};

using Events = std::vector<std::string>;

bool same_status(const CameraDeviceStatus& s, int status, int error, unsigned code) {
  return s.status == status && s.error == error && s.code == code;
}

TEST(CameraDriverModel, NewModelIsEmptyAndIgnoresMirrorAndLists) {
  FakeModel model;
  Recorder rec(model);
  testing::LogCapture log;
  CameraDriverLock lock(model);
  EXPECT_EQ(model.GetState(lock), 0u);
  EXPECT_TRUE(model.GetDeviceList(lock).empty());
  EXPECT_TRUE(model.GetColorList(lock).empty());
  EXPECT_FALSE(model.GetDevice(lock));
  EXPECT_FALSE(model.GetColor(lock));
  EXPECT_EQ(model.GetCameraDevice(lock), nullptr);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_TRUE(same_status(model.GetStatus(lock), 0, 0, 0));
  model.SetMirror(lock, false);
  // Before Initialize the call is logged, but the list is neither stored nor signalled.
  model.OnDeviceListChanged(lock, {cam(L"a")});
  EXPECT_TRUE(model.GetDeviceList(lock).empty());
  EXPECT_TRUE(rec.take().empty());
  EXPECT_TRUE(log.has("OnDeviceListChanged"));
  EXPECT_FALSE(log.has("current device changed"));
}

TEST(CameraDriverModel, LifeCycleOpensTheFirstCameraAndRunsItsStream) {
  FakeModel model;
  model.present = {cam(L"a"), cam(L"b")};
  Recorder rec(model);
  CameraDriverLock lock(model);
  model.Stop(lock);
  model.Finalize(lock);
  EXPECT_TRUE(rec.take().empty());

  model.Initialize(lock);
  EXPECT_EQ(model.GetState(lock), 1u);
  // The status comes from CreateDevice, which runs after the camera list is announced and before
  // the formats are.
  EXPECT_EQ(rec.take(), (Events{"devices 2 chosen", "status 10", "colors 2 chosen"}));
  EXPECT_EQ(model.GetColor(lock), model.GetColorList(lock).front());
  model.Initialize(lock);
  EXPECT_TRUE(rec.take().empty());

  model.Start(lock);
  EXPECT_EQ(model.GetState(lock), 2u);
  ASSERT_NE(model.GetStream(lock), nullptr);
  model.Finalize(lock);  // started: the owner stops first
  EXPECT_EQ(model.GetState(lock), 2u);

  // Another format while started restarts the stream; an unlisted one takes the closest entry.
  model.SetColor(lock, color(1280, 999));
  // The first two events belong to Start, as nothing was taken since. The other four are the
  // restart: the old stream is withdrawn before the new format is announced, and the new stream
  // comes last.
  EXPECT_EQ(rec.take(), (Events{"status 10", "stream", "stream none", "color", "status 10", "stream"}));
  EXPECT_EQ(model.GetColor(lock), model.GetColorList(lock)[1]);

  model.Stop(lock);
  model.Finalize(lock);
  EXPECT_EQ(model.GetState(lock), 0u);
  // The empty format list is signalled twice, before and after the camera list is cleared.
  EXPECT_EQ(rec.take(), (Events{"stream none", "colors 0 none", "devices 0 none", "colors 0 none"}));
  EXPECT_FALSE(model.GetColor(lock));
}

TEST(CameraDriverModel, StatusOfFailedOpens) {
  struct Case {
    const char* name;
    std::function<void(FakeModel&)> setup;
    int status, error;
  };
  // In the runtime error case the hook throws before CreateDevice sets a status, so error is 0
  // rather than the 1 of an absent camera. With no formats the status stays {1, 0, 0}, yet no
  // camera device is kept.
  const Case cases[] = {
      {"no camera", [](FakeModel&) {}, 2, 1},
      {"runtime error", [](FakeModel& m) { m.present = {cam(L"a")}; m.device_failure = [] { throw std::runtime_error("x"); }; }, 2, 0},
      {"no formats", [](FakeModel& m) { m.present = {cam(L"a")}; m.colors.clear(); }, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeModel model;
    c.setup(model);
    CameraDriverLock lock(model);
    model.Initialize(lock);
    EXPECT_EQ(model.GetState(lock), 1u);
    EXPECT_EQ(model.GetCameraDevice(lock), nullptr);
    EXPECT_TRUE(same_status(model.GetStatus(lock), c.status, c.error, 0));
    model.Start(lock);  // goes on without a stream
    EXPECT_EQ(model.GetState(lock), 2u);
    EXPECT_EQ(model.GetStream(lock), nullptr);
  }
}

TEST(CameraDriverModel, StartUpGuardsLogRuntimeErrorsAndPassOthers) {
  {
    FakeModel model;
    model.list_failure = true;
    CameraDriverLock lock(model);
    EXPECT_THROW(model.Initialize(lock), std::runtime_error);  // the listing step is not guarded
    EXPECT_EQ(model.GetState(lock), 0u);
  }
  FakeModel model;
  model.present = {cam(L"a")};
  CameraDriverLock lock(model);
  // Throws only when a format is chosen, so the signal that clears the list passes through.
  auto throw_runtime = [](const CameraColorInfoList&, CameraColorInfoPtr c) {
    if (c) throw std::runtime_error("slot failed");
  };
  auto c = model.ConnectColorList(lock, throw_runtime);
  testing::LogCapture log;
  model.Initialize(lock);
  EXPECT_TRUE(log.has("OpenDevice error: slot failed"));
  EXPECT_EQ(model.GetState(lock), 1u);
  // Disconnected so that the last Initialize meets only the slot that throws bad_alloc.
  c.disconnect();

  auto s = model.ConnectStream(lock, [](CameraStream* st) {
    if (st) throw std::runtime_error("announce failed");
  });
  model.Start(lock);
  EXPECT_TRUE(log.has("Dshow error: announce failed"));
  EXPECT_EQ(model.GetState(lock), 2u);
  s.disconnect();
  model.Stop(lock);
  model.Finalize(lock);

  auto bad = model.ConnectColorList(lock, [](const CameraColorInfoList&, CameraColorInfoPtr chosen) {
    if (chosen) throw std::bad_alloc();
  });
  // bad_alloc is not a runtime_error, so it leaves Initialize instead of being logged like the
  // slot failure above.
  EXPECT_THROW(model.Initialize(lock), std::bad_alloc);
}

// A stream that could not be made must not leave the status of the open camera showing "OK".
TEST(CameraDriverModel, StreamThatCannotBeCreatedSetsAnErrorStatus) {
  FakeModel model;
  model.present = {cam(L"a")};
  model.stream_failure = [] { throw std::runtime_error("no stream"); };
  Recorder rec(model);
  CameraDriverLock lock(model);
  model.Initialize(lock);
  rec.take();
  model.Start(lock);
  EXPECT_EQ(model.GetState(lock), 2u);
  EXPECT_EQ(model.GetStream(lock), nullptr);
  EXPECT_TRUE(same_status(model.GetStatus(lock), 2, 0, 0));
  // The failed stream is not announced, not even as "stream none"; the error status is the only
  // signal.
  EXPECT_EQ(rec.take(), (Events{"status 20"}));
}

TEST(CameraDriverModel, CameraListChanges) {
  FakeModel model;
  const auto b = cam(L"b");
  model.present = {cam(L"a")};
  Recorder rec(model);
  CameraDriverLock lock(model);
  // A remembered camera that is absent stays chosen; plugging it in opens it and starts its stream.
  model.SetDevice(lock, b);
  model.Initialize(lock);
  EXPECT_EQ(model.GetDevice(lock), b);
  EXPECT_TRUE(same_status(model.GetStatus(lock), 2, 1, 0));
  model.Start(lock);
  rec.take();
  const auto a_again = cam(L"a");
  model.present = {a_again, cam(L"b")};
  model.OnDeviceListChanged(lock, model.present);
  EXPECT_NE(model.GetDeviceList(lock)[0], a_again);  // the listed object stays in use
  // The choice moves from the remembered b to the equal object in the list, so from here on it is
  // compared with IsSame, not by pointer.
  EXPECT_EQ(model.GetDevice(lock), model.GetDeviceList(lock)[1]);
  EXPECT_EQ(rec.take(), (Events{"devices 2 chosen", "status 10", "colors 2 chosen", "status 10", "stream"}));

  // Removing the chosen camera while started drops the stream and keeps the choice.
  model.present = {model.GetDeviceList(lock)[0]};
  model.OnDeviceListChanged(lock, model.present);
  // The stream and formats go before the new list is announced. "status 21" then comes from an
  // attempt to open the absent camera.
  EXPECT_EQ(rec.take(), (Events{"stream none", "colors 0 none", "devices 1 chosen", "status 21"}));
  EXPECT_TRUE(model.GetColorList(lock).empty());
  EXPECT_TRUE(model.GetDevice(lock)->IsSame(b.get()));
  EXPECT_EQ(model.GetStream(lock), nullptr);

  // While the chosen camera is absent, every new list tries to open it again.
  model.OnDeviceListChanged(lock, model.present);
  // Nothing was open this time, so no stream or format list is withdrawn.
  EXPECT_EQ(rec.take(), (Events{"devices 1 chosen", "status 21"}));
}

TEST(CameraDriverModel, SetDeviceRules) {
  FakeModel model;
  model.present = {cam(L"a")};
  Recorder rec(model);
  CameraDriverLock lock(model);
  model.Initialize(lock);
  rec.take();
  // Choosing the current camera again neither reopens it nor signals.
  model.SetDevice(lock, model.GetDevice(lock));
  EXPECT_TRUE(rec.take().empty());
  model.SetDevice(lock, std::make_shared<OtherDeviceInfo>());  // another driver's info
  EXPECT_FALSE(model.GetDevice(lock));
  // Unlike an absent camera of this driver, which stays chosen with "status 21", a foreign info
  // clears the choice and gives error 0.
  EXPECT_EQ(rec.take(), (Events{"colors 0 none", "device none", "status 20"}));
}

}  // namespace
}  // namespace yoreva::device::camera
