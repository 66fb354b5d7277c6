#pragma once
// Empty tags that name the thread a signal is emitted on or a callback runs on: signals whose
// first parameter is ui_thread_tag are emitted on the GUI thread; callbacks taking
// core_thread_tag run on the engine thread.

namespace yoreva::core {

struct ui_thread_tag {};
struct core_thread_tag {};

}  // namespace yoreva::core
