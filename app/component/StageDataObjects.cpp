#include "app/component/StageDataObjects.h"

#include <wx/string.h>

#include <cstring>
#include <initializer_list>

namespace yoreva::app {
namespace {

template <class Value>
std::optional<Value> ReadValue(const wxCustomDataObject& data) {
  if (data.GetSize() != sizeof(Value) || data.GetData() == nullptr) return std::nullopt;
  Value value;
  std::memcpy(&value, data.GetData(), sizeof(Value));
  return value;
}

bool EndsWithAny(const std::wstring& path, std::initializer_list<const wchar_t*> endings) {
  const wxString upper = wxString(path).Upper();
  for (const wchar_t* ending : endings) {
    if (upper.EndsWith(wxString(ending).Upper())) return true;
  }
  return false;
}

}  // namespace

void MidiSourceDataObject::SetMessage(const core::MidiMessage& message) { SetData(sizeof(message), &message); }

std::optional<core::MidiMessage> MidiSourceDataObject::GetMessage() const { return ReadValue<core::MidiMessage>(*this); }

void MidiSourceDataCCBlockObject::SetBlock(const ControlChangeBlock& block) { SetData(block.size(), block.data()); }

std::optional<ControlChangeBlock> MidiSourceDataCCBlockObject::GetBlock() const {
  return ReadValue<ControlChangeBlock>(*this);
}

bool IsImageFile(const std::wstring& path) { return EndsWithAny(path, {L".png", L".apng"}); }
bool IsSoundFile(const std::wstring& path) { return EndsWithAny(path, {L".wav", L".ogg"}); }
bool IsIconFile(const std::wstring& path) { return EndsWithAny(path, {L".yicn"}); }
bool IsBlockFile(const std::wstring& path) { return EndsWithAny(path, {L".yblc"}); }
bool IsVisualEffectFile(const std::wstring& path) { return EndsWithAny(path, {L".yvfx"}); }

}  // namespace yoreva::app
