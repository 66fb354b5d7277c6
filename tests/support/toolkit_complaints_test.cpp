// The guard of the test programs that make windows, over what GLib itself writes: every warning,
// critical and error line is a complaint, whatever its domain, and no other line is.
#include "support/ToolkitComplaints.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace yoreva::testing {
namespace {

// What GLib's own writer puts out for what `raise` logs, every level written. (It writes debug and
// info lines to the standard output, which the guard never reads: here they come along.) It runs
// in a child process, since an error ends the process that logs it.
std::string written_by(void (*raise)()) {
  int out[2] = {-1, -1};
  if (pipe(out) != 0) {
    ADD_FAILURE() << "no pipe";
    return std::string();
  }
  const pid_t child = fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    close(out[1]);
    setenv("G_MESSAGES_DEBUG", "all", 1);
    raise();
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = child > 0 ? read(out[0], buffer, sizeof buffer) : 0;
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  if (child < 0) {
    ADD_FAILURE() << "no child process";
    return text;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return text;
}

TEST(ToolkitComplaintsTest, EveryWarningCriticalAndErrorOfGLibsLogIsOneAndNothingElseIs) {
  struct Row {
    const char* what;
    void (*raise)();
    bool complaint;
  };
  // Each line carries "marker", so that a row whose line was never written cannot pass.
  const Row rows[] = {
      {"GTK warning", [] { g_log("Gtk", G_LOG_LEVEL_WARNING, "marker"); }, true},
      {"GObject critical", [] { g_log("GLib-GObject", G_LOG_LEVEL_CRITICAL, "marker"); }, true},
      {"GdkPixbuf warning", [] { g_log("GdkPixbuf", G_LOG_LEVEL_WARNING, "marker"); }, true},
      {"Pango warning", [] { g_log("Pango", G_LOG_LEVEL_WARNING, "marker"); }, true},
      {"Atk critical", [] { g_log("Atk", G_LOG_LEVEL_CRITICAL, "marker"); }, true},
      {"critical without a domain", [] { g_critical("marker"); }, true},
      {"warning without a domain", [] { g_warning("marker"); }, true},
      {"failed precondition", [] { g_return_if_fail_warning("Gdk", "gdk_marker", "window != NULL"); }, true},
      {"structured warning", [] { g_log_structured("Pango", G_LOG_LEVEL_WARNING, "MESSAGE", "marker"); }, true},
      {"error without a domain", [] { g_error("marker"); }, true},
      {"error of a domain", [] { g_log("GLib-GIO", G_LOG_LEVEL_ERROR, "marker"); }, true},
      {"message without a domain", [] { g_message("marker"); }, false},
      {"GTK message", [] { g_log("Gtk", G_LOG_LEVEL_MESSAGE, "marker"); }, false},
      {"info", [] { g_info("marker"); }, false},
      {"GDK debug line", [] { g_log("Gdk", G_LOG_LEVEL_DEBUG, "marker"); }, false},
      {"message that quotes a warning", [] { g_message("marker: Gtk-WARNING **: quoted"); }, false},
      {"plain line", [] { g_printerr("WARNING: marker\n"); }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string text = written_by(row.raise);
    EXPECT_NE(text.find("marker"), std::string::npos) << "nothing written: " << text;
    const std::vector<std::string> found = ToolkitComplaintGuard::complaints(text);
    EXPECT_EQ(found.size(), row.complaint ? 1u : 0u) << text;
    for (const std::string& line : found) EXPECT_NE(line.find("marker"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace yoreva::testing
