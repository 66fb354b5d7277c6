#pragma once
// The payloads that reach the stage in a drag, one custom format each, and the file kinds that
// the stage takes from the file manager.
//
//   format                         class                          bytes  carries
//   "IconSourceDataObject"         ImageSourceDataObject          8      token of an ImageSourceData
//   "SoundSourceDataObject"        SoundSourceDataObject          8      token of a SoundSourceData
//   "MidiSourceDataObject"         MidiSourceDataObject           16     a MidiMessage, by value
//   "MidiSourceDataCCBlockObject"  MidiSourceDataCCBlockObject    4      channel, controller, two values
//   "BlockElementDataObject"       BlockElementDataObject         8      token of a BlockElementDragData
//   "VisualEffectDataObject"       VisualEffectDataObject         8      token of a VisualEffectSourceItem
//   "VisualEffectParamsPanelDataObject"
//                                  VisualEffectParamsPanelDataObject
//                                                                 8      token of the dragged effect panel
//
// An 8-byte payload is a token of the drag-token table, registered by the drag source before its
// drag loop and released after it: a receiver finds the object only while that drag runs, and a
// payload made by another program finds nothing. A payload of any size other than its format's
// is not read. GUI thread only.
#include "app/component/SharedPtrDataObject.h"
#include "app/component/StageHitTests.h"
#include "app/creator/SourceData.h"
#include "core/function/ItemValues.h"

#include <wx/dataobj.h>
#include <wx/window.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace yoreva::app {

class ImageSourceDataObject : public SharedPtrDataObject<ImageSourceData> {
 public:
  static constexpr const char* kFormat = "IconSourceDataObject";
  ImageSourceDataObject() : SharedPtrDataObject(kFormat) {}
  std::shared_ptr<ImageSourceData> GetSource() const { return GetSharedPtr(); }
};

class SoundSourceDataObject : public SharedPtrDataObject<SoundSourceData> {
 public:
  static constexpr const char* kFormat = "SoundSourceDataObject";
  SoundSourceDataObject() : SharedPtrDataObject(kFormat) {}
  std::shared_ptr<SoundSourceData> GetSource() const { return GetSharedPtr(); }
};

class BlockElementDataObject : public SharedPtrDataObject<BlockElementDragData> {
 public:
  static constexpr const char* kFormat = "BlockElementDataObject";
  BlockElementDataObject() : SharedPtrDataObject(kFormat) {}
  std::shared_ptr<BlockElementDragData> GetDragData() const { return GetSharedPtr(); }
};

class VisualEffectDataObject : public SharedPtrDataObject<VisualEffectSourceItem> {
 public:
  static constexpr const char* kFormat = "VisualEffectDataObject";
  VisualEffectDataObject() : SharedPtrDataObject(kFormat) {}
  std::shared_ptr<VisualEffectSourceItem> GetEffect() const { return GetSharedPtr(); }
};

// The effect panel that is dragged to another place in the effect chain. The panel is a window
// that the toolkit owns: the payload's token refers to it without owning it.
class VisualEffectParamsPanelDataObject : public SharedPtrDataObject<wxWindow> {
 public:
  static constexpr const char* kFormat = "VisualEffectParamsPanelDataObject";
  VisualEffectParamsPanelDataObject() : SharedPtrDataObject(kFormat) {}
  // Registers the panel (not owned) for the drag.
  void SetPanel(wxWindow* panel) { SetSharedPtr(std::shared_ptr<wxWindow>(std::shared_ptr<wxWindow>(), panel)); }
  // The dragged panel; null without a payload of exactly 8 bytes or for a token of no running drag.
  wxWindow* GetPanel() const { return GetSharedPtr().get(); }
};

static_assert(sizeof(core::MidiMessage) == 16, "the MIDI payload is the message's 16 bytes");

// The 16 bytes: kind (32 bits: 1 note on, 2 control change), channel (one byte, 0 to 15, then
// three bytes of padding), note or controller number, velocity or value (one byte each, 0 to
// 127, then two bytes of padding), duration in ticks (32 bits).
class MidiSourceDataObject : public wxCustomDataObject {
 public:
  static constexpr const char* kFormat = "MidiSourceDataObject";
  MidiSourceDataObject() : wxCustomDataObject(wxDataFormat(kFormat)) {}
  void SetMessage(const core::MidiMessage& message);
  // The message of a payload of exactly 16 bytes whose kind, channel and data bytes lie in their
  // ranges (another program may offer any bytes); the padding is not read.
  std::optional<core::MidiMessage> GetMessage() const;
};

// The MIDI palette's control-change block: channel (0 to 15), controller number and the two ends
// of the value range (0 to 127 each).
using ControlChangeBlock = std::array<std::uint8_t, 4>;

// Whether each byte of the block lies in its range.
bool InRange(const ControlChangeBlock& block);

class MidiSourceDataCCBlockObject : public wxCustomDataObject {
 public:
  static constexpr const char* kFormat = "MidiSourceDataCCBlockObject";
  MidiSourceDataCCBlockObject() : wxCustomDataObject(wxDataFormat(kFormat)) {}
  void SetBlock(const ControlChangeBlock& block);
  // The block of a payload of exactly 4 bytes that lies in its ranges.
  std::optional<ControlChangeBlock> GetBlock() const;
};

// By the end of the whole path, letter case ignored (both sides upper-cased in the current
// locale): ".png" or ".apng"; ".wav" or ".ogg"; ".yicn"; ".yblc"; ".yvfx".
bool IsImageFile(const std::wstring& path);
bool IsSoundFile(const std::wstring& path);
bool IsIconFile(const std::wstring& path);
bool IsBlockFile(const std::wstring& path);
bool IsVisualEffectFile(const std::wstring& path);

}  // namespace yoreva::app
