/*
 * Converts MIDI drag payloads to and from raw bytes and sorts dropped files by their path ending.
 * Senders copy their values into the payload unchecked, while readers test the exact size first
 * and the ranges after, so a caller gets either a usable value or an empty optional.
 */
#include "app/component/StageDataObjects.h"

#include <wx/string.h>

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace yoreva::app {
namespace {

template <class Value>
std::optional<Value> ReadValue(const wxCustomDataObject& data) {
  // The size must match before the copy, which would otherwise read past a short payload. Copying
  // with memcpy also avoids any need for the buffer to be aligned for Value.
  if (data.GetSize() != sizeof(Value) || data.GetData() == nullptr) return std::nullopt;
  Value value;
  std::memcpy(&value, data.GetData(), sizeof(Value));
  return value;
}

// A MIDI channel counts from 0; a data byte has seven bits.
constexpr int kMaxChannel = 15;
constexpr int kMaxData = 127;
// A note lasts 0 ticks or more, or -1 for none that ends by itself: what the MIDI palette gives.
constexpr int kNoDuration = -1;

bool EndsWithAny(const std::wstring& path, std::initializer_list<const wchar_t*> endings) {
  const wxString upper = wxString(path).Upper();
  for (const wchar_t* ending : endings) {
    if (upper.EndsWith(wxString(ending).Upper())) return true;
  }
  return false;
}

}  // namespace

// SetMessage sends the message's own bytes in the payload's layout.
static_assert(offsetof(core::MidiMessage, kind) == 0 && offsetof(core::MidiMessage, channel) == 4 &&
                  offsetof(core::MidiMessage, number) == 8 && offsetof(core::MidiMessage, value) == 9 &&
                  offsetof(core::MidiMessage, duration) == 12,
              "the MIDI payload's layout");

void MidiSourceDataObject::SetMessage(const core::MidiMessage& message) { SetData(sizeof(message), &message); }

// Picks the fields out by the offsets asserted above: kind from bytes 0 to 3, channel from 4,
// number from 8, value from 9 and duration from 12 to 15. A note with duration -1 is accepted and
// one with -2 is refused.
std::optional<core::MidiMessage> MidiSourceDataObject::GetMessage() const {
  const std::optional<std::array<std::uint8_t, 16>> bytes = ReadValue<std::array<std::uint8_t, 16>>(*this);
  if (!bytes) return std::nullopt;
  core::MidiMessage message;
  std::memcpy(&message.kind, bytes->data(), sizeof message.kind);
  std::memcpy(&message.duration, bytes->data() + 12, sizeof message.duration);
  message.channel = (*bytes)[4];
  message.number = (*bytes)[8];
  message.value = (*bytes)[9];
  const bool note = message.kind == core::MidiMessage::NoteOn;
  const bool kind = note || message.kind == core::MidiMessage::ControlChange;
  // A control change has no length: whatever its duration bytes hold stays unused.
  const bool duration = !note || message.duration >= kNoDuration;
  if (!kind || message.channel > kMaxChannel || message.number > kMaxData || message.value > kMaxData || !duration) {
    return std::nullopt;
  }
  return message;
}

// The bytes are unsigned, so upper limits suffice. {15, 7, 0, 127} passes and {16, 7, 0, 127} does
// not; the two range ends may come in either order.
bool InRange(const ControlChangeBlock& block) {
  return block[0] <= kMaxChannel && block[1] <= kMaxData && block[2] <= kMaxData && block[3] <= kMaxData;
}

void MidiSourceDataCCBlockObject::SetBlock(const ControlChangeBlock& block) { SetData(block.size(), block.data()); }

std::optional<ControlChangeBlock> MidiSourceDataCCBlockObject::GetBlock() const {
  const std::optional<ControlChangeBlock> block = ReadValue<ControlChangeBlock>(*this);
  if (!block || !InRange(*block)) return std::nullopt;
  return block;
}

// Both endings are needed: "a.apng" does not end with ".png", because the dot is part of the
// match.
bool IsImageFile(const std::wstring& path) { return EndsWithAny(path, {L".png", L".apng"}); }
bool IsSoundFile(const std::wstring& path) { return EndsWithAny(path, {L".wav", L".ogg"}); }
bool IsIconFile(const std::wstring& path) { return EndsWithAny(path, {L".yicn"}); }
bool IsBlockFile(const std::wstring& path) { return EndsWithAny(path, {L".yblc"}); }
bool IsVisualEffectFile(const std::wstring& path) { return EndsWithAny(path, {L".yvfx"}); }

}  // namespace yoreva::app
