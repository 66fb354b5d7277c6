#pragma once
// The capture classes and interfaces that the webcam driver calls, standing on V4L2 (through
// libv4l2) and on the layer's own "Virtual Camera". Identifiers, records and slot orders follow
// the published DirectShow interfaces; only the calls the program makes are offered.
//
// Classes (created with platform::com::CoCreateInstance):
//   CLSID_SystemDeviceEnum       ICreateDevEnum: video input devices as monikers
//   CLSID_CaptureGraphBuilder2   ICaptureGraphBuilder2: finds interfaces, connects capture to sink
//   CLSID_FilterGraph            IGraphBuilder, IMediaControl: holds and runs the filters
//   CLSID_SampleGrabber          ISampleGrabber, IBaseFilter: hands every buffer to a callback
// A device moniker binds to its capture filter (IBaseFilter, IAMCameraControl, IAMVideoProcAmp)
// with one output pin of PIN_CATEGORY_CAPTURE (IPin, IKsPropertySet, IAMStreamConfig).
#include "platform/com/Com.h"
#include "platform/com/Unknown.h"

#include <cstdint>

namespace platform::dshow {

using namespace platform::com;  // NOLINT: the layer's callers see one flat platform namespace

using LPCWSTR = const wchar_t*;
using BSTR = wchar_t*;
using VARTYPE = std::uint16_t;

// ---- result codes --------------------------------------------------------------------------

constexpr HRESULT VFW_E_INVALIDMEDIATYPE = static_cast<HRESULT>(0x80040200u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = static_cast<HRESULT>(0x80040207u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT E_PROP_ID_UNSUPPORTED = HRESULT_FROM_WIN32(1168);   // ERROR_NOT_FOUND
constexpr HRESULT E_DEVICE_NOT_FUNCTIONING = HRESULT_FROM_WIN32(31);  // ERROR_GEN_FAILURE
constexpr HRESULT E_DEVICE_BUSY = HRESULT_FROM_WIN32(170);            // ERROR_BUSY
constexpr HRESULT E_DEVICE_NOT_CONNECTED = HRESULT_FROM_WIN32(1167);  // ERROR_DEVICE_NOT_CONNECTED

// Writes the text of a result code into `buffer` (at most size - 1 characters and a terminator)
// and returns its length, or 0 when the code has no text.
DWORD AMGetErrorTextA(HRESULT hr, char* buffer, DWORD size);

// ---- identifiers ---------------------------------------------------------------------------

// The media subtype of a FourCC code: {XXXXXXXX-0000-0010-8000-00AA00389B71}.
constexpr GUID FourCCGuid(std::uint32_t fourcc) {
  return GUID{fourcc, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}
constexpr std::uint32_t FourCC(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

constexpr GUID MEDIATYPE_Video = FourCCGuid(FourCC('v', 'i', 'd', 's'));
constexpr GUID MEDIASUBTYPE_YUY2 = FourCCGuid(FourCC('Y', 'U', 'Y', '2'));
constexpr GUID MEDIASUBTYPE_UYVY = FourCCGuid(FourCC('U', 'Y', 'V', 'Y'));
constexpr GUID MEDIASUBTYPE_MJPG = FourCCGuid(FourCC('M', 'J', 'P', 'G'));
constexpr GUID MEDIASUBTYPE_NV12 = FourCCGuid(FourCC('N', 'V', '1', '2'));
constexpr GUID MEDIASUBTYPE_NV21 = FourCCGuid(FourCC('N', 'V', '2', '1'));
constexpr GUID MEDIASUBTYPE_I420 = FourCCGuid(FourCC('I', '4', '2', '0'));
constexpr GUID MEDIASUBTYPE_YV12 = FourCCGuid(FourCC('Y', 'V', '1', '2'));
constexpr GUID MEDIASUBTYPE_RGB24{0xE436EB7D, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID MEDIASUBTYPE_RGB32{0xE436EB7E, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};

constexpr GUID FORMAT_None{0x0F6417D6, 0xC318, 0x11D0, {0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
constexpr GUID FORMAT_VideoInfo{0x05589F80, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
constexpr GUID FORMAT_VideoInfo2{0xF72A76A0, 0xEB0A, 0x11D0, {0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};

constexpr GUID CLSID_SystemDeviceEnum{0x62BE5D10, 0x60EB, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID CLSID_VideoInputDeviceCategory{0x860BB310, 0x5D01, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
constexpr GUID CLSID_CaptureGraphBuilder2{0xBF87B6E1, 0x8C27, 0x11D0, {0xB3, 0xF0, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
constexpr GUID CLSID_FilterGraph{0xE436EBB3, 0x524F, 0x11CE, {0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID CLSID_SampleGrabber{0xC1F400A0, 0x3F08, 0x11D3, {0x9F, 0x0B, 0x00, 0x60, 0x08, 0x03, 0x9E, 0x37}};

constexpr GUID PIN_CATEGORY_CAPTURE{0xFB6C4281, 0x0353, 0x11D1, {0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA}};
constexpr GUID AMPROPSETID_Pin{0x9B00F101, 0x1567, 0x11D1, {0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5}};
constexpr DWORD AMPROPERTY_PIN_CATEGORY = 0;
// The device-interface class of video cameras, used in device notifications.
constexpr GUID KSCATEGORY_VIDEO_CAMERA{0xE5323777, 0xF976, 0x4F5B, {0x9B, 0x55, 0xB9, 0x46, 0x99, 0xC4, 0x6E, 0x44}};

// ---- records -------------------------------------------------------------------------------

struct RECT {
  LONG left, top, right, bottom;
};
struct SIZE {
  LONG cx, cy;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // positive: rows bottom-up, as RGB formats deliver them
  std::uint16_t biPlanes;
  std::uint16_t biBitCount;
  DWORD biCompression;  // the FourCC code, 0 for RGB
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER");

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88, "VIDEOINFOHEADER");

struct VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  DWORD dwControlFlags;
  DWORD dwReserved2;
  BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER2) == 112, "VIDEOINFOHEADER2");

struct VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
static_assert(sizeof(VIDEO_STREAM_CONFIG_CAPS) == 128, "VIDEO_STREAM_CONFIG_CAPS");

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  ULONG lSampleSize;
  GUID formattype;
  IUnknown* pUnk;
  ULONG cbFormat;
  BYTE* pbFormat;  // task memory
};

// Frees the format block and the attached object of a media type, leaving the record itself.
void FreeMediaType(AM_MEDIA_TYPE& type);
// FreeMediaType, then frees the record (task memory) itself.
void DeleteMediaType(AM_MEDIA_TYPE* type);
// A deep copy of `source` into `target` (format block in new task memory).
HRESULT CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);

// A property-bag value: only strings are used.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_BSTR = 8;
struct VARIANT {
  VARTYPE vt;
  BSTR bstrVal;
};
void VariantInit(VARIANT* v);
HRESULT VariantClear(VARIANT* v);
BSTR SysAllocString(const wchar_t* text);
void SysFreeString(BSTR text);

// ---- device enumeration ---------------------------------------------------------------------

struct IErrorLog;
struct IBindCtx;

struct IPropertyBag : IUnknown {
 protected:
  ~IPropertyBag() = default;

 public:
  static constexpr IID iid{0x55272A00, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};
  virtual HRESULT Read(LPCWSTR name, VARIANT* value, IErrorLog* log) = 0;
  virtual HRESULT Write(LPCWSTR name, VARIANT* value) = 0;
};

struct IMoniker : IUnknown {
 protected:
  ~IMoniker() = default;

 public:
  static constexpr IID iid{0x0000000F, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  // IPropertyBag with "DevicePath" and "FriendlyName".
  virtual HRESULT BindToStorage(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
  // IBaseFilter: the device's capture filter, which opens the device.
  virtual HRESULT BindToObject(IBindCtx* context, IMoniker* left, REFIID iid, void** object) = 0;
};

struct IEnumMoniker : IUnknown {
 protected:
  ~IEnumMoniker() = default;

 public:
  static constexpr IID iid{0x00000102, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
  virtual HRESULT Next(ULONG count, IMoniker** monikers, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
};

struct ICreateDevEnum : IUnknown {
 protected:
  ~ICreateDevEnum() = default;

 public:
  static constexpr IID iid{0x29840822, 0x5B84, 0x11D0, {0xBD, 0x3B, 0x00, 0xA0, 0xC9, 0x11, 0xCE, 0x86}};
  // S_FALSE with a null enumerator when the category is unknown or has no device.
  virtual HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker** enumerator, DWORD flags) = 0;
};

// ---- filters and pins -----------------------------------------------------------------------

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

struct IPin : IUnknown {
 protected:
  ~IPin() = default;

 public:
  static constexpr IID iid{0x56A86891, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT ConnectedTo(IPin** pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION* direction) = 0;
};

struct IEnumPins : IUnknown {
 protected:
  ~IEnumPins() = default;

 public:
  static constexpr IID iid{0x56A86892, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
};

struct IBaseFilter : IUnknown {
 protected:
  ~IBaseFilter() = default;

 public:
  static constexpr IID iid{0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT EnumPins(IEnumPins** pins) = 0;
};

struct IKsPropertySet : IUnknown {
 protected:
  ~IKsPropertySet() = default;

 public:
  static constexpr IID iid{0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
  virtual HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data, DWORD data_size) = 0;
  virtual HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD instance_size, void* data, DWORD data_size,
                      DWORD* returned) = 0;
  virtual HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) = 0;
};

struct IAMStreamConfig : IUnknown {
 protected:
  ~IAMStreamConfig() = default;

 public:
  static constexpr IID iid{0xC6E13340, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
  virtual HRESULT SetFormat(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetFormat(AM_MEDIA_TYPE** type) = 0;
  virtual HRESULT GetNumberOfCapabilities(int* count, int* size) = 0;
  // A new media type (DeleteMediaType frees it) and the capability record of format `index`.
  virtual HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** type, BYTE* caps) = 0;
};

// Camera controls, through V4L2's camera-class controls.
enum CameraControlProperty {
  CameraControl_Pan = 0,
  CameraControl_Tilt,
  CameraControl_Roll,
  CameraControl_Zoom,
  CameraControl_Exposure,
  CameraControl_Iris,
  CameraControl_Focus,
};
enum CameraControlFlags { CameraControl_Flags_Auto = 0x1, CameraControl_Flags_Manual = 0x2 };

struct IAMCameraControl : IUnknown {
 protected:
  ~IAMCameraControl() = default;

 public:
  static constexpr IID iid{0xC6E13370, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
  virtual HRESULT GetRange(long property, long* min, long* max, long* step, long* default_value, long* caps) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

// Picture controls, through V4L2's user-class controls.
enum VideoProcAmpProperty {
  VideoProcAmp_Brightness = 0,
  VideoProcAmp_Contrast,
  VideoProcAmp_Hue,
  VideoProcAmp_Saturation,
  VideoProcAmp_Sharpness,
  VideoProcAmp_Gamma,
  VideoProcAmp_ColorEnable,
  VideoProcAmp_WhiteBalance,
  VideoProcAmp_BacklightCompensation,
  VideoProcAmp_Gain,
};
enum VideoProcAmpFlags { VideoProcAmp_Flags_Auto = 0x1, VideoProcAmp_Flags_Manual = 0x2 };

struct IAMVideoProcAmp : IUnknown {
 protected:
  ~IAMVideoProcAmp() = default;

 public:
  static constexpr IID iid{0xC6E13360, 0x30AC, 0x11D0, {0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56}};
  virtual HRESULT GetRange(long property, long* min, long* max, long* step, long* default_value, long* caps) = 0;
  virtual HRESULT Set(long property, long value, long flags) = 0;
  virtual HRESULT Get(long property, long* value, long* flags) = 0;
};

// ---- property pages --------------------------------------------------------------------------

// A counted array of GUIDs, allocated with CoTaskMemAlloc; the receiver frees pElems.
struct CAUUID {
  ULONG cElems;
  GUID* pElems;
};

// The layer's own property pages of a capture filter: one slider per camera control, one per
// picture control, each as the device reports it.
constexpr CLSID CLSID_CameraControlPropertyPage{0x6A0D1C41, 0x52B7, 0x4F1E, {0x9B, 0x3A, 0x41, 0x7C, 0x55, 0x0E, 0x2D, 0x61}};
constexpr CLSID CLSID_VideoProcAmpPropertyPage{0x6A0D1C42, 0x52B7, 0x4F1E, {0x9B, 0x3A, 0x41, 0x7C, 0x55, 0x0E, 0x2D, 0x61}};

struct ISpecifyPropertyPages : IUnknown {
 protected:
  ~ISpecifyPropertyPages() = default;

 public:
  static constexpr IID iid{0xB196B28B, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
  // The pages of the object: the camera-control page when it offers IAMCameraControl, then the
  // picture page when it offers IAMVideoProcAmp.
  virtual HRESULT GetPages(CAUUID* pages) = 0;
};

// ---- graphs ---------------------------------------------------------------------------------

struct IGraphBuilder : IUnknown {
 protected:
  ~IGraphBuilder() = default;

 public:
  static constexpr IID iid{0x56A868A9, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) = 0;
  virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
};

using OAFilterState = long;
constexpr OAFilterState State_Stopped = 0;
constexpr OAFilterState State_Running = 2;

struct IMediaControl : IUnknown {
 protected:
  ~IMediaControl() = default;

 public:
  static constexpr IID iid{0x56A868B1, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT Run() = 0;
  // Stops the graph; when it returns, no filter delivers a buffer any more.
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetState(long timeout_ms, OAFilterState* state) = 0;
};

struct ICaptureGraphBuilder2 : IUnknown {
 protected:
  ~ICaptureGraphBuilder2() = default;

 public:
  static constexpr IID iid{0x93E5A4E0, 0x2D50, 0x11D2, {0xAB, 0xFA, 0x00, 0xA0, 0xC9, 0xC6, 0xE3, 0x8D}};
  virtual HRESULT SetFiltergraph(IGraphBuilder* graph) = 0;
  virtual HRESULT GetFiltergraph(IGraphBuilder** graph) = 0;
  // The interface `iid` of the filter's first pin of `category` (and of media type `type`).
  virtual HRESULT FindInterface(const GUID* category, const GUID* type, IBaseFilter* filter, REFIID iid,
                                void** object) = 0;
  // Connects the source's pin of `category` to `sink`, through `intermediate` when given, and
  // inserts a converter when the sink asks for another subtype than the source delivers.
  virtual HRESULT RenderStream(const GUID* category, const GUID* type, IUnknown* source, IBaseFilter* intermediate,
                               IBaseFilter* sink) = 0;
};

struct IMediaSample : IUnknown {
 protected:
  ~IMediaSample() = default;

 public:
  static constexpr IID iid{0x56A8689A, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
  virtual HRESULT GetPointer(BYTE** buffer) = 0;
  virtual long GetActualDataLength() = 0;
};

struct ISampleGrabberCB : IUnknown {
 protected:
  ~ISampleGrabberCB() = default;

 public:
  static constexpr IID iid{0x0579154A, 0x2B53, 0x4994, {0xB0, 0xD0, 0xE7, 0x73, 0x14, 0x8E, 0xFF, 0x85}};
  virtual HRESULT SampleCB(double sample_time, IMediaSample* sample) = 0;
  virtual HRESULT BufferCB(double sample_time, BYTE* buffer, long length) = 0;
};

struct ISampleGrabber : IUnknown {
 protected:
  ~ISampleGrabber() = default;

 public:
  static constexpr IID iid{0x6B652FFF, 0x11FE, 0x4FCE, {0x92, 0xAD, 0x02, 0x66, 0xB5, 0xD7, 0xC7, 0x8F}};
  virtual HRESULT SetOneShot(BOOL one_shot) = 0;
  // The subtype it accepts (GUID_NULL: any); the rest of the type is not looked at.
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetBufferSamples(BOOL buffer) = 0;
  virtual HRESULT GetCurrentBuffer(long* size, long* buffer) = 0;
  virtual HRESULT GetCurrentSample(IMediaSample** sample) = 0;
  // Called on the streaming thread for every buffer: `which` 0 calls SampleCB, 1 BufferCB. The
  // grabber keeps a plain pointer: the callback must outlive the running graph.
  virtual HRESULT SetCallback(ISampleGrabberCB* callback, long which) = 0;
};

// Registers the layer's classes with CoCreateInstance. Idempotent; every entry point of the
// layer calls it, and callers may too.
void RegisterClasses();

}  // namespace platform::dshow

namespace platform::dshow::detail {
// Registers the classes before the first dynamic initialiser of any program that includes this.
inline const bool classes_registered = (RegisterClasses(), true);
}  // namespace platform::dshow::detail
