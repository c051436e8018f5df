// The page's print: the system print dialog over the window. The answer comes once printing has
// finished, not when the dialog closes: the engine draws the pages after the dialog, from the
// page as it is then, so the page keeps what it prints until this answer.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "app/test_hooks.hpp"
#include "platform/gtk/facilities.hpp"

namespace dravo::gtk {
namespace {

// How long after the dialog the page may wait for printing to finish before it takes its print
// content back anyway (an engine that never reports the end).
constexpr guint kFinishBoundSeconds = 60;

// One print from the dialog (or the test build's file) to the engine's "finished".
struct PrintJob {
  WebKitPrintOperation* operation = nullptr;
  FacilityRegistry::Reply reply;
  std::optional<std::string> error;
  guint bound = 0;
  bool answered = false;

  void answer(CommandResult result) {
    if (answered) return;
    answered = true;
    reply(std::move(result));
  }
};

void on_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PrintJob*>(data)->error = error && error->message ? error->message : "printing failed";
}

// Always comes, after "failed" too; the job ends here.
void on_finished(WebKitPrintOperation*, gpointer data) {
  std::unique_ptr<PrintJob> job(static_cast<PrintJob*>(data));
  if (job->bound) g_source_remove(job->bound);
  if (job->error) {
    std::fprintf(stderr, "printing failed: %s\n", job->error->c_str());
    job->answer(std::unexpected("Printing failed: " + *job->error));
  } else {
    job->answer(std::string("true"));
  }
  g_object_unref(job->operation);
}

gboolean on_bound(gpointer data) {
  auto* job = static_cast<PrintJob*>(data);
  job->bound = 0;
  job->answer(std::string("true"));
  return G_SOURCE_REMOVE;
}

// Hands the operation to the engine's printing, which goes on after the caller returns.
void follow(PrintJob* job) {
  g_signal_connect(job->operation, "failed", G_CALLBACK(on_failed), job);
  g_signal_connect(job->operation, "finished", G_CALLBACK(on_finished), job);
  job->bound = g_timeout_add_seconds(kFinishBoundSeconds, on_bound, job);
}

// A test build prints to the PDF file DRAVO_TEST_PRINT_TO names, without a dialog, through the
// same engine operation and GTK's own "Print to File" printer.
bool print_to_test_file(PrintJob* job) {
  const char* file = DRAVO_TEST_ENV("DRAVO_TEST_PRINT_TO");
  if (!file) return false;
  gchar* uri = g_filename_to_uri(file, nullptr, nullptr);
  if (!uri) {
    job->answer(std::unexpected(std::string("Printing failed: not an absolute file name")));
    g_object_unref(job->operation);
    delete job;
    return true;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  webkit_print_operation_set_print_settings(job->operation, settings);
  g_object_unref(settings);
  g_free(uri);
  follow(job);
  webkit_print_operation_print(job->operation);
  return true;
}

}  // namespace

void add_print_facility(FacilityRegistry& facilities, ShellWindow& window) {
  // Answers true once the document has gone to the printer or file, false when the dialog was
  // cancelled. The engine does not act on the page's own print() under every start (automation
  // among them), so the page asks here.
  facilities.add("window.print", {}, [&window](const json::Object&, std::string_view, auto reply) {
    // Out of the message handler first: the dialog runs a loop of its own.
    window.post([&window, reply] {
      auto* job = new PrintJob{webkit_print_operation_new(window.view()), reply};
      if (print_to_test_file(job)) return;
      const auto response = webkit_print_operation_run_dialog(job->operation, window.window());
      if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        job->answer(std::string("false"));
        g_object_unref(job->operation);
        delete job;
        return;
      }
      follow(job);
    });
  });
}

}  // namespace dravo::gtk
