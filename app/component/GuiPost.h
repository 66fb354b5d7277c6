#pragma once
// Calls posted to the GUI thread on behalf of a window that may be gone when they run. The window
// holds a token (GuiToken) and drops it when it is destroyed; a posted call holds the token weakly
// and runs only while the window lives. Posting works from any thread; the calls run on the GUI
// thread, where the window is destroyed, so the check and the destruction never overlap.
#include <wx/app.h>

#include <memory>
#include <utility>

namespace yoreva::app {

using GuiToken = std::shared_ptr<bool>;

inline GuiToken MakeGuiToken() { return std::make_shared<bool>(true); }

// Queues `call` for the GUI thread; it runs only if the token still exists then.
template <class F>
void PostWhileAlive(const std::weak_ptr<bool>& token, F call) {
  wxAppConsole* app = wxAppConsole::GetInstance();
  if (!app) return;
  app->CallAfter([token, call = std::move(call)]() mutable {
    if (token.lock()) call();
  });
}

// A slot for a signal of any arguments that posts `call` as PostWhileAlive does. The slot touches
// nothing but the token, so it may run on any thread, also while the window is being destroyed.
template <class F>
auto PostingSlot(const std::weak_ptr<bool>& token, F call) {
  return [token, call = std::move(call)](auto&&...) { PostWhileAlive(token, call); };
}

}  // namespace yoreva::app
