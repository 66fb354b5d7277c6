/*
 * Converts a key event to its display words and reads such words back, with the key told from the
 * modifiers by its length of one character.
 */
#include "core/model/KeyEvent.h"

#include <cwctype>

#include "common/util/Format.h"
#include "common/util/Utf.h"

namespace yoreva::core {
namespace {

// Compares a word with a modifier name ("CTRL", ...) ignoring letter case.
bool is_word(const std::wstring& word, const wchar_t* upper_name) {
  std::wstring upper;
  upper.reserve(word.size());
  for (wchar_t c : word) upper.push_back(static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c))));
  return upper == upper_name;
}

}  // namespace

std::vector<std::string> key_event_to_strings(const KeyEvent& event) {
  std::vector<std::string> words;
  // Modifiers without a key give no words either.
  if (event.key == 0) return words;
  if (event.modifiers & KeyEvent::Ctrl) words.emplace_back("Ctrl");
  if (event.modifiers & KeyEvent::Shift) words.emplace_back("Shift");
  if (event.modifiers & KeyEvent::Alt) words.emplace_back("Alt");
  const auto character = static_cast<wchar_t>(event.key & 0xFFFF);
  if (std::iswprint(static_cast<wint_t>(character)))
    words.push_back(to_utf8(std::wstring(1, character)));
  else
    words.push_back(format("0x%x", static_cast<std::uint32_t>(event.key)));
  return words;
}

KeyEvent strings_to_key_event(const std::vector<std::string>& words) {
  KeyEvent event;
  for (const auto& text : words) {
    const std::wstring word = from_utf8(text);
    // Tested on the decoded word, so a non-ASCII letter of several UTF-8 bytes still counts as one
    // character. The key keeps its letter case, and the last one-character word wins: "ctrl", "x"
    // gives key 0x78 with modifiers 2.
    if (word.size() == 1)
      event.key = static_cast<std::int32_t>(word[0]);
    else if (is_word(word, L"CTRL"))
      event.modifiers |= KeyEvent::Ctrl;
    else if (is_word(word, L"SHIFT"))
      event.modifiers |= KeyEvent::Shift;
    else if (is_word(word, L"ALT"))
      event.modifiers |= KeyEvent::Alt;
  }
  return event;
}

}  // namespace yoreva::core
