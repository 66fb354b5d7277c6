// The classes of the layer: device enumerator, monikers, capture filter and pin, filter graph,
// capture-graph builder and sample grabber.
#include "platform/dshow/Internal.h"
#include "platform/dshow/Testing.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace platform::dshow {
namespace detail {
namespace {

class FilterGraph;
class SampleGrabber;

// Hands out an interface pointer with a reference for the caller; `object` must not be null.
// Callers cast to the requested interface first, because a class with several interfaces has
// several IUnknown bases and the plain conversion would be ambiguous.
HRESULT give(IUnknown* p, void** object) {
  *object = p;
  p->AddRef();
  return S_OK;
}
// The common answer for an unknown interface. It clears the out pointer, so a caller that ignores
// the result doesn't find an old value there.
HRESULT none(void** object) {
  if (object) *object = nullptr;
  return object ? E_NOINTERFACE : E_POINTER;
}

// Every filter of the layer: it knows the graph it is in (a plain pointer, as a graph does
// not hand out references to itself through its filters).
class Filter : public IBaseFilter, public RefCounted {
 public:
  PLATFORM_COM_REFCOUNT
  FilterGraph* graph = nullptr;
};

// A part of an object that is an interface of its own but counts references on its owner.
template <class Interface>
class Part : public Interface {
 public:
  // The owner holds the part as a member, so the plain reference stays valid as long as the part
  // exists. A client that holds just the part keeps the whole owner alive through the forwarded
  // AddRef.
  explicit Part(IUnknown& owner) : owner_(owner) {}
  virtual ~Part() = default;
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;
  HRESULT QueryInterface(REFIID iid, void** object) override { return owner_.QueryInterface(iid, object); }
  ULONG AddRef() override { return owner_.AddRef(); }
  ULONG Release() override { return owner_.Release(); }

 protected:
  IUnknown& owner_;
};

// A list of objects as an enumerator (of pins, of monikers).
template <class Enum, class Item>
class ListEnum : public Enum, public RefCounted {
 public:
  // Holds a reference to every item while the enumerator lives. For pins that reference counts on
  // the filter, so a pin enumerator keeps its filter alive.
  explicit ListEnum(std::vector<ComPtr<Item>> items) : items_(std::move(items)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryFrom<Enum>(iid, object, this); }
  PLATFORM_COM_REFCOUNT
  HRESULT Next(ULONG count, Item** items, ULONG* fetched) override {
    if (!items) return E_POINTER;
    ULONG n = 0;
    // Each item handed out carries a reference that the caller must release. With two items left,
    // Next(3) fills two slots, sets *fetched to 2 and returns S_FALSE.
    for (; n < count && next_ < items_.size(); ++n, ++next_) {
      items[n] = items_[next_].get();
      items[n]->AddRef();
    }
    if (fetched) *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }
  HRESULT Skip(ULONG count) override {
    next_ = std::min(items_.size(), next_ + count);
    return next_ < items_.size() ? S_OK : S_FALSE;
  }
  HRESULT Reset() override {
    next_ = 0;
    return S_OK;
  }

 private:
  std::vector<ComPtr<Item>> items_;
  std::size_t next_ = 0;
};
using PinEnum = ListEnum<IEnumPins, IPin>;

int g_capability_size = 0;  // 0: the true size
std::mutex g_settings_mutex;

// The size that GetNumberOfCapabilities reports. A test can replace it; GetStreamCaps still copies
// the true structure.
int capability_size() {
  std::lock_guard<std::mutex> lock(g_settings_mutex);
  return g_capability_size == 0 ? static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)) : g_capability_size;
}

// A new media type in task memory describing `f`.
AM_MEDIA_TYPE* make_media_type(const SourceFormat& f) {
  // The result is two blocks of task memory, the record and the format block behind pbFormat, and
  // the caller owns both. A format type other than the two handled below leaves pbFormat null and
  // cbFormat 0.
  auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  if (!mt) return nullptr;
  std::memset(mt, 0, sizeof *mt);
  mt->majortype = MEDIATYPE_Video;
  mt->subtype = f.subtype;
  // The height may be negative. Sizes and rectangles use its absolute value, while biHeight keeps
  // the sign, which in a bitmap header tells the row order.
  const std::size_t bytes = frame_bytes(f.subtype, f.width, std::abs(f.height));
  // A frame size of 0 means that samples have no fixed size; the sample size, the image size and
  // the bit rate then become 0 too.
  mt->bFixedSizeSamples = bytes != 0;
  mt->bTemporalCompression = FALSE;
  mt->lSampleSize = static_cast<ULONG>(bytes);
  mt->formattype = f.formattype;
  BITMAPINFOHEADER bmi{};
  bmi.biSize = sizeof bmi;
  bmi.biWidth = f.width;
  bmi.biHeight = f.height;
  bmi.biPlanes = 1;
  bmi.biBitCount = static_cast<std::uint16_t>(bit_count(f.subtype));
  // 0 is BI_RGB, plain uncompressed RGB. For other subtypes the first GUID field goes in, which is
  // the FOURCC code for subtypes built from one.
  bmi.biCompression = (f.subtype == MEDIASUBTYPE_RGB24 || f.subtype == MEDIASUBTYPE_RGB32) ? 0 : f.subtype.Data1;
  bmi.biSizeImage = static_cast<DWORD>(bytes);
  const RECT rect{0, 0, f.width, std::abs(f.height)};
  // Bits per frame times frames per second, with the interval in units of 100 ns. 921600 bytes
  // every 400000 units (40 ms) give 921600 * 8 * 10000000 / 400000 = 184320000. An interval of 0
  // gives rate 0 instead of a division by zero.
  const auto bitrate = f.avg_time_per_frame > 0 ? static_cast<DWORD>(bytes * 8 * 10000000 / f.avg_time_per_frame) : 0;
  if (f.formattype == FORMAT_VideoInfo) {
    auto* vih = static_cast<VIDEOINFOHEADER*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER)));
    std::memset(vih, 0, sizeof *vih);
    vih->rcSource = vih->rcTarget = rect;
    vih->dwBitRate = bitrate;
    vih->AvgTimePerFrame = f.avg_time_per_frame;
    vih->bmiHeader = bmi;
    mt->cbFormat = sizeof *vih;
    mt->pbFormat = reinterpret_cast<BYTE*>(vih);
  } else if (f.formattype == FORMAT_VideoInfo2) {
    auto* vih = static_cast<VIDEOINFOHEADER2*>(CoTaskMemAlloc(sizeof(VIDEOINFOHEADER2)));
    std::memset(vih, 0, sizeof *vih);
    vih->rcSource = vih->rcTarget = rect;
    vih->dwBitRate = bitrate;
    vih->AvgTimePerFrame = f.avg_time_per_frame;
    vih->dwPictAspectRatioX = static_cast<DWORD>(f.width);
    vih->dwPictAspectRatioY = static_cast<DWORD>(std::abs(f.height));
    vih->bmiHeader = bmi;
    mt->cbFormat = sizeof *vih;
    mt->pbFormat = reinterpret_cast<BYTE*>(vih);
  }
  return mt;
}

// ---- capture filter -------------------------------------------------------------------------

class CaptureFilter;

// The output pin of a capture filter, with three interfaces on one object. It lives inside the
// filter and counts references there, but answers QueryInterface itself: asking the pin for
// IBaseFilter gives E_NOINTERFACE. FilterGraph and CaptureGraphBuilder work on its public fields
// directly.
class CapturePin : public Part<IPin>, public Part<IKsPropertySet>, public Part<IAMStreamConfig> {
 public:
  explicit CapturePin(CaptureFilter& owner);

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // IUnknown goes through the IPin base each time, so that comparing IUnknown pointers
    // identifies the pin.
    if (iid == IID_IUnknown || iid == IPin::iid) return give(static_cast<IPin*>(this), object);
    if (iid == IKsPropertySet::iid) return give(static_cast<IKsPropertySet*>(this), object);
    if (iid == IAMStreamConfig::iid) return give(static_cast<IAMStreamConfig*>(this), object);
    return none(object);
  }
  // Each of the three bases brings its own AddRef and Release. One override serves them all, and
  // every reference lands on the filter's counter.
  ULONG AddRef() override { return Part<IPin>::AddRef(); }
  ULONG Release() override { return Part<IPin>::Release(); }

  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    if (!direction) return E_POINTER;
    *direction = PINDIR_OUTPUT;
    return S_OK;
  }

  HRESULT Set(REFGUID, DWORD, void*, DWORD, void*, DWORD) override { return E_PROP_ID_UNSUPPORTED; }
  HRESULT Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD size, DWORD* returned) override {
    // The pin category is the one property that can be read, and it is always the capture
    // category. Any other set or identifier is unsupported.
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    // A buffer too small for a GUID gets the same result as a null one; `returned` is optional.
    if (!data || size < sizeof(GUID)) return E_POINTER;
    std::memcpy(data, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
    if (returned) *returned = sizeof(GUID);
    return S_OK;
  }
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override {
    if (set != AMPROPSETID_Pin || id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = 1;  // can be read
    return S_OK;
  }

  HRESULT SetFormat(AM_MEDIA_TYPE* type) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** type) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) override;

  CaptureFilter& filter;
  // A plain pointer without a reference. It and the grabber's input.source are set together by
  // RenderStream and cleared together by FilterGraph::disconnect; code that follows one link
  // relies on the other being there.
  SampleGrabber* connected = nullptr;  // the grabber whose input it feeds
  bool convert = false;                // frames pass through the RGB24 converter
};

// One implementation for two interfaces of the same shape. The Camera flag tells the source which
// group of controls a property number belongs to: true for IAMCameraControl, false for
// IAMVideoProcAmp.
template <bool Camera, class Interface>
class ControlPart : public Part<Interface> {
 public:
  ControlPart(IUnknown& owner, Source& source) : Part<Interface>(owner), source_(source) {}
  HRESULT GetRange(long p, long* min, long* max, long* step, long* def, long* caps) override {
    return source_.get_range(Camera, p, min, max, step, def, caps);
  }
  HRESULT Set(long p, long value, long flags) override { return source_.set_control(Camera, p, value, flags); }
  HRESULT Get(long p, long* value, long* flags) override {
    if (!value || !flags) return E_POINTER;
    return source_.get_control(Camera, p, value, flags);
  }

 private:
  Source& source_;
};

class PropertyPagesPart : public Part<ISpecifyPropertyPages> {
 public:
  PropertyPagesPart(IUnknown& owner, Source& source) : Part<ISpecifyPropertyPages>(owner), source_(source) {}
  // Lists a page for each control group that the device has. The array is task memory that the
  // caller frees.
  HRESULT GetPages(CAUUID* pages) override {
    if (!pages) return E_POINTER;
    std::vector<GUID> list;
    if (source_.has_camera_control()) list.push_back(CLSID_CameraControlPropertyPage);
    if (source_.has_video_proc_amp()) list.push_back(CLSID_VideoProcAmpPropertyPage);
    pages->cElems = static_cast<ULONG>(list.size());
    // Reserves room for at least one entry, so a device without controls gives cElems 0 with a
    // valid pointer.
    pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (list.empty() ? 1 : list.size())));
    if (!pages->pElems) return E_OUTOFMEMORY;
    for (std::size_t i = 0; i < list.size(); ++i) pages->pElems[i] = list[i];
    return S_OK;
  }

 private:
  Source& source_;
};

// A capture device as a filter. It shares the source and contains its pin and its control
// interfaces as members, so all of them live and die with it. The graph starts and stops the
// source and keeps `running` up to date.
class CaptureFilter : public Filter {
 public:
  // The members are built in the order of their declaration. `source` must stay declared before
  // the parts, which receive a reference to the object it points to; the parameter is already
  // moved from by then.
  explicit CaptureFilter(std::shared_ptr<Source> s)
      : source(std::move(s)), pin(*this), camera(*this, *source), procamp(*this, *source), pages(*this, *source) {}
  // Stops the source before the pin and the parts go, whether or not a graph ever ran the filter.
  ~CaptureFilter() override { source->stop(); }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IBaseFilter::iid) return give(static_cast<IBaseFilter*>(this), object);
    // The control interfaces are refused when the device lacks the controls, so a client learns
    // from QueryInterface what is there.
    if (iid == IAMCameraControl::iid && source->has_camera_control()) return give(&camera, object);
    if (iid == IAMVideoProcAmp::iid && source->has_video_proc_amp()) return give(&procamp, object);
    if (iid == ISpecifyPropertyPages::iid) return give(&pages, object);
    return none(object);
  }

  HRESULT EnumPins(IEnumPins** pins) override {
    if (!pins) return E_POINTER;
    *pins = new PinEnum({ComPtr<IPin>(static_cast<IPin*>(&pin))});
    (*pins)->AddRef();
    return S_OK;
  }

  // Requires has_formats(), as the index isn't checked here. RenderStream makes that check before
  // it connects the pin, and SetFormat refuses changes while connected, so the choice stays fixed
  // for the connection.
  const SourceFormat& format() const { return source->formats()[current]; }
  bool has_formats() const { return current < source->formats().size(); }

  std::shared_ptr<Source> source;
  CapturePin pin;
  ControlPart<true, IAMCameraControl> camera;
  ControlPart<false, IAMVideoProcAmp> procamp;
  PropertyPagesPart pages;
  std::size_t current = 0;  // the format SetFormat chose, the first one until then
  // Set by FilterGraph::Run once the source has started, cleared by stop_sources; SetFormat is
  // refused in between.
  bool running = false;
};

CapturePin::CapturePin(CaptureFilter& owner)
    : Part<IPin>(owner), Part<IKsPropertySet>(owner), Part<IAMStreamConfig>(owner), filter(owner) {}

HRESULT CapturePin::GetNumberOfCapabilities(int* count, int* size) {
  if (!count || !size) return E_POINTER;
  *count = static_cast<int>(filter.source->formats().size());
  *size = capability_size();
  return S_OK;
}

// Describes one format of the source. `caps` must have room for a VIDEO_STREAM_CONFIG_CAPS, and
// the caller frees *type with its format block.
HRESULT CapturePin::GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) {
  if (!type || !caps) return E_POINTER;
  *type = nullptr;
  HRESULT hr;
  if (take_failure("IAMStreamConfig::GetStreamCaps", &hr)) return hr;
  const auto& formats = filter.source->formats();
  if (index < 0) return E_INVALIDARG;
  // Running past the end is not an error: S_FALSE passes SUCCEEDED and leaves *type null, so a
  // loop must check for S_OK. A negative index is an error.
  if (static_cast<std::size_t>(index) >= formats.size()) return S_FALSE;
  const SourceFormat& f = formats[static_cast<std::size_t>(index)];
  *type = make_media_type(f);
  if (!*type) return E_OUTOFMEMORY;
  VIDEO_STREAM_CONFIG_CAPS c{};
  c.guid = f.formattype;
  c.VideoStandard = 0;
  // Each format has one fixed size and one frame rate, so all minima equal the maxima. Other sizes
  // or rates show up as further entries in the list.
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = SIZE{f.width, std::abs(f.height)};
  c.CropGranularityX = c.CropGranularityY = c.CropAlignX = c.CropAlignY = 1;
  c.OutputGranularityX = c.OutputGranularityY = 1;
  c.MinFrameInterval = c.MaxFrameInterval = f.avg_time_per_frame;
  const auto bits = f.avg_time_per_frame > 0
                        ? static_cast<LONG>(frame_bytes(f.subtype, f.width, std::abs(f.height)) * 8 * 10000000 / f.avg_time_per_frame)
                        : 0;
  c.MinBitsPerSecond = c.MaxBitsPerSecond = bits;
  std::memcpy(caps, &c, sizeof c);
  return S_OK;
}

// Chooses one of the source's formats by comparison and never builds a new one. The choice is
// possible just while the filter is stopped and unconnected, and every failure leaves the earlier
// choice in place.
HRESULT CapturePin::SetFormat(AM_MEDIA_TYPE* type) {
  HRESULT hr;
  if (take_failure("IAMStreamConfig::SetFormat", &hr)) return hr;
  if (filter.running) return VFW_E_NOT_STOPPED;
  if (connected) return VFW_E_ALREADY_CONNECTED;
  // Null goes back to the default, the first format. This also succeeds for a source without
  // formats.
  if (!type) {
    filter.current = 0;
    return S_OK;
  }
  // The type and the block length are checked before the cast below, which reads the block as a
  // VIDEOINFOHEADER. Formats listed with FORMAT_VideoInfo2 can't be chosen here.
  if (type->majortype != MEDIATYPE_Video || type->formattype != FORMAT_VideoInfo || !type->pbFormat ||
      type->cbFormat < sizeof(VIDEOINFOHEADER))
    return VFW_E_INVALIDMEDIATYPE;
  const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
  const auto& formats = filter.source->formats();
  for (std::size_t i = 0; i < formats.size(); ++i) {
    const SourceFormat& f = formats[i];
    // The height is compared with its sign, so 480 doesn't match -480. An interval of 0 accepts
    // any rate: with 640x480 listed at 333333 and then at 666666, 0 picks the first, 666666 the
    // second, and 400000 is refused.
    if (f.formattype == FORMAT_VideoInfo && f.subtype == type->subtype && f.width == vih->bmiHeader.biWidth &&
        f.height == vih->bmiHeader.biHeight &&
        (vih->AvgTimePerFrame == 0 || vih->AvgTimePerFrame == f.avg_time_per_frame)) {
      filter.current = i;
      return S_OK;
    }
  }
  return VFW_E_INVALIDMEDIATYPE;
}

// Gives the chosen format as a new media type that the caller frees, or null with an error when
// the source has no formats.
HRESULT CapturePin::GetFormat(AM_MEDIA_TYPE** type) {
  if (!type) return E_POINTER;
  *type = filter.has_formats() ? make_media_type(filter.format()) : nullptr;
  return *type ? S_OK : VFW_E_NO_ACCEPTABLE_TYPES;
}

// ---- sample grabber -------------------------------------------------------------------------

class MediaSample : public IMediaSample, public RefCounted {
 public:
  // Copies the frame, so the sample stays valid after the source reuses its buffer. The pointer
  // from GetPointer lives as long as the sample.
  MediaSample(const BYTE* data, long size) : data_(data, data + size) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryFrom<IMediaSample>(iid, object, this); }
  PLATFORM_COM_REFCOUNT
  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    *buffer = data_.data();
    return S_OK;
  }
  long GetActualDataLength() override { return static_cast<long>(data_.size()); }

 private:
  std::vector<BYTE> data_;
};

// Serves as both pins of the grabber. The flag gives the direction, and just the input pin is ever
// connected; the output answers VFW_E_NOT_CONNECTED.
class GrabberInput : public Part<IPin> {
 public:
  GrabberInput(IUnknown& owner, bool input) : Part<IPin>(owner), input_(input) {}
  HRESULT ConnectedTo(IPin** pin) override;
  HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT QueryDirection(PIN_DIRECTION* direction) override {
    if (!direction) return E_POINTER;
    *direction = input_ ? PINDIR_INPUT : PINDIR_OUTPUT;
    return S_OK;
  }
  CapturePin* source = nullptr;

 private:
  bool input_;
};

// Receives frames from a capture pin, keeps the last one on request and passes each to a callback.
// Frames arrive in deliver on the source's thread while clients call from others, hence one mutex
// for the kept frame and another for the callback.
class SampleGrabber : public Filter, public ISampleGrabber {
 public:
  // The class has two IUnknown bases, one through IBaseFilter and one through ISampleGrabber. The
  // cast selects one; either would do, as both count on the same object.
  SampleGrabber() : input(*static_cast<IBaseFilter*>(this), true), output(*static_cast<IBaseFilter*>(this), false) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IBaseFilter::iid) {
      HRESULT hr;
      if (take_failure("ISampleGrabber::QueryInterface", &hr)) return (*object = nullptr), hr;
      return give(static_cast<IBaseFilter*>(this), object);
    }
    // IUnknown is answered through ISampleGrabber, the same pointer at every query.
    if (iid == IID_IUnknown || iid == ISampleGrabber::iid) return give(static_cast<ISampleGrabber*>(this), object);
    return none(object);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT EnumPins(IEnumPins** pins) override {
    if (!pins) return E_POINTER;
    *pins = new PinEnum({ComPtr<IPin>(static_cast<IPin*>(&input)), ComPtr<IPin>(static_cast<IPin*>(&output))});
    (*pins)->AddRef();
    return S_OK;
  }

  // Grabbing just one frame is not supported. Turning it off succeeds, since that is the standing
  // behaviour.
  HRESULT SetOneShot(BOOL one_shot) override { return one_shot ? E_NOTIMPL : S_OK; }
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    // The wish is read once, when RenderStream connects the pins, so a later change would have no
    // effect and is refused. Just the major type and the subtype are kept; GUID_NULL accepts
    // anything.
    if (input.source) return VFW_E_ALREADY_CONNECTED;
    wanted_major = type->majortype;
    wanted_subtype = type->subtype;
    return S_OK;
  }
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) override {
    if (!type) return E_POINTER;
    if (!input.source) return VFW_E_NOT_CONNECTED;
    // The type of the frames as delivered, after a conversion to RGB24 if there is one. The copy
    // has its own format block, which the caller frees.
    return CopyMediaType(type, &connected_type);
  }
  HRESULT SetBufferSamples(BOOL buffer) override {
    buffering = buffer != FALSE;
    return S_OK;
  }
  HRESULT GetCurrentBuffer(long* size, long* buffer) override {
    if (!size) return E_POINTER;
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    // The same code covers three cases: buffering is off, no frame has arrived yet, or nothing is
    // connected.
    if (!buffering || last_.empty()) return VFW_E_NOT_CONNECTED;
    // A null buffer asks for the size in bytes. A client calls once for the size and again with a
    // buffer; the size is checked again then, because a new frame may have come in between.
    if (!buffer) {
      *size = static_cast<long>(last_.size());
      return S_OK;
    }
    if (*size < static_cast<long>(last_.size())) return E_OUTOFMEMORY;
    std::memcpy(buffer, last_.data(), last_.size());
    *size = static_cast<long>(last_.size());
    return S_OK;
  }
  HRESULT GetCurrentSample(IMediaSample** sample) override {
    if (!sample) return E_POINTER;
    std::lock_guard<std::mutex> lock(buffer_mutex_);
    // Gives an independent copy, so a client may keep the sample while new frames replace the
    // stored one.
    if (!buffering || last_.empty()) return (*sample = nullptr), VFW_E_NOT_CONNECTED;
    *sample = new MediaSample(last_.data(), static_cast<long>(last_.size()));
    (*sample)->AddRef();
    return S_OK;
  }
  HRESULT SetCallback(ISampleGrabberCB* callback, long which) override {
    if (which != 0 && which != 1) return E_INVALIDARG;
    // deliver holds this mutex during the callback. When SetCallback(nullptr, 0) returns, no
    // callback is running and none will follow; for the same reason a callback must not call
    // SetCallback, which would lock the mutex twice.
    std::lock_guard<std::mutex> lock(callback_mutex_);
    // Kept without a reference: the client must clear the callback before its object goes.
    callback_ = callback;
    which_ = which;
    return S_OK;
  }

  ~SampleGrabber() override { FreeMediaType(connected_type); }

  // On the source's thread.
  void deliver(const BYTE* data, std::size_t size, REFERENCE_TIME time) {
    // The flag is atomic, so it is read without a lock. The buffer lock ends with this block, and
    // a callback may therefore call GetCurrentBuffer for the frame it is being told about.
    if (buffering) {
      std::lock_guard<std::mutex> lock(buffer_mutex_);
      last_.assign(data, data + size);
    }
    std::lock_guard<std::mutex> lock(callback_mutex_);
    if (!callback_) return;
    // From units of 100 ns to seconds: 400000 becomes 0.04.
    const double seconds = static_cast<double>(time) / 1e7;
    if (which_ == 1) {
      // BufferCB gets the delivered memory itself, without a copy, so a client must copy what it
      // needs before returning.
      callback_->BufferCB(seconds, const_cast<BYTE*>(data), static_cast<long>(size));
    } else {
      // SampleCB gets a copy in a counted object. The reference here ends after the call; a client
      // that wants to keep the sample adds its own.
      ComPtr<IMediaSample> sample(new MediaSample(data, static_cast<long>(size)));
      callback_->SampleCB(seconds, sample.get());
    }
  }

  GrabberInput input;
  GrabberInput output;
  GUID wanted_major = GUID_NULL;
  GUID wanted_subtype = GUID_NULL;
  AM_MEDIA_TYPE connected_type{};
  std::atomic<bool> buffering{false};

 private:
  std::mutex buffer_mutex_;
  std::vector<BYTE> last_;
  std::mutex callback_mutex_;
  ISampleGrabberCB* callback_ = nullptr;
  long which_ = 0;
};

HRESULT CapturePin::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!connected) return VFW_E_NOT_CONNECTED;
  *pin = &connected->input;
  (*pin)->AddRef();
  return S_OK;
}

// Describes the format the source produces. With a converter in between this differs from the
// grabber's connected type, which names RGB24.
HRESULT CapturePin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!connected) return VFW_E_NOT_CONNECTED;
  AM_MEDIA_TYPE* mt = make_media_type(filter.format());
  if (!mt) return E_OUTOFMEMORY;
  *type = *mt;
  // Frees just the record. The format block now belongs to *type, and the caller releases it.
  CoTaskMemFree(mt);
  return S_OK;
}

HRESULT GrabberInput::ConnectedTo(IPin** pin) {
  if (!pin) return E_POINTER;
  *pin = nullptr;
  if (!input_ || !source) return VFW_E_NOT_CONNECTED;
  *pin = static_cast<IPin*>(source);
  (*pin)->AddRef();
  return S_OK;
}

HRESULT GrabberInput::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  if (!type) return E_POINTER;
  if (!input_ || !source) return VFW_E_NOT_CONNECTED;
  // Reaches the grabber through the other end of the link, because the part knows its owner merely
  // as IUnknown. That works as long as both ends are set and cleared together.
  return CopyMediaType(type, &source->connected->connected_type);
}

// ---- filter graph ---------------------------------------------------------------------------

class FilterGraph : public IGraphBuilder, public IMediaControl, public RefCounted {
 public:
  ~FilterGraph() override {
    // The sources stop first, since their sinks use the grabbers. Then the links and back pointers
    // are cleared, because a filter that a client still holds may outlive the graph.
    Stop();
    for (auto& entry : filters_) {
      disconnect(entry.filter.get());
      entry.filter->graph = nullptr;
    }
  }

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IGraphBuilder::iid) return give(static_cast<IGraphBuilder*>(this), object);
    if (iid == IMediaControl::iid) {
      HRESULT hr;
      if (take_failure("IGraphBuilder::QueryInterface", &hr)) return (*object = nullptr), hr;
      return give(static_cast<IMediaControl*>(this), object);
    }
    return none(object);
  }
  ULONG AddRef() override { return AddRefImpl(); }
  ULONG Release() override { return ReleaseImpl(); }

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override {
    if (!filter) return E_POINTER;
    std::string qualifier;
    // The name qualifies the injected failure, so a test can make the adding of one particular
    // filter fail.
    for (LPCWSTR p = name; p && *p; ++p) qualifier.push_back(static_cast<char>(*p));
    HRESULT hr;
    if (take_failure("IGraphBuilder::AddFilter", &hr, qualifier)) return hr;
    // Just filters of this layer are accepted; the graph needs their `graph` field and their
    // concrete types.
    auto* ours = dynamic_cast<Filter*>(filter);
    if (!ours) return E_INVALIDARG;
    // Adding a filter twice succeeds without a second entry and keeps the first name, even while
    // the graph runs.
    if (ours->graph == this) return S_OK;
    if (ours->graph) return E_UNEXPECTED;  // a filter is in one graph at a time
    if (running_) return VFW_E_NOT_STOPPED;
    ours->graph = this;
    filters_.push_back({ComPtr<Filter>(ours), name ? std::wstring(name) : std::wstring()});
    return S_OK;
  }

  HRESULT RemoveFilter(IBaseFilter* filter) override {
    // Null or a foreign filter becomes a null pointer here, matches no entry and ends as
    // E_INVALIDARG.
    auto* ours = dynamic_cast<Filter*>(filter);
    auto it = std::find_if(filters_.begin(), filters_.end(), [ours](const Entry& e) { return e.filter.get() == ours; });
    if (it == filters_.end()) return E_INVALIDARG;
    if (running_) return VFW_E_NOT_STOPPED;
    disconnect(ours);
    ours->graph = nullptr;
    // This comes last because dropping the entry may release the final reference and delete the
    // filter.
    filters_.erase(it);
    return S_OK;
  }

  HRESULT Run() override {
    HRESULT injected = S_OK;
    // An injected error ends the call before anything starts. An injected success code such as
    // S_FALSE is kept instead and returned after a real start.
    if (take_failure("IMediaControl::Run", &injected) && FAILED(injected)) return injected;
    if (running_) return S_OK;
    for (auto& entry : filters_) {
      auto* capture = dynamic_cast<CaptureFilter*>(entry.filter.get());
      // Filters without a connected capture pin are skipped, so a graph with nothing to start
      // still counts as running.
      if (!capture || !capture->pin.connected) continue;
      SampleGrabber* grabber = capture->pin.connected;
      const SourceFormat format = capture->format();
      // The converter's output buffer, shared with the sink so that it lives as long as the sink
      // and is reused from frame to frame.
      auto buffer = std::make_shared<std::vector<std::uint8_t>>();
      FrameSink sink;
      if (capture->pin.convert) {
        // The sink holds the grabber as a plain pointer. The graph's own reference keeps it alive,
        // as RemoveFilter is refused while running. The format is copied, so the sink doesn't
        // depend on the source's list.
        sink = [grabber, format, buffer](const std::uint8_t* data, std::size_t size, REFERENCE_TIME time) {
          // A frame that can't be converted is dropped; the client just sees no callback for it.
          if (convert_to_rgb24(format, data, size, *buffer)) grabber->deliver(buffer->data(), buffer->size(), time);
        };
      } else {
        sink = [grabber](const std::uint8_t* data, std::size_t size, REFERENCE_TIME time) {
          grabber->deliver(data, size, time);
        };
      }
      const HRESULT hr = capture->source->start(format, std::move(sink));
      if (FAILED(hr)) {
        // Either all sources run or none: those started earlier in the loop are stopped again, and
        // the graph remains stopped.
        stop_sources();
        return hr;
      }
      capture->running = true;
    }
    running_ = true;
    return injected;
  }

  HRESULT Stop() override {
    stop_sources();
    running_ = false;
    return S_OK;
  }

  // The timeout is ignored, as Run and Stop finish their change of state before they return. There
  // is no paused state.
  HRESULT GetState(long, OAFilterState* state) override {
    if (!state) return E_POINTER;
    *state = running_ ? State_Running : State_Stopped;
    return S_OK;
  }

  bool running() const { return running_; }

 private:
  struct Entry {
    ComPtr<Filter> filter;
    std::wstring name;
  };

  void stop_sources() {
    for (auto& entry : filters_) {
      // Just the sources that Run started are stopped, so a repeated Stop does nothing.
      if (auto* capture = dynamic_cast<CaptureFilter*>(entry.filter.get()); capture && capture->running) {
        capture->source->stop();
        capture->running = false;
      }
    }
  }

  // Cuts a connection from whichever end is given and clears both ends and the convert flag.
  // Removing the grabber thus also frees the capture pin for a new connection.
  static void disconnect(Filter* filter) {
    if (auto* capture = dynamic_cast<CaptureFilter*>(filter)) {
      if (capture->pin.connected) capture->pin.connected->input.source = nullptr;
      capture->pin.connected = nullptr;
      capture->pin.convert = false;
    } else if (auto* grabber = dynamic_cast<SampleGrabber*>(filter)) {
      if (grabber->input.source) {
        grabber->input.source->connected = nullptr;
        grabber->input.source->convert = false;
      }
      grabber->input.source = nullptr;
    }
  }

  std::vector<Entry> filters_;
  bool running_ = false;
};

// ---- capture-graph builder ------------------------------------------------------------------

class CaptureGraphBuilder : public ICaptureGraphBuilder2, public RefCounted {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return QueryFrom<ICaptureGraphBuilder2>(iid, object, this);
  }
  PLATFORM_COM_REFCOUNT

  HRESULT SetFiltergraph(IGraphBuilder* graph) override {
    HRESULT hr;
    if (take_failure("ICaptureGraphBuilder2::SetFiltergraph", &hr)) return hr;
    if (!graph) return E_POINTER;
    // The graph can be set once per builder; a second call is refused even with the same graph.
    if (graph_) return E_UNEXPECTED;
    auto* ours = dynamic_cast<FilterGraph*>(graph);
    if (!ours) return E_INVALIDARG;
    graph_ = ComPtr<FilterGraph>(ours);
    return S_OK;
  }

  HRESULT GetFiltergraph(IGraphBuilder** graph) override {
    if (!graph) return E_POINTER;
    *graph = graph_.get();
    if (!*graph) return E_UNEXPECTED;
    (*graph)->AddRef();
    return S_OK;
  }

  // Looks for an interface on the capture pin first and then on the filter. IAMStreamConfig thus
  // comes from the pin and IAMCameraControl from the filter. A null category or type matches
  // anything, and filters other than capture filters are asked directly.
  HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr;
    if (take_failure("ICaptureGraphBuilder2::FindInterface", &hr)) return hr;
    auto* capture = dynamic_cast<CaptureFilter*>(filter);
    if (!capture) return filter ? filter->QueryInterface(iid, object) : E_POINTER;
    if (category && *category != PIN_CATEGORY_CAPTURE) return E_NOINTERFACE;
    if (type && *type != MEDIATYPE_Video) return E_NOINTERFACE;
    if (SUCCEEDED(static_cast<IPin*>(&capture->pin)->QueryInterface(iid, object))) return S_OK;
    return capture->QueryInterface(iid, object);
  }

  // Connects a capture filter to a sample grabber. All checks come before the first change, so a
  // failed call leaves both filters as they were. The source must be the filter itself: its pin
  // doesn't answer for IBaseFilter.
  HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                       IBaseFilter* sink) override {
    HRESULT hr;
    if (take_failure("ICaptureGraphBuilder2::RenderStream", &hr)) return hr;
    if (!graph_) return E_UNEXPECTED;
    if (!source || !sink) return E_POINTER;
    if (intermediate) return E_NOTIMPL;  // the program connects capture straight to its sink
    if (category && *category != PIN_CATEGORY_CAPTURE) return E_INVALIDARG;
    if (type && *type != MEDIATYPE_Video) return VFW_E_NO_ACCEPTABLE_TYPES;
    ComPtr<IBaseFilter> source_filter;
    if (FAILED(source->QueryInterface(IBaseFilter::iid, reinterpret_cast<void**>(&source_filter)))) return E_INVALIDARG;
    auto* capture = dynamic_cast<CaptureFilter*>(source_filter.get());
    auto* grabber = dynamic_cast<SampleGrabber*>(sink);
    if (!capture || !grabber) return VFW_E_CANNOT_CONNECT;
    // Both ends must be in this builder's graph, because that graph starts the source and clears
    // the link when a filter leaves.
    if (capture->graph != graph_.get() || grabber->graph != graph_.get()) return VFW_E_NOT_IN_GRAPH;
    if (capture->pin.connected || grabber->input.source) return VFW_E_ALREADY_CONNECTED;
    if (graph_->running()) return VFW_E_NOT_STOPPED;
    if (!capture->has_formats()) return VFW_E_NO_ACCEPTABLE_TYPES;
    const SourceFormat& f = capture->format();
    if (f.formattype != FORMAT_VideoInfo) return VFW_E_NO_ACCEPTABLE_TYPES;
    if (grabber->wanted_major != GUID_NULL && grabber->wanted_major != MEDIATYPE_Video) return VFW_E_NO_ACCEPTABLE_TYPES;
    bool convert = false;
    // Without a wanted subtype, or with the source's own, frames pass unchanged. A source of
    // another subtype can still feed a grabber that wants RGB24, if can_convert_to_rgb24 accepts
    // it; a wish for RGB32 would be refused.
    if (grabber->wanted_subtype != GUID_NULL && grabber->wanted_subtype != f.subtype) {
      // The one converter of the layer: any known subtype to RGB24.
      if (grabber->wanted_subtype != MEDIASUBTYPE_RGB24 || !can_convert_to_rgb24(f.subtype)) return VFW_E_CANNOT_CONNECT;
      convert = true;
    }
    SourceFormat delivered = f;
    // Changed on a copy, so the source keeps its own format while make_media_type works out size
    // and bit rate for RGB24.
    if (convert) delivered.subtype = MEDIASUBTYPE_RGB24;
    AM_MEDIA_TYPE* mt = make_media_type(delivered);
    if (!mt) return E_OUTOFMEMORY;
    // Releases the format block of an earlier connection. The record is then copied and freed, and
    // its new block belongs to the grabber.
    FreeMediaType(grabber->connected_type);
    grabber->connected_type = *mt;
    CoTaskMemFree(mt);
    capture->pin.connected = grabber;
    capture->pin.convert = convert;
    grabber->input.source = &capture->pin;
    return S_OK;
  }

 private:
  ComPtr<FilterGraph> graph_;
};

// ---- device enumeration ---------------------------------------------------------------------

class PropertyBag : public IPropertyBag, public RefCounted {
 public:
  // Keeps its own copies of the two strings, so a bag doesn't depend on the moniker it came from.
  PropertyBag(std::wstring path, std::wstring name) : path_(std::move(path)), name_(std::move(name)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryFrom<IPropertyBag>(iid, object, this); }
  PLATFORM_COM_REFCOUNT
  HRESULT Read(LPCWSTR name, VARIANT* value, IErrorLog*) override {
    if (!name || !value) return E_POINTER;
    HRESULT hr;
    if (take_failure("IPropertyBag::Read", &hr)) return hr;
    const std::wstring key = name;
    const std::wstring* text = key == L"DevicePath" ? &path_ : key == L"FriendlyName" ? &name_ : nullptr;
    if (!text) return E_INVALIDARG;
    // Frees what the variant held before, so the caller must pass an initialised one. The new
    // string is the caller's to free.
    VariantClear(value);
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocString(text->c_str());
    return S_OK;
  }
  HRESULT Write(LPCWSTR, VARIANT*) override { return E_ACCESSDENIED; }

 private:
  std::wstring path_, name_;
};

// Stands for a device that was found but is not yet open. Reading its properties doesn't open it;
// BindToObject does, and makes a new source and filter at every call.
class DeviceMoniker : public IMoniker, public RefCounted {
 public:
  explicit DeviceMoniker(DeviceEntry entry) : entry_(std::move(entry)) {}
  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryFrom<IMoniker>(iid, object, this); }
  PLATFORM_COM_REFCOUNT
  HRESULT BindToStorage(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr;
    if (take_failure("IMoniker::BindToStorage", &hr)) return hr;
    // The holder raises the count to 1 before the query. If the query fails, the bag is deleted on
    // return; if it succeeds, the caller's reference keeps it.
    ComPtr<PropertyBag> bag(new PropertyBag(entry_.path, entry_.name));
    return bag->QueryInterface(iid, object);
  }
  HRESULT BindToObject(IBindCtx*, IMoniker*, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    HRESULT hr;
    if (take_failure("IMoniker::BindToObject", &hr)) return hr;
    // The answer in case `open` fails without setting a code of its own.
    hr = E_FAIL;
    auto source = entry_.open(&hr);
    if (!source) return hr;
    ComPtr<CaptureFilter> filter(new CaptureFilter(std::move(source)));
    return filter->QueryInterface(iid, object);
  }

 private:
  DeviceEntry entry_;
};

class SystemDeviceEnum : public ICreateDevEnum, public RefCounted {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override { return QueryFrom<ICreateDevEnum>(iid, object, this); }
  PLATFORM_COM_REFCOUNT
  HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD) override {
    if (!enumerator) return E_POINTER;
    *enumerator = nullptr;
    HRESULT hr;
    if (take_failure("ICreateDevEnum::CreateClassEnumerator", &hr)) return hr;
    // Another category gives S_FALSE and a null enumerator, just as an empty device list does.
    // SUCCEEDED accepts that code, so callers must test for S_OK or check the pointer.
    if (category != CLSID_VideoInputDeviceCategory) return S_FALSE;
    // The list is read anew at every call, and the enumerator keeps that state; devices that
    // appear later need a new enumerator.
    auto entries = list_devices();
    if (entries.empty()) return S_FALSE;
    std::vector<ComPtr<IMoniker>> monikers;
    for (auto& entry : entries) monikers.emplace_back(new DeviceMoniker(std::move(entry)));
    *enumerator = new ListEnum<IEnumMoniker, IMoniker>(std::move(monikers));
    (*enumerator)->AddRef();
    return S_OK;
  }
};

// Makes an object of one class for CoCreateInstance. The temporary reference takes the count from
// 0 to 1, a successful query to 2, and Release back to 1 for the caller. After a failed query the
// same Release deletes the object.
template <class T>
HRESULT create(const char* failure, REFIID iid, void** object) {
  *object = nullptr;
  HRESULT hr;
  if (take_failure(failure, &hr)) return hr;
  T* p = new (std::nothrow) T();
  if (!p) return E_OUTOFMEMORY;
  p->AddRef();
  hr = p->QueryInterface(iid, object);
  p->Release();
  return hr;
}

}  // namespace
}  // namespace detail

void RegisterClasses() {
  // Must run before CoCreateInstance is asked for these classes. Repeated or simultaneous calls
  // register them once. The lambdas capture nothing, which lets them convert to the plain function
  // pointer ClassCreator.
  static std::once_flag once;
  std::call_once(once, [] {
    using namespace detail;
    RegisterClassCreator(CLSID_SystemDeviceEnum, [](REFIID iid, void** object) {
      return create<SystemDeviceEnum>("CoCreateInstance:SystemDeviceEnum", iid, object);
    });
    RegisterClassCreator(CLSID_CaptureGraphBuilder2, [](REFIID iid, void** object) {
      return create<CaptureGraphBuilder>("CoCreateInstance:CaptureGraphBuilder2", iid, object);
    });
    RegisterClassCreator(CLSID_FilterGraph, [](REFIID iid, void** object) {
      return create<FilterGraph>("CoCreateInstance:FilterGraph", iid, object);
    });
    RegisterClassCreator(CLSID_SampleGrabber, [](REFIID iid, void** object) {
      return create<SampleGrabber>("CoCreateInstance:SampleGrabber", iid, object);
    });
  });
}

namespace testing {
// Sets the structure size that capture pins report; 0 brings back the true one.
void set_capability_size(int size) {
  std::lock_guard<std::mutex> lock(detail::g_settings_mutex);
  detail::g_capability_size = size;
}
}  // namespace testing

}  // namespace platform::dshow
