#pragma once
// Runs a function when it goes, however its scope ends. A test that hands a local of its body to
// an object that outlives the body (a fixture's engine, stream or window) takes it back with one,
// declared right after the local, so that an assertion that returns early leaves nothing behind
// that refers to the local.
#include <functional>
#include <utility>

namespace yoreva::testing {

class AtScopeEnd {
 public:
  explicit AtScopeEnd(std::function<void()> run) : run_(std::move(run)) {}
  ~AtScopeEnd() {
    if (run_) run_();
  }
  AtScopeEnd(const AtScopeEnd&) = delete;
  AtScopeEnd& operator=(const AtScopeEnd&) = delete;

 private:
  std::function<void()> run_;
};

}  // namespace yoreva::testing
