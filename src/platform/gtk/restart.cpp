// Restarting the program after an update: the window closes the way the close button closes it
// (so everything the page and the shell do on quitting still happens, the session written last),
// and when the process ends normally it replaces itself with the program file, which by then
// holds the new version. The new program starts without the original command line: the file it
// named was opened at the first start, and the person may have moved on to other documents or
// another vault since. Started bare, the page opens the session: the vault and the documents
// that were open when the update restarted it.

#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/gtk/updater.hpp"

namespace dravo::gtk {
namespace {

// When the restart was asked for (monotonic µs; 0: never). The window may stay open when the
// page cannot write a document; a program that ends long after that is being closed by the user,
// not restarted.
gint64 g_restart_asked_at = 0;
constexpr gint64 kRestartWindowUs = 120 * G_USEC_PER_SEC;

void exec_program_at_exit() {
  if (g_restart_asked_at == 0 || g_get_monotonic_time() - g_restart_asked_at > kRestartWindowUs) return;
  std::string file = program_file();
  char* argv[] = {file.data(), nullptr};
  std::fflush(nullptr);
  ::execv(file.c_str(), argv);
  std::fprintf(stderr, "failed to restart %s: %s\n", file.c_str(), std::strerror(errno));
}

}  // namespace

const std::string& program_file() {
  static const std::string path = [] {
    char* resolved = ::realpath("/proc/self/exe", nullptr);
    std::string out = resolved ? resolved : "";
    std::free(resolved);
    return out;
  }();
  return path;
}

void add_process_facilities(FacilityRegistry& facilities, ShellWindow& window) {
  (void)program_file();
  facilities.add("process.restart", {}, [&window](const json::Object&, std::string_view, auto reply) {
    if (program_file().empty()) {
      reply(std::unexpected(std::string("Cannot restart: the program's file is not known")));
      return;
    }
    static bool armed = false;
    if (!armed && std::atexit(exec_program_at_exit) != 0) {
      reply(std::unexpected(std::string("Cannot restart the program")));
      return;
    }
    armed = true;
    g_restart_asked_at = g_get_monotonic_time();
    reply(std::string("null"));
    // After the reply has gone out: the page learns that the restart is under way.
    window.post([&window] {
      if (GtkWindow* w = window.window()) gtk_window_close(w);
    });
  });
}

}  // namespace dravo::gtk
