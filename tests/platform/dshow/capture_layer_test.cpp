// The capture layer on its Virtual Camera: listing, format records, a running graph with and
// without the RGB24 converter, injected failures and device notifications.
#include "platform/dshow/DShow.h"
#include "platform/dshow/DeviceNotify.h"
#include "platform/dshow/Testing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::dshow {
namespace {

// The layer's injected failures and devices are shared by the whole process, and one test here
// ends with the camera unplugged. Resetting on both sides keeps tests independent, and the
// destructor also runs when an assertion leaves a test early.
struct Reset {
  Reset() {
    testing::reset();
    testing::set_device_folder("");
  }
  ~Reset() { testing::reset(); }
};

// Walks the usual way from the device enumerator over the first moniker to its filter. The checks
// are EXPECT because an ASSERT cannot return from a function with a result, so after a failure the
// function goes on.
ComPtr<IBaseFilter> open_virtual_camera() {
  ComPtr<ICreateDevEnum> devices;
  EXPECT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::iid,
                             reinterpret_cast<void**>(&devices)),
            S_OK);
  ComPtr<IEnumMoniker> monikers;
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
  ComPtr<IMoniker> moniker;
  EXPECT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
  ComPtr<IPropertyBag> bag;
  // The property bag gives the name without creating the filter, which BindToObject does further
  // down.
  EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IPropertyBag::iid, reinterpret_cast<void**>(&bag)), S_OK);
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(bag->Read(L"FriendlyName", &v, nullptr), S_OK);
  EXPECT_EQ(std::wstring(v.bstrVal), kVirtualCameraName);
  // Frees the string that Read put into the variant, after the comparison has used it.
  VariantClear(&v);
  ComPtr<IBaseFilter> filter;
  EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IBaseFilter::iid, reinterpret_cast<void**>(&filter)), S_OK);
  return filter;
}

// Meant to live on the stack: the reference counts are constants and Release deletes nothing, so
// its scope must outlast whatever calls it.
struct Counter final : ISampleGrabberCB {
  virtual ~Counter() = default;
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SampleCB(double, IMediaSample*) override { return S_OK; }
  HRESULT BufferCB(double, BYTE* buffer, long length) override {
    // Frames arrive on a thread of the graph while the test polls count().
    std::lock_guard<std::mutex> lock(mutex);
    lengths.push_back(length);
    first_byte = buffer[0];
    return S_OK;
  }
  std::size_t count() {
    std::lock_guard<std::mutex> lock(mutex);
    return lengths.size();
  }
  std::mutex mutex;
  std::vector<long> lengths;
  BYTE first_byte = 0;
};

// Frames come at the camera's rate, each generated and converted first: under a sanitizer on
// a busy machine a large frame can take a second.
bool wait_for(const std::function<bool()>& done) {
  // At most 1000 rounds of 10 ms, some ten seconds. The condition is asked once more afterwards,
  // so a success during the last sleep still counts.
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return done();
}

TEST(CaptureLayer, VirtualCameraRunsEveryFormatThroughTheGrabber) {
  Reset reset;
  ComPtr<IBaseFilter> filter = open_virtual_camera();
  ComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::iid,
                             reinterpret_cast<void**>(&builder)),
            S_OK);
  // The camera filter and this interface serve every round of the loop; the graph, its builder and
  // the grabber are made anew for each format.
  ComPtr<IAMStreamConfig> config;
  ASSERT_EQ(builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, filter, IAMStreamConfig::iid,
                                   reinterpret_cast<void**>(&config)),
            S_OK);
  int count = 0, size = 0;
  // The second number is the size in bytes of the capability record that GetStreamCaps fills, so
  // the caller's buffer must be that large.
  ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(size, 128);
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    ASSERT_EQ(config->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // Checked before the cast below, which relies on the format block being a VIDEOINFOHEADER.
    ASSERT_EQ(mt->cbFormat, sizeof(VIDEOINFOHEADER));
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
    // Counted in units of 100 ns: 333333 are 33.3 ms, or 30 frames a second.
    EXPECT_EQ(vih->AvgTimePerFrame, 333333);
    const bool rgb32 = mt->subtype == MEDIASUBTYPE_RGB32;
    const long pixels = vih->bmiHeader.biWidth * vih->bmiHeader.biHeight;
    // The format is set before the pins are connected, since the connection is made with it.
    ASSERT_EQ(config->SetFormat(mt), S_OK);

    // The grabber asks for the delivered subtype, or RGB24 for RGB32 (through the converter).
    // The counter outlives the graph, which delivers frames to it until it stops, also when an
    // assertion leaves the loop early.
    Counter counter;
    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::iid,
                               reinterpret_cast<void**>(&graph)),
              S_OK);
    ComPtr<ICaptureGraphBuilder2> b;
    CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::iid,
                     reinterpret_cast<void**>(&b));
    ASSERT_EQ(b->SetFiltergraph(graph), S_OK);
    ASSERT_EQ(graph->AddFilter(filter, L"Capture Filter"), S_OK);
    ComPtr<ISampleGrabber> grabber;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, ISampleGrabber::iid,
                               reinterpret_cast<void**>(&grabber)),
              S_OK);
    // The 1 chooses BufferCB, which gets the bytes of the frame; 0 would choose SampleCB.
    grabber->SetCallback(&counter, 1);
    // Only the major type and subtype are given. The fields left at zero leave the rest, such as
    // the frame size, to the connection.
    AM_MEDIA_TYPE wanted{};
    wanted.majortype = MEDIATYPE_Video;
    wanted.subtype = rgb32 ? MEDIASUBTYPE_RGB24 : mt->subtype;
    grabber->SetMediaType(&wanted);
    ComPtr<IBaseFilter> grabber_filter;
    ASSERT_EQ(grabber.QueryInterface(&grabber_filter), S_OK);
    ASSERT_EQ(graph->AddFilter(grabber_filter, L"Sample Grabber"), S_OK);
    // The grabber is the end of the chain. Its media type has to be set by now, because it decides
    // whether a converter is put in between.
    ASSERT_EQ(b->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, filter, nullptr, grabber_filter), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.QueryInterface(&control), S_OK);
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(wait_for([&] { return counter.count() >= 2; }));
    control->Stop();
    // At 33.3 ms a frame, a graph still running would deliver about two more within the 80 ms.
    const std::size_t stopped_at = counter.count();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(counter.count(), stopped_at);  // nothing after Stop
    // Read without the lock, as no more callbacks come after Stop. A format of 640 by 480, for
    // example, has 307200 pixels, which makes 614400 bytes in YUY2, 460800 in NV12 and 921600 in
    // RGB24.
    const long length = counter.lengths.front();
    if (mt->subtype == MEDIASUBTYPE_YUY2) {
      EXPECT_EQ(length, pixels * 2);
    } else if (mt->subtype == MEDIASUBTYPE_NV12) {
      EXPECT_EQ(length, pixels * 3 / 2);
    } else if (rgb32) {
      EXPECT_EQ(length, pixels * 3);
    } else {
      // The length of a compressed frame depends on the picture, so only its first byte is
      // checked.
      EXPECT_EQ(counter.first_byte, 0xFF);  // a JPEG's first marker
    }
    // GetStreamCaps allocated the record together with its format block, and the caller frees
    // both.
    DeleteMediaType(mt);
  }
}

TEST(CaptureLayer, InjectedFailuresAnswerOnceAndByQualifier) {
  Reset reset;
  // The part after the colon limits the failure to this class. One call uses it up, so the same
  // call succeeds the second time.
  testing::inject_failure("CoCreateInstance:FilterGraph", E_OUTOFMEMORY);
  ComPtr<IGraphBuilder> graph;
  EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::iid,
                             reinterpret_cast<void**>(&graph)),
            E_OUTOFMEMORY);
  EXPECT_FALSE(graph);
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::iid,
                             reinterpret_cast<void**>(&graph)),
            S_OK);
  ComPtr<IBaseFilter> filter = open_virtual_camera();
  // Here the qualifier is the name given to the filter, so adding one under another name is not
  // affected.
  testing::inject_failure("IGraphBuilder::AddFilter:Sample Grabber", E_FAIL);
  EXPECT_EQ(graph->AddFilter(filter, L"Capture Filter"), S_OK);

  testing::unplug(kVirtualCameraPath);
  ComPtr<ICreateDevEnum> devices;
  CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, ICreateDevEnum::iid,
                   reinterpret_cast<void**>(&devices));
  ComPtr<IEnumMoniker> monikers;
  // An empty category answers S_FALSE and no enumerator. That is a success code, so a caller
  // testing only for failure would go on with a null pointer.
  EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_FALSE);
  EXPECT_FALSE(monikers);
}

TEST(CaptureLayer, RegisteredWindowsHearOfArrivalAndRemoval) {
  Reset reset;
  struct Seen {
    std::vector<WPARAM> events;
    std::vector<std::wstring> names;
  } seen;
  // A window procedure is a plain function pointer, so the lambda captures nothing and reaches its
  // record through the window's parameter.
  auto proc = [](HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) -> LRESULT {
    auto* s = static_cast<Seen*>(GetWindowParam(hwnd));
    if (message != WM_DEVICECHANGE) return 0;
    s->events.push_back(wparam);
    // A general change carries no device data, so the three events leave only two names.
    if (lparam) s->names.push_back(reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lparam)->dbcc_name);
    return 0;
  };
  HWND window = CreateMessageWindow(proc, &seen);
  ASSERT_NE(window, nullptr);
  DEV_BROADCAST_DEVICEINTERFACE_W filter{};
  filter.dbcc_size = sizeof filter;
  filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  // The class limits the registration to cameras.
  filter.dbcc_classguid = KSCATEGORY_VIDEO_CAMERA;
  HDEVNOTIFY notification = RegisterDeviceNotificationW(window, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
  ASSERT_NE(notification, nullptr);

  // The messages wait in the window's queue and reach the procedure only through the loop below,
  // on this thread.
  testing::plug({L"\\\\?\\virtual#test#1", L"Second Camera", {}, true, true});
  testing::unplug(L"\\\\?\\virtual#test#1");
  testing::post_device_change(DBT_DEVNODES_CHANGED, nullptr, 0);
  MSG message;
  while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(seen.events, (std::vector<WPARAM>{DBT_DEVICEARRIVAL, DBT_DEVICEREMOVECOMPLETE, DBT_DEVNODES_CHANGED}));
  EXPECT_EQ(seen.names, (std::vector<std::wstring>(2, L"\\\\?\\virtual#test#1")));

  EXPECT_TRUE(UnregisterDeviceNotification(notification));
  // After the registration has ended, an arrival must not leave a message in the queue.
  testing::plug({L"\\\\?\\virtual#test#2", L"Third Camera", {}, true, true});
  EXPECT_FALSE(PeekMessageW(&message, window, 0, 0, PM_REMOVE));
  // The window points to the local record, so it is destroyed before that goes out of scope.
  EXPECT_TRUE(DestroyWindow(window));
}

}  // namespace
}  // namespace platform::dshow

namespace platform::dshow {
namespace {

// The property pages of a capture filter: the camera-control page only where the device offers
// camera controls, the picture page only where it offers picture controls.
TEST(CaptureLayer, ACaptureFilterNamesThePropertyPagesOfTheControlsItOffers) {
  Reset reset;
  const struct {
    bool camera, picture;
    std::vector<GUID> pages;
  } cases[] = {{true, true, {CLSID_CameraControlPropertyPage, CLSID_VideoProcAmpPropertyPage}},
               {false, true, {CLSID_VideoProcAmpPropertyPage}},
               {true, false, {CLSID_CameraControlPropertyPage}}};
  for (const auto& c : cases) {
    // The same path and name as the built-in camera, so each round describes that camera with
    // other controls. The filter is opened only after plugging, to see the new description.
    testing::VirtualDevice device{kVirtualCameraPath, kVirtualCameraName, {}, c.camera, c.picture};
    testing::plug(device);
    ComPtr<IBaseFilter> filter = open_virtual_camera();
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter->QueryInterface(ISpecifyPropertyPages::iid, reinterpret_cast<void**>(&pages)), S_OK);
    // GetPages allocates the array and the caller releases it. The comparison copies the elements
    // first and also fixes their order, the camera page before the picture page.
    CAUUID list{0, nullptr};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(std::vector<GUID>(list.pElems, list.pElems + list.cElems), c.pages);
    CoTaskMemFree(list.pElems);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
  }
}

}  // namespace
}  // namespace platform::dshow
