#pragma once
// A JACK server for tests: jackd2 with its dummy back-end (no sound card), under a server name of
// its own, which JACK_DEFAULT_SERVER names while it lives, so that every client the test process
// opens (and every program it starts) reaches it and no other. It runs without real-time
// scheduling (a test machine may refuse it, and a loaded one must not starve) unless asked. Also
// the tests' clients on it: one that makes connections as another program would, and a recording
// program.
#include "support/TempDir.h"

#include <jack/jack.h>
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace yoreva::testing {

class JackTestServer {
 public:
  struct Options {
    unsigned rate = 48000;
    unsigned period = 128;
    bool realtime = false;
    // The server's real-time priority (its clients' threads run 5 below); 0: jackd's own (10).
    int priority = 0;
  };
  // Starts the server and waits until it serves its system ports.
  JackTestServer();
  explicit JackTestServer(Options options);
  // Stops the server; JACK_DEFAULT_SERVER is as it was.
  ~JackTestServer();
  JackTestServer(const JackTestServer&) = delete;
  JackTestServer& operator=(const JackTestServer&) = delete;

  // Starts it (again) under the same name; false, with jackd's output in log(), when it did not
  // come up. While the eight servers that JACK allows run (the tests beside this one), it waits
  // for one of them to end.
  bool Start();
  // Ends it at once (SIGKILL), as a server that dies mid-show, and waits for it to go. It is
  // started and stopped once more at the end, to give up its entry in JACK's registry of servers.
  void Kill();
  // Ends it as a user does (SIGTERM).
  void Stop();
  bool running() const { return pid_ > 0; }
  // When the last Start saw the server serve its ports.
  std::chrono::steady_clock::time_point started_at() const { return started_at_; }

  const std::string& name() const { return name_; }
  std::string log() const;

  // jack_bufsize against this server; true when it said the size is set.
  bool SetBufferSize(unsigned frames) const;

 private:
  void Reap();
  void RemoveLeftovers() const;

  Options options_;
  std::string name_;
  int name_fd_ = -1;  // the lock that holds the name
  TempDir dir_;
  boost::filesystem::path log_;
  int starts_ = 0;
  pid_t pid_ = -1;
  bool killed_ = false;  // and not started again
  std::chrono::steady_clock::time_point started_at_{};
  std::string old_server_;
  bool had_server_ = false;
};

// A client of the test's own on the server that JACK_DEFAULT_SERVER names, with two inputs, in_1
// and in_2, that makes and reads connections as any other program of the studio would. It has
// no process callback: what reaches its inputs is read by no thread of this process.
class JackPeer {
 public:
  explicit JackPeer(const std::string& name = "recorder");
  ~JackPeer();
  JackPeer(const JackPeer&) = delete;
  JackPeer& operator=(const JackPeer&) = delete;

  bool ok() const { return client_ != nullptr; }
  std::string port(int channel) const;  // "recorder:in_1"

  // Tries for a while: a port registered just now may not be known yet.
  bool Connect(const std::string& source, const std::string& destination) const;
  bool Disconnect(const std::string& source, const std::string& destination) const;
  // The full names of the ports that `port` is connected to, sorted.
  std::vector<std::string> Connections(const std::string& port) const;
  bool Exists(const std::string& port) const;

 private:
  jack_client_t* client_ = nullptr;
  std::string name_;
};

// The tests' recording program (tests/helpers/jack_recorder.cpp) on the server that
// JACK_DEFAULT_SERVER names: a client of its own process, with inputs in_1 and in_2, that keeps
// `frames` frames from its first cycle that is not silent on.
class JackRecording {
 public:
  JackRecording(const std::string& name, std::size_t frames);
  // Ends the program if it still runs.
  ~JackRecording();
  JackRecording(const JackRecording&) = delete;
  JackRecording& operator=(const JackRecording&) = delete;

  // The client is active on the server.
  bool ok() const { return ok_; }
  std::string port(int channel) const { return name_ + ":in_" + std::to_string(channel + 1); }
  // Tells the program to end once it has taken `cycles` more cycles: what was played up to now
  // is then in the recording. False when it does not run.
  bool EndAfter(int cycles);
  // The two channels once all the frames are kept, or once it ended as told (empty when it did
  // not end within `limit`).
  std::vector<std::vector<float>> Take(std::chrono::milliseconds limit);
  // The xruns that the server reported while the program recorded, once taken; -1 before.
  long xruns() const { return xruns_; }

 private:
  std::string name_;
  std::size_t frames_;
  TempDir dir_;
  pid_t pid_ = -1;
  bool ok_ = false;
  long xruns_ = -1;
};

}  // namespace yoreva::testing
