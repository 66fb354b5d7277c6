#include "device/camera/dshow/DshowStream.h"

#include "common/logger/Logger.h"
#include "device/camera/dshow/DshowCameraRuntimeError.h"

namespace yoreva::device::camera::dshow {

using namespace platform::dshow;

namespace {

// The receiver's layout of a delivered subtype, and the subtype asked of the grabber.
VideoFormat format_of(const GUID& subtype, GUID* asked) {
  struct Entry {
    GUID subtype;
    VideoFormat format;
  };
  static const Entry kEntries[] = {
      {MEDIASUBTYPE_YUY2, VideoFormat::YUY2}, {MEDIASUBTYPE_I420, VideoFormat::I420}, {MEDIASUBTYPE_YV12, VideoFormat::YV12},
      {MEDIASUBTYPE_NV12, VideoFormat::NV12}, {MEDIASUBTYPE_NV21, VideoFormat::NV21}, {MEDIASUBTYPE_MJPG, VideoFormat::MJPG},
  };
  for (const auto& e : kEntries) {
    if (e.subtype == subtype) {
      *asked = subtype;
      return e.format;
    }
  }
  *asked = MEDIASUBTYPE_RGB24;  // the graph builder inserts the converter
  return VideoFormat::BGR24;
}

}  // namespace

DshowStream::DshowStream(ComPtr<IBaseFilter> capture, unsigned color_index) {
  if (!capture) throw DshowCameraRuntimeError("invalid capture");
  LOG(log::Info, L"[dshow] Creating session  colorid:%d", color_index);

  ComPtr<ICaptureGraphBuilder2> builder;
  CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, ICaptureGraphBuilder2::iid,
                   reinterpret_cast<void**>(&builder));
  if (!builder) throw DshowCameraRuntimeError("Failed to create CaptureGraphBuilder2");
  ComPtr<IGraphBuilder> graph;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IGraphBuilder::iid, reinterpret_cast<void**>(&graph));
  if (!graph) throw DshowCameraRuntimeError("Failed to create GraphBuilder");
  HRESULT hr = builder->SetFiltergraph(graph);
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to set filtergraph", hr);
  hr = graph->AddFilter(capture, L"Capture Filter");
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to add filter", hr);

  ComPtr<IAMStreamConfig> config;
  builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, capture, IAMStreamConfig::iid,
                         reinterpret_cast<void**>(&config));
  if (!config) throw DshowCameraRuntimeError("Failed to find stream config");

  GUID subtype = GUID_NULL;
  int count = 0, caps_size = 0;
  config->GetNumberOfCapabilities(&count, &caps_size);
  if (caps_size == static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    hr = config->GetStreamCaps(static_cast<int>(color_index), &mt, reinterpret_cast<BYTE*>(&caps));
    if (hr != S_OK) {
      DeleteMediaType(mt);
      throw DshowCameraRuntimeError("Failed to get stream config caps", hr);
    }
    if (mt->formattype == FORMAT_VideoInfo && mt->pbFormat && mt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt->pbFormat);
      size = cv::Size(vih->bmiHeader.biWidth, vih->bmiHeader.biHeight);
    }
    subtype = mt->subtype;
    hr = config->SetFormat(mt);
    DeleteMediaType(mt);
    if (hr != S_OK) throw DshowCameraRuntimeError("Failed to set format", hr);
  }

  GUID asked;
  format = format_of(subtype, &asked);

  ComPtr<ISampleGrabber> grabber;
  hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, ISampleGrabber::iid,
                        reinterpret_cast<void**>(&grabber));
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to create sample grabber", hr);
  grabber->SetBufferSamples(TRUE);
  grabber->SetCallback(this, 1);
  AM_MEDIA_TYPE wanted{};
  wanted.majortype = MEDIATYPE_Video;
  wanted.subtype = asked;
  grabber->SetMediaType(&wanted);

  ComPtr<IBaseFilter> grabber_filter;
  hr = grabber.QueryInterface(&grabber_filter);
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to get grabber filter", hr);
  hr = graph->AddFilter(grabber_filter, L"Sample Grabber");
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to add sample grabber filter", hr);
  hr = builder->RenderStream(&PIN_CATEGORY_CAPTURE, nullptr, capture, nullptr, grabber_filter);
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to build render stream", hr);

  const int f = static_cast<int>(format);
  base_orientation = f >= 4 && f <= 9 ? 2 : 0;
  orientation = base_orientation | 1;

  ComPtr<IMediaControl> control;
  hr = graph.QueryInterface(&control);
  if (hr != S_OK) throw DshowCameraRuntimeError("Failed to get media control", hr);
  hr = control->Run();
  if (FAILED(hr)) throw DshowCameraRuntimeError("Failed to run stream", hr);

  media_control = control;
  status = {1, 0, 0};
  LOG(log::Info, "[dshow] Session started successfully");
}

DshowStream::~DshowStream() {
  if (media_control) media_control->Stop();  // no BufferCB runs after this
  callback.reset();
  media_control.Release();
}

void DshowStream::SetCallback(std::shared_ptr<CameraCallbackInterface> receiver) {
  std::lock_guard<std::mutex> lock(mutex);
  if (receiver) receiver->SizeCallback(size, cv::Size(0, 0), orientation);
  callback = std::move(receiver);
}

void DshowStream::SetOrientation(int value) {
  std::lock_guard<std::mutex> lock(mutex);
  orientation = value;
}

int DshowStream::GetOrientation() {
  std::lock_guard<std::mutex> lock(mutex);
  return orientation;
}

HRESULT DshowStream::QueryInterface(const IID& iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == ISampleGrabberCB::iid) {
    *object = static_cast<ISampleGrabberCB*>(this);
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT DshowStream::SampleCB(double, IMediaSample*) { return S_OK; }

HRESULT DshowStream::BufferCB(double, BYTE* buffer, long length) {
  std::lock_guard<std::mutex> lock(mutex);
  if (callback) callback->ColorCallback(format, buffer, static_cast<std::uint64_t>(length), 0);
  return S_OK;
}

}  // namespace yoreva::device::camera::dshow
