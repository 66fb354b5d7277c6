#pragma once
// The legacy depth-camera SDK as the program calls it: the session and its implementation
// registry, capture modules and devices with their stream profiles and properties, images, the
// depth-to-colour projection, the sense manager with its capture manager and event handler, the
// hand module with its configuration and output, and the power state. The SDK's type names and
// numbers are kept. Nothing of the SDK exists on Linux: behind these classes stands a simulated
// depth camera with scripted colour, depth and hand data (see platform/rssdk/RssdkTesting.h).
#include <cstdint>

typedef std::int16_t pxcI16;
typedef std::int32_t pxcI32;
typedef std::uint32_t pxcU32;
typedef std::int64_t pxcI64;
typedef std::uint16_t pxcU16;
typedef std::uint8_t pxcBYTE;
typedef std::int32_t pxcBool;
typedef float pxcF32;
typedef double pxcF64;
typedef wchar_t pxcCHAR;
typedef std::int32_t pxcUID;

// A four-character identifier, first character in the lowest byte.
constexpr pxcUID PXC_UID(char c1, char c2, char c3, char c4) {
  return static_cast<pxcUID>((static_cast<std::uint32_t>(static_cast<unsigned char>(c4)) << 24) |
                             (static_cast<std::uint32_t>(static_cast<unsigned char>(c3)) << 16) |
                             (static_cast<std::uint32_t>(static_cast<unsigned char>(c2)) << 8) |
                             static_cast<std::uint32_t>(static_cast<unsigned char>(c1)));
}

enum pxcStatus {
  PXC_STATUS_NO_ERROR = 0,
  PXC_STATUS_FEATURE_UNSUPPORTED = -1,
  PXC_STATUS_PARAM_UNSUPPORTED = -2,
  PXC_STATUS_ITEM_UNAVAILABLE = -3,
  PXC_STATUS_HANDLE_INVALID = -101,
  PXC_STATUS_ALLOC_FAILED = -102,
  PXC_STATUS_DEVICE_FAILED = -201,
  PXC_STATUS_DEVICE_LOST = -202,
  PXC_STATUS_DEVICE_BUSY = -203,
  PXC_STATUS_EXEC_ABORTED = -301,
  PXC_STATUS_EXEC_INPROGRESS = -302,
  PXC_STATUS_EXEC_TIMEOUT = -303,
  PXC_STATUS_FILE_WRITE_FAILED = -401,
  PXC_STATUS_FILE_READ_FAILED = -402,
  PXC_STATUS_FILE_CLOSE_FAILED = -403,
  PXC_STATUS_DATA_UNAVAILABLE = -501,
  PXC_STATUS_DATA_NOT_INITIALIZED = -502,
  PXC_STATUS_INIT_FAILED = -503,
  PXC_STATUS_TIME_GAP = 101,
  PXC_STATUS_PARAM_INPLACE = 102,
  PXC_STATUS_DATA_NOT_CHANGED = 103,
  PXC_STATUS_PROCESS_FAILED = 104,
  PXC_STATUS_VALUE_OUT_OF_RANGE = 105,
  PXC_STATUS_DATA_PENDING = 106,
};

struct PXCPointF32 {
  pxcF32 x, y;
};
struct PXCPoint3DF32 {
  pxcF32 x, y, z;
};
struct PXCPoint4DF32 {
  pxcF32 x, y, z, w;
};
struct PXCSizeI32 {
  pxcI32 width, height;
};
struct PXCRangeF32 {
  pxcF32 min, max;
};

// Every SDK object. Objects are released, never deleted.
class PXCBase {
 public:
  virtual void* QueryInstance(pxcUID cuid) = 0;
  virtual void Release() = 0;
  template <class T>
  T* QueryInstance() {
    return static_cast<T*>(QueryInstance(T::CUID));
  }

 protected:
  virtual ~PXCBase() = default;
};

class PXCImage : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('I', 'M', 'G', '3');
  enum PixelFormat : pxcI32 {
    PIXEL_FORMAT_ANY = 0,
    PIXEL_FORMAT_YUY2 = 0x00010000,
    PIXEL_FORMAT_NV12 = 0x00010001,
    PIXEL_FORMAT_RGB32 = 0x00010002,
    PIXEL_FORMAT_RGB24 = 0x00010003,  // bytes blue, green, red
    PIXEL_FORMAT_Y8 = 0x00010004,
    PIXEL_FORMAT_DEPTH = 0x00020000,  // 16-bit millimetres
    PIXEL_FORMAT_DEPTH_RAW = 0x00020001,
    PIXEL_FORMAT_DEPTH_F32 = 0x00020002,
    PIXEL_FORMAT_Y16 = 0x00040000,
    PIXEL_FORMAT_Y8_IR_RELATIVE = 0x00080000,
  };
  struct ImageInfo {
    pxcI32 width;
    pxcI32 height;
    PixelFormat format;
    pxcI32 reserved;
  };
  enum Access : pxcI32 { ACCESS_READ = 1, ACCESS_WRITE = 2, ACCESS_READ_WRITE = 3 };
  struct ImageData {
    PixelFormat format;
    pxcI32 reserved[3];
    pxcI64 reserved2;
    pxcI32 pitches[4];
    pxcBYTE* planes[4];
  };

  virtual ImageInfo QueryInfo() = 0;
  // Maps the pixels in the asked format (converting colour to it where needed).
  virtual pxcStatus AcquireAccess(Access access, PixelFormat format, ImageData* data) = 0;
  virtual pxcStatus ReleaseAccess(ImageData* data) = 0;
};

class PXCProjection : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('P', 'R', 'J', 'T');
  // The colour coordinates (0 to 1 inside the colour picture, -1 where there is no depth) of
  // every pixel of the depth image, row after row.
  virtual pxcStatus QueryUVMap(PXCImage* depth, PXCPointF32* uvmap) = 0;
  // Points of the depth image (x, y in pixels, z in millimetres) in colour pixels; (-1, -1)
  // where a point does not map.
  virtual pxcStatus MapDepthToColor(pxcI32 npoints, PXCPoint3DF32* pos_uvz, PXCPointF32* pos_ij) = 0;
};

class PXCCapture : public PXCBase {
 public:
  static constexpr pxcUID CUID = static_cast<pxcUID>(0x83F72A50);

  enum StreamType : pxcI32 {
    STREAM_TYPE_ANY = 0,
    STREAM_TYPE_COLOR = 0x0001,
    STREAM_TYPE_DEPTH = 0x0002,
    STREAM_TYPE_IR = 0x0004,
    STREAM_TYPE_LEFT = 0x0008,
    STREAM_TYPE_RIGHT = 0x0010,
  };
  static constexpr int STREAM_LIMIT = 8;
  // The index of a stream type in the per-stream arrays.
  static int StreamTypeToIndex(StreamType type) {
    int i = 0;
    for (pxcI32 t = type; t > 1; t >>= 1) ++i;
    return i;
  }

  enum DeviceModel : pxcI32 {
    DEVICE_MODEL_GENERIC = 0,
    DEVICE_MODEL_FRONT = 0x0020000E,
    DEVICE_MODEL_STEREO = 0x0020000F,
    DEVICE_MODEL_SHORT_RANGE = 0x00200010,
    DEVICE_MODEL_STEREO_ENHANCED = 0x0020001F,
  };
  enum DeviceOrientation : pxcI32 {
    DEVICE_ORIENTATION_ANY = 0,
    DEVICE_ORIENTATION_USER_FACING = 0x01,
    DEVICE_ORIENTATION_WORLD_FACING = 0x02,
  };

  struct DeviceInfo {
    pxcCHAR name[224];
    pxcCHAR serial[32];
    pxcCHAR did[256];
    pxcI32 firmware[4];
    PXCPointF32 location;
    DeviceModel model;
    DeviceOrientation orientation;
    StreamType streams;
    pxcI32 didx;
    pxcI32 duid;
    pxcI32 reserved[13];
  };

  class Device : public PXCBase {
   public:
    static constexpr pxcUID CUID = PXC_UID('C', 'A', 'P', 'D');
    enum StreamOption : pxcI32 {
      STREAM_OPTION_ANY = 0,
      STREAM_OPTION_DEPTH_PRECALCULATE_UVMAP = 0x00000001,
      STREAM_OPTION_STRONG_STREAM_SYNC = 0x00000002,
      STREAM_OPTION_UNRECTIFIED = 0x00010000,
      STREAM_OPTION_DEPTH_CONFIDENCE = 0x00020000,
    };
    struct StreamProfile {
      PXCImage::ImageInfo imageInfo;
      PXCRangeF32 frameRate;
      StreamOption options;
      pxcI32 reserved[5];
    };
    struct StreamProfileSet {
      StreamProfile color;
      StreamProfile depth;
      StreamProfile ir;
      StreamProfile left;
      StreamProfile right;
      StreamProfile reserved[STREAM_LIMIT - 5];
      StreamProfile& operator[](StreamType type) { return (&color)[StreamTypeToIndex(type)]; }
    };
    enum Property : pxcI32 {
      PROPERTY_COLOR_EXPOSURE = 1,
      PROPERTY_COLOR_BRIGHTNESS = 2,
      PROPERTY_COLOR_CONTRAST = 3,
      PROPERTY_COLOR_SATURATION = 4,
      PROPERTY_COLOR_HUE = 5,
      PROPERTY_COLOR_GAMMA = 6,
      PROPERTY_COLOR_WHITE_BALANCE = 7,
      PROPERTY_COLOR_SHARPNESS = 8,
      PROPERTY_COLOR_BACK_LIGHT_COMPENSATION = 9,
      PROPERTY_COLOR_GAIN = 10,
      PROPERTY_COLOR_POWER_LINE_FREQUENCY = 11,  // 0 disabled, 1 50 Hz, 2 60 Hz
      PROPERTY_DEPTH_LOW_CONFIDENCE_VALUE = 201,  // the depth value of pixels without depth
      PROPERTY_DEPTH_CONFIDENCE_THRESHOLD = 202,
      PROPERTY_DEVICE_MIRROR = 304,  // 1: the camera mirrors its pictures left to right
      PROPERTY_IVCAM_LASER_POWER = 0x10000,
      PROPERTY_IVCAM_ACCURACY = 0x10001,  // 1 finest, 2 median, 3 coarse
      PROPERTY_IVCAM_FILTER_OPTION = 0x10003,
      PROPERTY_IVCAM_MOTION_RANGE_TRADE_OFF = 0x10004,
      PROPERTY_COLOR_EXPOSURE_PRIORITY = 0x30000,
    };
    // What the device reports of a property: its range, step, default and whether it can be
    // automatic.
    struct PropertyInfo {
      PXCRangeF32 range;
      pxcF32 step;
      pxcF32 defaultValue;
      pxcBool automatic;
      pxcI32 reserved[11];
    };

    virtual pxcStatus QueryDeviceInfo(DeviceInfo* dinfo) = 0;
    virtual pxcStatus QueryStreamProfileSet(StreamType scope, pxcI32 index, StreamProfileSet* profiles) = 0;
    virtual pxcStatus QueryProperty(Property label, pxcF32* value) = 0;
    virtual pxcStatus SetProperty(Property label, pxcF32 value) = 0;
    virtual pxcStatus QueryPropertyInfo(Property label, PropertyInfo* info) = 0;
    // Whether the property is in automatic mode now.
    virtual pxcStatus QueryPropertyAuto(Property label, pxcBool* automatic) = 0;
    virtual pxcStatus SetPropertyAuto(Property label, pxcBool automatic) = 0;
    virtual PXCProjection* CreateProjection() = 0;
  };

  // The images of one moment, by stream; absent streams are null.
  struct Sample {
    PXCImage* color;
    PXCImage* depth;
    PXCImage* ir;
    PXCImage* left;
    PXCImage* right;
    PXCImage* reserved[STREAM_LIMIT - 5];
    PXCImage*& operator[](StreamType type) { return (&color)[StreamTypeToIndex(type)]; }
  };

  virtual pxcI32 QueryDeviceNum() = 0;
  virtual pxcStatus QueryDeviceInfo(pxcI32 didx, DeviceInfo* dinfo) = 0;
  virtual Device* CreateDevice(pxcI32 didx) = 0;
};

class PXCSenseManager;

class PXCSession : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('S', 'E', 'S', '2');
  struct ImplVersion {
    pxcI16 major;
    pxcI16 minor;
  };
  enum ImplGroup : pxcI32 {
    IMPL_GROUP_ANY = 0,
    IMPL_GROUP_OBJECT_RECOGNITION = 0x00000001,
    IMPL_GROUP_SPEECH_RECOGNITION = 0x00000002,
    IMPL_GROUP_SENSOR = 0x00000004,
  };
  enum ImplSubgroup : pxcI32 {
    IMPL_SUBGROUP_ANY = 0,
    IMPL_SUBGROUP_AUDIO_CAPTURE = 0x00000001,
    IMPL_SUBGROUP_VIDEO_CAPTURE = 0x00000002,
  };
  struct ImplDesc {
    ImplGroup group;
    ImplSubgroup subgroup;
    pxcUID algorithm;
    pxcUID iuid;
    ImplVersion version;
    pxcI32 acceleration;
    pxcI32 merit;
    pxcUID vendor;
    pxcUID cuids[4];
    pxcCHAR friendlyName[256];
    pxcI32 reserved[12];
  };

  virtual ImplVersion QueryVersion() = 0;
  // The idx-th implementation that matches the template (zero fields match anything).
  virtual pxcStatus QueryImpl(ImplDesc* templat, pxcI32 idx, ImplDesc* desc) = 0;
  // A new instance of the implementation `desc->iuid`, asked for the interface `cuid` (0: its own).
  virtual pxcStatus CreateImpl(ImplDesc* desc, pxcUID cuid, void** instance) = 0;

  template <class T>
  pxcStatus CreateImpl(ImplDesc* desc, T** instance) {
    return CreateImpl(desc, T::CUID, reinterpret_cast<void**>(instance));
  }
  template <class T>
  pxcStatus CreateImpl(pxcUID iuid, T** instance) {
    ImplDesc desc{};
    desc.iuid = iuid;
    return CreateImpl(&desc, T::CUID, reinterpret_cast<void**>(instance));
  }
  // The sense manager implementation ("PPUT"), or null.
  PXCSenseManager* CreateSenseManager();
};

// Creates a session of the installed SDK runtime; null when there is none.
PXCSession* PXCSession_Create();

class PXCPowerState : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('P', 'W', 'M', 'G');
  static constexpr pxcUID IUID = PXC_UID('P', 'M', 'G', 'G');
  enum State : pxcI32 { STATE_PERFORMANCE = 0, STATE_BATTERY = 1 };
  virtual pxcStatus SetState(State state) = 0;
  virtual State QueryState() = 0;
};

class PXCHandData : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('H', 'A', 'O', 'D');
  static constexpr int NUMBER_OF_JOINTS = 22;
  static constexpr int MAX_NAME_SIZE = 64;

  enum JointType : pxcI32 {
    JOINT_WRIST = 0,
    JOINT_CENTER,  // the palm's centre
    JOINT_THUMB_BASE,
    JOINT_THUMB_JT1,
    JOINT_THUMB_JT2,
    JOINT_THUMB_TIP,
    JOINT_INDEX_BASE,
    JOINT_INDEX_JT1,
    JOINT_INDEX_JT2,
    JOINT_INDEX_TIP,
    JOINT_MIDDLE_BASE,
    JOINT_MIDDLE_JT1,
    JOINT_MIDDLE_JT2,
    JOINT_MIDDLE_TIP,
    JOINT_RING_BASE,
    JOINT_RING_JT1,
    JOINT_RING_JT2,
    JOINT_RING_TIP,
    JOINT_PINKY_BASE,
    JOINT_PINKY_JT1,
    JOINT_PINKY_JT2,
    JOINT_PINKY_TIP,
  };
  enum AccessOrderType : pxcI32 {
    ACCESS_ORDER_BY_ID = 0,
    ACCESS_ORDER_BY_TIME,  // oldest hand first
    ACCESS_ORDER_NEAR_TO_FAR,
    ACCESS_ORDER_LEFT_HANDS,
    ACCESS_ORDER_RIGHT_HANDS,
    ACCESS_ORDER_FIXED,
  };
  enum GestureStateType : pxcI32 { GESTURE_STATE_START = 0, GESTURE_STATE_IN_PROGRESS, GESTURE_STATE_END };
  enum BodySideType : pxcI32 { BODY_SIDE_UNKNOWN = 0, BODY_SIDE_LEFT, BODY_SIDE_RIGHT };

  struct JointData {
    pxcI32 confidence;
    PXCPoint3DF32 positionWorld;  // metres
    PXCPoint3DF32 positionImage;  // depth-image pixels, z in millimetres
    PXCPoint4DF32 localRotation;
    PXCPoint4DF32 globalOrientation;
    PXCPoint3DF32 speed;
  };
  struct GestureData {
    pxcI64 timeStamp;
    pxcUID handId;
    GestureStateType state;
    pxcI32 frameNumber;
    pxcCHAR name[MAX_NAME_SIZE];
  };

  class IHand {
   public:
    virtual pxcUID QueryUniqueId() const = 0;
    virtual pxcI64 QueryTimeStamp() const = 0;
    virtual BodySideType QueryBodySide() const = 0;
    // 0 (closed fist) to 100 (open hand).
    virtual pxcI32 QueryOpenness() const = 0;
    virtual PXCPointF32 QueryMassCenterImage() const = 0;
    virtual PXCPoint3DF32 QueryMassCenterWorld() const = 0;
    virtual pxcStatus QueryTrackedJoint(JointType label, JointData& data) const = 0;

   protected:
    virtual ~IHand() = default;
  };

  // Takes the newest results of the hand module.
  virtual pxcStatus Update() = 0;
  virtual pxcI32 QueryNumberOfHands() const = 0;
  virtual pxcStatus QueryHandData(AccessOrderType accessOrder, pxcI32 index, IHand*& handData) const = 0;
  virtual pxcBool IsGestureFired(const pxcCHAR* gestureName, GestureData& gestureData) const = 0;
  virtual pxcBool IsGestureFiredByHand(const pxcCHAR* gestureName, pxcUID handID, GestureData& gestureData) const = 0;
};

class PXCHandConfiguration : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('H', 'A', 'C', 'G');
  virtual pxcStatus SetSmoothingValue(pxcF32 smoothingValue) = 0;
  virtual pxcStatus EnableStabilizer(pxcBool enableFlag) = 0;
  virtual pxcStatus EnableGesture(const pxcCHAR* gestureName, pxcBool continuousGesture = false) = 0;
  virtual pxcStatus DisableAllGestures() = 0;
  virtual pxcStatus ApplyChanges() = 0;
};

class PXCHandModule : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('H', 'A', 'N', 'N');
  virtual PXCHandConfiguration* CreateActiveConfiguration() = 0;
  virtual PXCHandData* CreateOutput() = 0;
};

class PXCCaptureManager : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('C', 'M', 'G', 'R');
  // Only the device described (by its id text) is opened.
  virtual void FilterByDeviceInfo(PXCCapture::DeviceInfo* dinfo) = 0;
  // The open device, or null before the sense manager opened one.
  virtual PXCCapture::Device* QueryDevice() = 0;
  virtual PXCSizeI32 QueryImageSize(PXCCapture::StreamType type) = 0;
};

class PXCSenseManager : public PXCBase {
 public:
  static constexpr pxcUID CUID = PXC_UID('S', 'M', 'G', 'R');
  static constexpr pxcUID IUID = PXC_UID('P', 'P', 'U', 'T');

  // Events of the pipeline, called on the SDK's threads.
  class Handler {
   public:
    virtual pxcStatus OnConnect(PXCCapture::Device* device, pxcBool connected) { return PXC_STATUS_DEVICE_FAILED; }
    virtual pxcStatus OnModuleSetProfile(pxcUID mid, PXCBase* module) { return PXC_STATUS_NO_ERROR; }
    virtual pxcStatus OnModuleProcessedFrame(pxcUID mid, PXCBase* module, PXCCapture::Sample* sample) {
      return PXC_STATUS_NO_ERROR;
    }
    virtual pxcStatus OnNewSample(pxcUID mid, PXCCapture::Sample* sample) { return PXC_STATUS_NO_ERROR; }
    virtual void OnStatus(pxcUID mid, pxcStatus sts) {}

   protected:
    virtual ~Handler() = default;
  };

  struct StreamDesc {
    PXCSizeI32 sizeMin;
    PXCSizeI32 sizeMax;
    PXCRangeF32 frameRate;
    PXCCapture::Device::StreamOption options;
    pxcI32 reserved[5];
  };
  struct DataDesc {
    StreamDesc streams[PXCCapture::STREAM_LIMIT];
    pxcI32 reserved[8];
    StreamDesc& operator[](PXCCapture::StreamType type) { return streams[PXCCapture::StreamTypeToIndex(type)]; }
  };

  virtual PXCCaptureManager* QueryCaptureManager() = 0;
  virtual pxcStatus EnableStreams(DataDesc* ddesc) = 0;
  virtual pxcStatus EnableModule(pxcUID mid, PXCSession::ImplDesc* mdesc) = 0;
  virtual PXCBase* QueryModule(pxcUID mid) = 0;
  virtual pxcStatus Init(Handler* handler) = 0;
  // Streams on the SDK's threads (not blocking) or on the caller's (blocking, until closed).
  virtual pxcStatus StreamFrames(pxcBool blocking) = 0;
  // Stops streaming; no event follows once it returns.
  virtual void Close() = 0;

  // One stream at exactly this size and rate.
  pxcStatus EnableStream(PXCCapture::StreamType type, pxcI32 width, pxcI32 height, pxcF32 fps,
                         PXCCapture::Device::StreamOption options = PXCCapture::Device::STREAM_OPTION_ANY) {
    DataDesc ddesc{};
    StreamDesc& desc = ddesc[type];
    desc.sizeMin = desc.sizeMax = PXCSizeI32{width, height};
    desc.frameRate = PXCRangeF32{fps, fps};
    desc.options = options;
    return EnableStreams(&ddesc);
  }
  pxcStatus EnableHand() {
    PXCSession::ImplDesc mdesc{};
    mdesc.cuids[0] = PXCHandModule::CUID;
    return EnableModule(PXCHandModule::CUID, &mdesc);
  }
  PXCHandModule* QueryHand() { return static_cast<PXCHandModule*>(QueryModule(PXCHandModule::CUID)); }
};

inline PXCSenseManager* PXCSession::CreateSenseManager() {
  ImplDesc desc{};
  desc.iuid = PXCSenseManager::IUID;
  void* instance = nullptr;
  if (CreateImpl(&desc, 0, &instance) < PXC_STATUS_NO_ERROR) return nullptr;
  return static_cast<PXCSenseManager*>(instance);
}
