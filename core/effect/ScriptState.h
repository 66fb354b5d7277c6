#pragma once
// The mruby state an effect script runs in, and the guarded calls that run it.
//
// The state holds the language with its standard library (strings, arrays, hashes, ranges,
// structs, math, time, random numbers, formatting, fibers, eval) and nothing that reaches the
// machine: the file, process and network gems that the system's mruby carries (IO, File,
// Socket and the Kernel methods over them: open, backticks, gets) are never loaded into it.
// Scripts are always compiled from source; no precompiled bytecode is loaded.
//
// Every call into the state is guarded: mruby's exceptions are caught, and the call gets a
// budget of the calling thread's processor time. A call that uses it up is stopped where it
// stands, though never inside a library (the C library, OpenCV, OpenGL) nor inside a native
// section; its state is then never run again and is kept aside with all its memory rather than
// closed (it may have been stopped half way through changing itself).
//
// mruby raises by longjmp, and a stopped call is left by one too. Code that runs inside a guarded
// call (the bodies given to call() and the native functions of the script modules) therefore
// keeps no C++ object with a destructor on its stack while it calls into mruby, lets no C++
// exception out, and changes nothing outside the state but plain numbers and OpenGL's state,
// except inside a NativeSection (below). Anything else is read from the call's result
// afterwards.
#include <mruby.h>

#include <chrono>
#include <memory>
#include <string>

namespace yoreva::core {

class ScriptState {
 public:
  enum class Outcome {
    Returned,  // the body returned; the result holds its value
    Raised,    // the body raised; the error holds the exception's inspection text
    Overran,   // the budget ran out and the call was stopped; the state is stopped
    Stopped,   // the state had been stopped before: nothing ran
  };
  // A body of a guarded call; it may raise.
  using Body = mrb_value (*)(mrb_state* mrb, void* data);

  // A new state; null when mruby cannot open one.
  static std::unique_ptr<ScriptState> open();
  ~ScriptState();
  ScriptState(const ScriptState&) = delete;
  ScriptState& operator=(const ScriptState&) = delete;

  mrb_state* mrb() const { return mrb_; }
  // True once a call ran over its budget.
  bool stopped() const { return stopped_; }

  // Runs body(mrb, data) with at most `budget` of processor time. The result stays safe from
  // the collector until the next call.
  Outcome call(Body body, void* data, std::chrono::milliseconds budget, mrb_value& result, std::string& error);

  // Runs `source` as script source; errors carry the name `file` and their line.
  Outcome run_source(const std::string& source, const char* file, std::chrono::milliseconds budget,
                     mrb_value& result, std::string& error);

 private:
  ScriptState(mrb_state* mrb, void* blocks);

  mrb_state* mrb_;
  // The list of the state's memory blocks.
  void* blocks_;
  int arena_base_ = 0;
  bool stopped_ = false;
};

// Marks native code inside a guarded call that must not be cut off half way: it allocates,
// frees or shares memory that the state does not own by itself (C++ objects, reference counts
// of pictures). A call over its budget is stopped once the section has ended. No call into
// mruby may happen inside one.
class NativeSection {
 public:
  NativeSection() noexcept;
  ~NativeSection();
  NativeSection(const NativeSection&) = delete;
  NativeSection& operator=(const NativeSection&) = delete;
};

// Whether guarded calls are stopped by their budget in this build. The thread sanitizer delays
// signals until the thread calls into the C library, which a running script may never do.
bool script_budget_enforced();

}  // namespace yoreva::core
