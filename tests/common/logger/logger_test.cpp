#include "common/logger/LogSinks.h"
#include "common/logger/Logger.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <boost/log/core.hpp>
#include <boost/log/expressions.hpp>

#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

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

}  // namespace
}  // namespace yoreva::log
