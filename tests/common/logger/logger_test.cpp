#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"
#include "support/Eventually.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <future>
#include <iomanip>
#include <locale>
#include <regex>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

// The mutex locks of the thread that counts its own (t_counting), outside the thread sanitizer's
// build: its own interceptor of pthread_mutex_lock must see who calls.
namespace {
thread_local bool t_counting = false;
thread_local std::size_t t_locks = 0;
}  // namespace

#if !defined(__SANITIZE_THREAD__)
#define YOREVA_COUNTS_LOCKS 1
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static const Lock real = reinterpret_cast<Lock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
  if (t_counting) ++t_locks;
  return real(mutex);
}
#endif

namespace yoreva::log {
namespace {

using yoreva::testing::read_file;
using yoreva::testing::TempDir;

class LoggerTest : public ::testing::Test {
 protected:
  void TearDown() override { remove_all_sinks(); }

  std::vector<std::string> lines(const std::string& name) {
    std::istringstream in(read_file(dir_ / name));
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  TempDir dir_;
};

// Counts how often it is written to a stream, to see when a message is formatted.
struct Counted {
  int* count;
};
std::ostream& operator<<(std::ostream& s, const Counted& c) {
  ++*c.count;
  return s << "counted";
}

TEST(LogSeverityText, NamesAndWords) {
  std::ostringstream out;
  out << Verbose << "," << Debug << "," << Info << "," << Warning << "," << Error << "," << static_cast<LogSeverity>(5);
  EXPECT_EQ(out.str(), "Verbose,Debug,Info,Warning,Error,");

  struct Case {
    const char* word;
    LogSeverity expected;
  };
  const Case cases[] = {{"warning", Warning}, {"ERROR", Error}, {"Info", Info},   {"Fatal", Info},
                        {"verbose", Verbose}, {"DeBuG", Debug}, {"  Error", Error}};
  for (const auto& c : cases) {
    std::istringstream in(c.word);
    LogSeverity s = Verbose;
    EXPECT_TRUE(static_cast<bool>(in >> s)) << c.word;
    EXPECT_EQ(s, c.expected) << c.word;
  }

  LogSeverity setting = Debug;
  EXPECT_TRUE(parse_severity_setting("Warning  ", setting));
  EXPECT_EQ(setting, Warning);
  EXPECT_FALSE(parse_severity_setting("Warning extra", setting));
  EXPECT_FALSE(parse_severity_setting("", setting));
  EXPECT_EQ(setting, Warning);
}

TEST_F(LoggerTest, NothingIsFormattedWithoutAnAcceptingSink) {
  int count = 0;
  LOG(Error, "%s", Counted{&count});
  EXPECT_EQ(count, 0);

  install_main_sink(dir_.path(), Error, true);
  LOG(Info, "%s", Counted{&count});
  EXPECT_EQ(count, 0);
  LOG(Error, "%s", Counted{&count});
  EXPECT_EQ(count, 1);
}

TEST_F(LoggerTest, BootAndMainLogFormats) {
  std::ostringstream out;
  install_stdout_sink(out);
  auto boot = install_boot_sink(dir_.path());
  LOG(Info, "[app] starting %d", 1);
  LOG(Info, "[app] Yoreva bootlog end");
  remove_sink(boot);

  install_main_sink(dir_.path(), Warning, true);
  LOG(Info, "[app] below the threshold");
  LOG(Warning, L"[config] Loading %s", std::wstring(L"/tmp/\u00e9t\u00e9.json"));
  LOG(static_cast<LogSeverity>(5), "odd severity");

  const std::string stamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{6})";
  const auto boot_lines = lines(kBootLogName);
  ASSERT_EQ(boot_lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(boot_lines[0], std::regex(stamp + R"( \[Info\] \[app\] starting 1)"))) << boot_lines[0];

  const auto main_lines = lines(kMainLogName);
  ASSERT_EQ(main_lines.size(), 2u);
  EXPECT_TRUE(std::regex_match(main_lines[0], std::regex(stamp + R"( \(0x[0-9a-f]+\) \[Warning\] \[config\] Loading /tmp/\xC3\xA9t\xC3\xA9\.json)")))
      << main_lines[0];
  EXPECT_TRUE(std::regex_match(main_lines[1], std::regex(stamp + R"( \(0x[0-9a-f]+\) \[\] odd severity)"))) << main_lines[1];

  EXPECT_EQ(out.str(),
            "[app] starting 1\n[app] Yoreva bootlog end\n[app] below the threshold\n"
            "[config] Loading /tmp/\xC3\xA9t\xC3\xA9.json\nodd severity\n");
}

TEST_F(LoggerTest, BothLogsAreEmptiedWhenTheirSinksOpenEvenIfNothingIsWrittenToThem) {
  // The last run's logs; this run logs nothing at the main log's threshold.
  for (const char* name : {kBootLogName, kMainLogName}) {
    std::ofstream((dir_ / name).string()) << "last run\n";
  }
  remove_sink(install_boot_sink(dir_.path()));
  install_main_sink(dir_.path(), Error, true);
  LOG(Warning, "[app] below the threshold");
  EXPECT_EQ(read_file(dir_ / kBootLogName), "");
  EXPECT_EQ(read_file(dir_ / kMainLogName), "");
}

TEST_F(LoggerTest, ThresholdChangedWhileRunning) {
  install_main_sink(dir_.path(), Info, true);
  LOG(Debug, "hidden");
  set_main_sink_threshold(Debug);
  std::thread([] { LOG(Debug, "from another thread"); }).join();
  LOG(Debug, "shown");
  set_main_sink_threshold(Error);
  LOG(Warning, "hidden again");
  const auto main_lines = lines(kMainLogName);
  ASSERT_EQ(main_lines.size(), 2u);
  EXPECT_NE(main_lines[0].find("[Debug] from another thread"), std::string::npos);
  EXPECT_NE(main_lines[1].find("[Debug] shown"), std::string::npos);
}

TEST_F(LoggerTest, MalformedMessageWritesLogErrorLine) {
  std::ostringstream out;
  install_stdout_sink(out);
  std::ostringstream err;
  auto* old = std::cerr.rdbuf(err.rdbuf());
  const int line = __LINE__ + 1;
  LOG(Info, "100 %");
  std::cerr.rdbuf(old);
  EXPECT_EQ(out.str(), "");
  const std::string expected = std::string("log error:") + __FILE__ + ":" + std::to_string(line) + ":";
  EXPECT_EQ(err.str().rfind(expected, 0), 0u) << err.str();
  EXPECT_EQ(err.str().back(), '\n');
}

TEST_F(LoggerTest, MissingArgumentsAreEmpty) {
  std::ostringstream out;
  install_stdout_sink(out);
  LOG(Info, "%s|%s", "one");
  LOG(Info, "%d", 1, 2);
  EXPECT_EQ(out.str(), "one|\n1\n");
}

TEST_F(LoggerTest, RecordsCarryTheCallSite) {
  namespace expr = boost::log::expressions;
  std::ostringstream out;
  auto sink = install_stdout_sink(out);
  sink->set_formatter(expr::stream << expr::attr<int>("RecordLine") << "|" << expr::attr<std::string>("SrcFile")
                                   << "|" << expr::attr<std::string>("CurrentFunction"));
  const int line = __LINE__ + 1;
  LOG(Info, "x");
  const std::string text = out.str();
  EXPECT_EQ(text.rfind(std::to_string(line) + "|" + __FILE__ + "|", 0), 0u) << text;
  EXPECT_NE(text.find("TestBody()"), std::string::npos) << text;
}

// --- records of the real-time threads ------------------------------------------------------------

std::vector<std::string> lines_of(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// One statement for each kind of argument that the real-time threads log, and a few others, so
// that a direct and a deferred run share their call sites.
void log_every_kind() {
  static const int somewhere = 0;
  char buffer[8] = "buffer";
  LOG(Info, "int %d unsigned %u long long %lld int64 %d size %d", -7, 7u, -(1LL << 40), std::int64_t{-5}, std::size_t{9});
  LOG(Debug, "double %g float %g fixed %.3f ratio %g", 0.1, 1.5f, 2.0 / 3, 120.0f / 7);
  LOG(Warning, "bool %d char %c uchar %s short %d", true, 'x', static_cast<unsigned char>(65), static_cast<short>(-3));
  LOG(Error, "text %s string %s view %s buffer %s", "literal", std::string("string"), std::string_view("view"), buffer);
  LOG(Info, L"wide %s and %s", std::wstring(L"\u00e9t\u00e9"), L"lit\u00e9ral");
  LOG(Info, "severity %s pointer %p", Warning, static_cast<const void*>(&somewhere));
  LOG(Verbose, "%x|%5d|%-4s|", 255, 42, "ab");
}
constexpr std::size_t kEveryKind = 7;
constexpr std::size_t kEveryKindAboveVerbose = 6;

TEST_F(LoggerTest, DeferredRecordsReadAsIfLoggedDirectly) {
  namespace expr = boost::log::expressions;
  std::ostringstream out;
  install_stdout_sink(out);
  std::ostringstream sites;
  install_stdout_sink(sites)->set_formatter(expr::stream << expr::attr<LogSeverity>("Severity") << "|"
                                                         << expr::attr<int>("RecordLine") << "|"
                                                         << expr::attr<std::string>("CurrentFunction") << "|"
                                                         << expr::smessage);
  install_main_sink(dir_.path(), Debug, true);

  std::string direct;
  std::string on_the_realtime_thread;
  std::thread realtime([&] {
    log_every_kind();
    direct = out.str();
    defer_on_this_thread();
    log_every_kind();
    for (int i = 0; i < 200; ++i) LOG(Info, "in order %d", i);
    on_the_realtime_thread = out.str();
  });
  realtime.join();
  // Nothing was written on the marked thread; another thread's record is written at once.
  EXPECT_EQ(on_the_realtime_thread, direct);
  LOG(Info, "from another thread");
  EXPECT_EQ(out.str(), direct + "from another thread\n");
  // The deferred records are written once the clock has passed the other thread's record.
  const auto later = boost::posix_time::microsec_clock::local_time();
  while (boost::posix_time::microsec_clock::local_time() <= later) {
  }
  EXPECT_EQ(flush(), kEveryKind + 200);

  const auto messages = lines_of(out.str());
  ASSERT_EQ(messages.size(), 2 * kEveryKind + 1 + 200);
  for (std::size_t i = 0; i < kEveryKind; ++i) EXPECT_EQ(messages[kEveryKind + 1 + i], messages[i]);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(messages[2 * kEveryKind + 1 + i], "in order " + std::to_string(i));
  const auto site_lines = lines_of(sites.str());
  ASSERT_EQ(site_lines.size(), messages.size());
  for (std::size_t i = 0; i < kEveryKind; ++i) EXPECT_EQ(site_lines[kEveryKind + 1 + i], site_lines[i]);

  // The main log, Verbose left out: each deferred line as the direct one but for the time stamp,
  // which lies between the direct record's and the other thread's.
  const auto main_lines = lines(kMainLogName);
  ASSERT_EQ(main_lines.size(), 2 * kEveryKindAboveVerbose + 1 + 200);
  constexpr std::size_t kStamp = 26;  // "2024-01-31 12:00:00.000000"
  const std::string other_stamp = main_lines[kEveryKindAboveVerbose].substr(0, kStamp);
  for (std::size_t i = 0; i < kEveryKindAboveVerbose; ++i) {
    const std::string& was = main_lines[i];
    const std::string& deferred = main_lines[kEveryKindAboveVerbose + 1 + i];
    EXPECT_EQ(deferred.substr(kStamp), was.substr(kStamp));
    EXPECT_LE(was.substr(0, kStamp), deferred.substr(0, kStamp)) << deferred;
    EXPECT_LE(deferred.substr(0, kStamp), other_stamp) << deferred;
  }
}

TEST_F(LoggerTest, DeferredRecordsReachTheSinksAsTheyWereWhenLogged) {
  install_main_sink(dir_.path(), Info, true);
  std::promise<void> logged;
  std::promise<void> changed;
  std::thread realtime([&] {
    defer_on_this_thread();
    LOG(Info, "before the stream sink");
    LOG(Debug, "below the threshold then");
    logged.set_value();
    changed.get_future().wait();
    LOG(Debug, "above the threshold now");
  });
  logged.get_future().wait();
  std::ostringstream out;
  install_stdout_sink(out);
  set_main_sink_threshold(Debug);
  changed.set_value();
  realtime.join();
  flush();
  EXPECT_EQ(out.str(), "above the threshold now\n");
  const auto main_lines = lines(kMainLogName);
  ASSERT_EQ(main_lines.size(), 2u);
  EXPECT_NE(main_lines[0].find("[Info] before the stream sink"), std::string::npos) << main_lines[0];
  EXPECT_NE(main_lines[1].find("[Debug] above the threshold now"), std::string::npos) << main_lines[1];
}

// A sink whose first record waits until it is let go: the writer holds that record while the
// queue has room for one record again.
struct HeldBackend : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
  HeldBackend(std::promise<void>& entered, std::shared_future<void> go) : entered(entered), go(std::move(go)) {}
  void consume(const boost::log::record_view& record) {
    if (held++ == 0) {
      entered.set_value();
      go.wait();
    }
    messages.push_back(*boost::log::extract<std::string>("Message", record));
  }
  std::promise<void>& entered;
  std::shared_future<void> go;
  int held = 0;
  std::vector<std::string> messages;
};

TEST_F(LoggerTest, AFullQueueDropsRecordsAndTheNextOneWrittenTellsHowMany) {
  // Far more records than the queue holds.
  constexpr int kBound = 100000;
  std::promise<void> entered;
  std::promise<void> go;
  const auto backend = boost::make_shared<HeldBackend>(entered, go.get_future().share());
  const auto sink = boost::make_shared<boost::log::sinks::synchronous_sink<HeldBackend>>(backend);
  boost::log::core::get()->add_sink(sink);

  const std::int64_t logged = deferred_records();
  const std::int64_t dropped = dropped_records();
  std::promise<void> filled;
  std::promise<void> room;
  std::thread realtime([&] {
    defer_on_this_thread();
    for (int i = 0; dropped_records() < dropped + 3 && i < kBound; ++i) LOG(Info, "fill %d", i);
    filled.set_value();
    room.get_future().wait();
    LOG(Info, "after the drops");
  });
  filled.get_future().wait();
  const auto kept = static_cast<std::size_t>(deferred_records() - logged - 3);
  std::thread writer([] { flush(); });
  entered.get_future().wait();
  room.set_value();
  realtime.join();
  go.set_value();
  writer.join();

  EXPECT_EQ(dropped_records() - dropped, 3);
  EXPECT_EQ(deferred_records() - logged, static_cast<std::int64_t>(kept) + 4);
  ASSERT_EQ(backend->messages.size(), kept + 2);
  for (std::size_t i = 0; i < kept; ++i) ASSERT_EQ(backend->messages[i], "fill " + std::to_string(i));
  EXPECT_EQ(backend->messages[kept], "[log] 3 records of the real-time threads were dropped: the log queue was full");
  EXPECT_EQ(backend->messages[kept + 1], "after the drops");

  // Drops after the last record in the queue are told by the flush that empties it.
  backend->messages.clear();
  const std::int64_t logged_again = deferred_records();
  std::thread([&] {
    defer_on_this_thread();
    for (int i = 0; dropped_records() < dropped + 5 && i < kBound; ++i) LOG(Debug, "again %d", i);
  }).join();
  EXPECT_EQ(flush(), static_cast<std::size_t>(deferred_records() - logged_again - 2));
  ASSERT_FALSE(backend->messages.empty());
  EXPECT_EQ(backend->messages.back(), "[log] 2 records of the real-time threads were dropped: the log queue was full");
  remove_sink(sink);
}

TEST_F(LoggerTest, TheLogThreadWritesDeferredRecordsAndWhatIsLeftWhenItsLastHolderGoes) {
  std::ostringstream out;
  const auto sink = install_stdout_sink(out);
  const auto written = [&] {
    auto backend = sink->locked_backend();
    return out.str();
  };
  {
    LogThread holder;
    {
      LogThread second;
      std::thread([] {
        defer_on_this_thread();
        LOG(Info, "written by the log thread");
      }).join();
      EXPECT_TRUE(yoreva::testing::eventually([&] { return written() == "written by the log thread\n"; }))
          << written();
    }
    std::thread([] {
      defer_on_this_thread();
      for (int i = 0; i < 100; ++i) LOG(Info, "left %d", i);
    }).join();
  }
  const auto messages = lines_of(out.str());
  ASSERT_EQ(messages.size(), 101u);
  EXPECT_EQ(messages.back(), "left 99");
}

// Flushers at once (the log thread, a sink being installed, a test reading its capture) hand each
// thread's records to the sinks in the order it logged them: one at a time takes records from the
// queue and writes them. Two at once would each take a record and write it, the one taken later
// often first. The queue runs full and drops, which leaves gaps but no record out of its order.
TEST_F(LoggerTest, FlushersAtOnceWriteEachThreadsRecordsInTheirOrder) {
  constexpr int kLoggers = 2;
  constexpr int kFlushers = 3;
  constexpr long kRecords = 20000;
  struct OrderBackend : boost::log::sinks::basic_sink_backend<boost::log::sinks::synchronized_feeding> {
    void consume(const boost::log::record_view& record) {
      const std::string message = *boost::log::extract<std::string>("Message", record);
      int logger = 0;
      long number = 0;
      if (std::sscanf(message.c_str(), "logger %d record %ld", &logger, &number) != 2) return;
      ++written;
      if (number <= last[logger]) ++out_of_order;
      last[logger] = number;
    }
    long last[kLoggers] = {-1, -1};
    long written = 0;
    long out_of_order = 0;
  };
  const auto backend = boost::make_shared<OrderBackend>();
  const auto sink = boost::make_shared<boost::log::sinks::synchronous_sink<OrderBackend>>(backend);
  boost::log::core::get()->add_sink(sink);

  std::atomic<int> logging{kLoggers};
  std::vector<std::thread> threads;
  for (int k = 0; k < kLoggers; ++k) {
    threads.emplace_back([k, &logging] {
      defer_on_this_thread();
      for (long i = 0; i < kRecords; ++i) LOG(Info, "logger %d record %ld", k, i);
      --logging;
    });
  }
  for (int k = 0; k < kFlushers; ++k) {
    threads.emplace_back([&logging] {
      while (logging.load() > 0) flush();
    });
  }
  for (std::thread& t : threads) t.join();
  flush();
  remove_sink(sink);
  EXPECT_GT(backend->written, 0);
  EXPECT_EQ(backend->out_of_order, 0) << "of " << backend->written << " records written";
}

// What a marked thread logs once the last holder of the log thread has gone is written when the
// process exits, to the sinks still installed.
TEST(DeferredLogAtExit, RecordsLoggedAfterTheLastHolderAreWrittenWhenTheProcessExits) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_stdout_sink(std::cerr);
        { LogThread holder; }
        std::thread([] {
          defer_on_this_thread();
          LOG(Info, "logged after the last holder");
        }).join();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "logged after the last holder");
}

// A global locale of the program's own, as the program sets one (its numbers the classic ones): a
// facet of its own makes it another locale than the classic one, whose copies lock a mutex.
struct Collating : std::collate<char> {};
// Types without a kind of their own; the first leaves its stream's format changed.
struct Amount {
  double value;
};
std::ostream& operator<<(std::ostream& s, const Amount& a) { return s << std::fixed << std::setprecision(1) << a.value; }
struct Ratio {
  double value;
};
std::ostream& operator<<(std::ostream& s, const Ratio& r) { return s << r.value; }

// On a marked thread, the arguments without a kind of their own are written into the thread's
// stream, made when it was marked: none of them locks the global locale's mutex, which a stream
// made for each record would. The record reads as one logged directly, with a fresh format for
// each argument.
TEST_F(LoggerTest, AMarkedThreadWritesItsArgumentsWithoutTheGlobalLocalesLock) {
#if !defined(YOREVA_COUNTS_LOCKS)
  GTEST_SKIP() << "the thread sanitizer intercepts the mutex locks itself";
#endif
  const std::locale before = std::locale::global(std::locale(std::locale::classic(), new Collating));
  std::ostringstream out;
  install_stdout_sink(out);
  const auto log_them = [] { LOG(Info, "%s %s %s", Warning, Amount{1234.5}, Ratio{0.25}); };
  log_them();
  std::size_t stream_locks = 0;
  std::size_t record_locks = 0;
  std::thread([&] {
    t_locks = 0;
    t_counting = true;
    { std::ostringstream probe; }
    t_counting = false;
    stream_locks = t_locks;
    defer_on_this_thread();
    t_locks = 0;
    t_counting = true;
    log_them();
    log_them();
    t_counting = false;
    record_locks = t_locks;
  }).join();
  flush();
  std::locale::global(before);
  EXPECT_GT(stream_locks, 0u) << "a stream made under the program's locale locks its mutex";
  EXPECT_EQ(record_locks, 0u);
  const std::string line = "Warning 1234.5 0.25\n";
  EXPECT_EQ(out.str(), line + line + line);
}

TEST_F(LoggerTest, AForkedChildLogsWithALogThreadOfItsOwnAndNotTheParentsRecords) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the thread sanitizer does not let a forked child start threads";
#endif
  std::ostringstream out;
  const auto sink = install_stdout_sink(out);
  LogThread holder;
  // Records that the parent's log thread has most likely not written yet when the child is made.
  std::thread([] {
    defer_on_this_thread();
    for (int i = 0; i < 1000; ++i) LOG(Info, "parent %d", i);
  }).join();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    LOG(Info, "direct in the child");
    LogThread own;
    defer_on_this_thread();
    LOG(Info, "deferred in the child");
    // Written by the child's log thread, after the child's direct record and nothing else.
    const std::string own_records = "direct in the child\ndeferred in the child\n";
    const bool seen = yoreva::testing::eventually([&] {
      auto backend = sink->locked_backend();
      return out.str().find("deferred in the child\n") != std::string::npos;
    });
    auto backend = sink->locked_backend();
    const std::string text = out.str();
    _exit(seen && text.substr(text.find("direct in the child\n")) == own_records ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace yoreva::log
