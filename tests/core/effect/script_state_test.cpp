/*
 * Runs short Ruby sources in a ScriptState and checks the outcome together with the inspected
 * value or the error text, through one helper that wraps the source and reads the result. The
 * tests cover ordinary evaluation and error reports, calls that would reach outside the
 * interpreter, and sources that never end by themselves. A state keeps its condition between runs:
 * it goes on after an exception, but once stopped for its budget it answers Stopped, so each
 * endless source gets a fresh one.
 */
#include "core/effect/ScriptState.h"

#include <gtest/gtest.h>
#include <mruby/string.h>

#include <chrono>
#include <ctime>
#include <string>

#include "support/TempDir.h"

namespace yoreva::core {
namespace {

using namespace std::chrono_literals;
using Outcome = ScriptState::Outcome;

struct Ran {
  Outcome outcome;
  std::string text;  // the value's inspection, or the error
};

// The source begins on the wrapper's first line, so line numbers in errors are those of the source
// itself. The newline before end keeps a trailing comment in a source from swallowing it. The
// result is read only after Returned; otherwise the error text is handed back.
Ran run(ScriptState& state, const std::string& source, std::chrono::milliseconds budget = 1000ms) {
  mrb_value result;
  std::string error;
  const Outcome outcome = state.run_source("begin; " + source + "\nend.inspect", "conf", budget, result, error);
  if (outcome != Outcome::Returned) return {outcome, error};
  return {outcome, mrb_string_p(result) ? std::string(RSTRING_PTR(result), RSTRING_LEN(result)) : "?"};
}

TEST(ScriptState, RunsTheLanguageAndItsLibraryAndReportsErrorsWithTheirLine) {
  const auto state = ScriptState::open();
  ASSERT_TRUE(state);
  EXPECT_EQ(run(*state, "[1, 2, 3].map { |x| x * 2 }.reduce(:+)").text, "12");
  // Inspecting a string puts quotes around it, hence the escaped ones here; numbers come back
  // bare.
  EXPECT_EQ(run(*state, "format('%03d', Math.sqrt(49).to_i)").text, "\"007\"");
  // 5 from the struct plus 2 packed bytes.
  EXPECT_EQ(run(*state, "Struct.new(:a).new(5).a + [1,2].pack('C*').size").text, "7");

  const Ran raised = run(*state, "x = 1\nraise ArgumentError, 'no such thing'");
  EXPECT_EQ(raised.outcome, Outcome::Raised);
  EXPECT_NE(raised.text.find("conf:2"), std::string::npos) << raised.text;
  EXPECT_NE(raised.text.find("no such thing (ArgumentError)"), std::string::npos) << raised.text;

  // The wrapper's end cannot close this unfinished parameter list, so parsing fails, and that too
  // is reported as Raised.
  const Ran syntax = run(*state, "def broken(");
  EXPECT_EQ(syntax.outcome, Outcome::Raised);
  EXPECT_NE(syntax.text.find("SyntaxError"), std::string::npos) << syntax.text;

  // An exception whose own inspection raises is still reported.
  const Ran odd = run(*state, "class Odd < StandardError; def inspect; raise 'again'; end; end; raise Odd");
  EXPECT_EQ(odd.outcome, Outcome::Raised);
  EXPECT_FALSE(odd.text.empty());
  // The state goes on after errors.
  EXPECT_EQ(run(*state, "40 + 2").text, "42");
}

TEST(ScriptState, NothingReachesTheFileSystemProcessesOrTheNetwork) {
  const auto state = ScriptState::open();
  ASSERT_TRUE(state);
  const testing::TempDir dir;
  const std::string target = (dir / "written").string();
  for (const std::string name : {"IO", "File", "FileTest", "Socket", "BasicSocket", "TCPSocket", "UDPSocket",
                                 "UNIXSocket", "Addrinfo", "Process", "STDIN", "STDOUT", "STDERR"}) {
    EXPECT_EQ(run(*state, "Object.const_defined?(:" + name + ")").text, "false") << name;
  }
  for (const std::string name : {"open", "system", "spawn", "exec", "fork", "gets", "readlines", "syscall"}) {
    // The true argument makes respond_to? count private methods, which Ruby's Kernel functions
    // such as system usually are.
    EXPECT_EQ(run(*state, "Kernel.respond_to?(:" + name + ", true) && self.respond_to?(:" + name + ", true)").text,
              "false")
        << name;
  }
  EXPECT_EQ(run(*state, "[$stdin, $stdout, $stderr]").text, "[nil, nil, nil]");

  const std::string touch = "touch " + target;
  // A missing constant or method raises by itself. The last entry only walks the classes, so it
  // raises at its end to give the same outcome when no popen was found.
  const std::string attempts[] = {
      "File.open('" + target + "', 'w') { |f| f.write('x') }",
      "IO.popen('" + touch + "').read",
      "`" + touch + "`",
      "%x(" + touch + ")",
      "open('|" + touch + "')",
      "open('" + target + "', 'w')",
      "system('" + touch + "')",
      "Kernel.send(:system, '" + touch + "')",
      "Process.spawn('" + touch + "')",
      "TCPSocket.new('localhost', 80)",
      "ObjectSpace.each_object(Class) { |c| c.popen('" + touch + "') if c.respond_to?(:popen) }; raise 'none'",
  };
  for (const std::string& attempt : attempts) {
    const Ran result = run(*state, attempt);
    EXPECT_EQ(result.outcome, Outcome::Raised) << attempt << " gave " << result.text;
    EXPECT_FALSE(boost::filesystem::exists(target)) << attempt;
  }
  // Also catches a file made under a name other than the target's.
  EXPECT_TRUE(boost::filesystem::is_empty(dir.path()));
}

// What a stopped call may run past its budget: the last look at where it stands.
constexpr auto kLeeway = 100ms;

std::chrono::nanoseconds thread_time() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST(ScriptState, ACallThatRunsOverItsBudgetIsStoppedAndTheStateRunsNoMore) {
  if (!script_budget_enforced()) GTEST_SKIP() << "budgets are not enforced in this build";
  // The third source rescues Exception and retries, so a stop delivered as an ordinary exception
  // would be caught and the loop would start again.
  const char* endless[] = {
      "while true; end",
      "loop { }",
      "x = 0; begin; loop { x += 1 }; rescue Exception; retry; end",
      "[1].cycle(&:itself)",
      "loop { 'x' * 1_000_000 }",  // mostly inside the C library, filling memory
      "a = []; loop { a << [0] * 100 }",
  };
  for (const char* source : endless) {
    SCOPED_TRACE(source);
    auto state = ScriptState::open();
    ASSERT_TRUE(state);
    // Taken after open, so that setting up the state does not count towards the 150 ms allowed.
    const auto start = thread_time();
    EXPECT_EQ(run(*state, source, 50ms).outcome, Outcome::Overran);
    // The budget is the thread's processor time (the wall clock may pass it on a busy machine).
    EXPECT_LT(thread_time() - start, 50ms + kLeeway);
    EXPECT_TRUE(state->stopped());
    EXPECT_EQ(run(*state, "1").outcome, Outcome::Stopped);
  }
  // A state of its own is not touched by another's stop.
  auto other = ScriptState::open();
  // 1000 * 1001 / 2 = 500500.
  EXPECT_EQ(run(*other, "(1..1000).reduce(:+)", 50ms).text, "500500");
}

}  // namespace
}  // namespace yoreva::core
