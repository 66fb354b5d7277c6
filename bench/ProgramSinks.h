#pragma once
// The program's log sinks in a benchmark, as the program installs them: every record to standard
// output, here a pipe that a reader thread drains (as a terminal or the session's journal
// would), and the main log "yoreva.log" at Info, in a folder of its own that goes with them.
#include "common/logger/Deferred.h"
#include "common/logger/LogSinks.h"

#include <boost/filesystem.hpp>

#include <cstdint>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <thread>
#include <unistd.h>

namespace bench_log {

class ProgramSinks {
 public:
  explicit ProgramSinks(bool main_log_auto_flush) {
    folder_ = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("yoreva-bench-%%%%%%%%");
    boost::filesystem::create_directories(folder_);
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    buffer_ = std::make_unique<__gnu_cxx::stdio_filebuf<char>>(ends[1], std::ios::out);
    out_ = std::make_unique<std::ostream>(buffer_.get());
    reader_ = std::thread([from = ends[0]] {
      char bytes[4096];
      while (::read(from, bytes, sizeof bytes) > 0) {
      }
      ::close(from);
    });
    yoreva::log::remove_all_sinks();
    stdout_sink_ = yoreva::log::install_stdout_sink(*out_);
    main_sink_ = yoreva::log::install_main_sink(folder_, yoreva::log::Info, main_log_auto_flush);
  }
  ~ProgramSinks() {
    yoreva::log::flush();
    yoreva::log::remove_sink(stdout_sink_);
    yoreva::log::remove_sink(main_sink_);
    out_.reset();
    buffer_.reset();  // closes the pipe: the reader ends
    if (reader_.joinable()) reader_.join();
    boost::system::error_code ignored;
    boost::filesystem::remove_all(folder_, ignored);
  }
  ProgramSinks(const ProgramSinks&) = delete;
  ProgramSinks& operator=(const ProgramSinks&) = delete;

 private:
  boost::filesystem::path folder_;
  std::unique_ptr<__gnu_cxx::stdio_filebuf<char>> buffer_;
  std::unique_ptr<std::ostream> out_;
  std::thread reader_;
  boost::shared_ptr<yoreva::log::StreamSink> stdout_sink_;
  boost::shared_ptr<yoreva::log::FileSink> main_sink_;
};

}  // namespace bench_log
