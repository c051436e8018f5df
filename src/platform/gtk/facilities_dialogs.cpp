// Native dialogs: folder and file pickers (through the desktop portal where one runs), the save
// dialog, yes/no confirmation and message boxes. Each answers when the user closes it.

#include <gtk/gtk.h>
#include <rapidjson/document.h>

#include <memory>
#include <vector>

#include "platform/gtk/facilities.hpp"
#include "platform/scripted_answers.hpp"

namespace dravo::gtk {
namespace {

using Reply = FacilityRegistry::Reply;

// True only when the key is present and holds a JSON boolean true; a missing, non-boolean or false
// value all give false.
bool bool_arg(const json::Object& args, std::string_view key) {
  auto it = args.find(key);
  return it != args.end() && it->second.kind == json::Kind::Bool && it->second.boolean;
}

// Filters arrive as an array of objects with name and extensions, parsed from the raw argument
// text; bad JSON adds no filter and entries lacking an extensions array are skipped.
void add_filters(GtkFileChooser* chooser, std::string_view raw_args) {
  auto filters = member_json(raw_args, "filters");
  if (!filters) return;
  rapidjson::Document doc;
  doc.Parse(filters->data(), filters->size());
  if (doc.HasParseError() || !doc.IsArray()) return;
  for (const auto& f : doc.GetArray()) {
    if (!f.IsObject() || !f.HasMember("extensions") || !f["extensions"].IsArray()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    // A missing or non-string name gives the filter an empty name.
    gtk_file_filter_set_name(filter, f.HasMember("name") && f["name"].IsString() ? f["name"].GetString() : "");
    for (const auto& ext : f["extensions"].GetArray()) {
      if (!ext.IsString()) continue;
      std::string e = ext.GetString();
      // "*" adds a match-everything pattern rather than "*.*", which would need a dot in the name.
      if (e == "*") {
        gtk_file_filter_add_pattern(filter, "*");
        continue;
      }
      // Match the extension in any letter case.
      std::string pattern = "*.";
      // Each letter becomes a two-letter class, so "Pdf" gives "*.[pP][dD][fF]"; other characters
      // stay, so "mp3" gives "*.[mM][pP]3".
      for (char c : e) {
        if (g_ascii_isalpha(c)) {
          pattern += '[';
          pattern += g_ascii_tolower(c);
          pattern += g_ascii_toupper(c);
          pattern += ']';
        } else {
          pattern += c;
        }
      }
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// Multiple mode answers a JSON array ("[]" when nothing was chosen); single mode answers the first
// path as a JSON string, or null when there is none.
std::string chosen_paths(GtkFileChooser* chooser, bool multiple) {
  // The list and its strings belong to the caller, hence g_slist_free_full with g_free below.
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  std::string out = multiple ? "[" : "";
  bool first = true;
  for (GSList* it = files; it; it = it->next) {
    // Single mode uses only the first filename.
    if (!multiple && !first) break;
    if (!first) out += ',';
    out += json::quote(static_cast<char*>(it->data));
    first = false;
  }
  g_slist_free_full(files, g_free);
  if (multiple) return out + "]";
  // first still true means the list was empty.
  return first ? "null" : out;
}

struct ChooserRequest {
  Reply reply;
  bool multiple;
};

void run_chooser(ShellWindow& window, GtkFileChooserAction action, const json::Object& args, std::string_view raw,
                 Reply reply) {
  bool multiple = bool_arg(args, "multiple");
  std::string title = string_arg(args, "title", action == GTK_FILE_CHOOSER_ACTION_SAVE ? "Save" : "Open");
  GtkFileChooserNative* native = gtk_file_chooser_native_new(
      title.c_str(), window.window(), action, action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
  // Multiple selection is never enabled for save.
  gtk_file_chooser_set_select_multiple(chooser, multiple && action != GTK_FILE_CHOOSER_ACTION_SAVE);
  std::string default_path = string_arg(args, "defaultPath");
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!default_path.empty()) {
      // An absolute path picks that file and fills the name box with its basename; anything else
      // is taken as a bare file name in the default folder.
      if (default_path.front() == '/') {
        gtk_file_chooser_set_filename(chooser, default_path.c_str());
        gchar* base = g_path_get_basename(default_path.c_str());
        gtk_file_chooser_set_current_name(chooser, base);
        g_free(base);
      } else {
        gtk_file_chooser_set_current_name(chooser, default_path.c_str());
      }
    }
  } else if (!default_path.empty()) {
    // For open and folder choice, defaultPath names the starting folder.
    gtk_file_chooser_set_current_folder(chooser, default_path.c_str());
  }
  add_filters(chooser, raw);
  // multiple repeats the save exclusion so chosen_paths answers a single string, not an array, for
  // save.
  auto* request = new ChooserRequest{std::move(reply), multiple && action != GTK_FILE_CHOOSER_ACTION_SAVE};
  // Any response other than accept, including closing the dialog, answers null.
  g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<ChooserRequest> req(static_cast<ChooserRequest*>(data));
                     std::string answer = response == GTK_RESPONSE_ACCEPT
                                              ? chosen_paths(GTK_FILE_CHOOSER(dialog), req->multiple)
                                              : std::string("null");
                     req->reply(answer);
                     // Drops the reference from gtk_file_chooser_native_new once the dialog has
                     // answered.
                     g_object_unref(dialog);
                   }),
                   request);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
}

// "info" and any unknown kind fall to the info icon.
GtkMessageType message_type(const std::string& kind) {
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

void run_message(ShellWindow& window, const json::Object& args, bool question, Reply reply) {
  std::string kind = string_arg(args, "kind", "info");
  // A confirmation of kind info shows the question icon, while warning and error keep theirs; the
  // message goes through "%s" so its text is never read as a format.
  GtkWidget* dialog = gtk_message_dialog_new(window.window(), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             question && kind == "info" ? GTK_MESSAGE_QUESTION : message_type(kind),
                                             GTK_BUTTONS_NONE, "%s", string_arg(args, "message").c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), string_arg(args, "title", "Dravo").c_str());
  if (question) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(args, "cancelLabel", "Cancel").c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(args, "okLabel", "OK").c_str(), GTK_RESPONSE_OK);
  } else {
    gtk_dialog_add_button(GTK_DIALOG(dialog), string_arg(args, "okLabel", "OK").c_str(), GTK_RESPONSE_OK);
  }
  // Enter activates OK, in both the question and the plain message.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  struct Request {
    Reply reply;
    bool question;
  };
  auto* request = new Request{std::move(reply), question};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     std::unique_ptr<Request> req(static_cast<Request*>(data));
                     // For a confirmation only OK answers true, while Cancel, Escape or closing
                     // answer false; a plain message answers null whatever closes it.
                     req->reply(req->question ? std::string(response == GTK_RESPONSE_OK ? "true" : "false")
                                              : std::string("null"));
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   request);
  gtk_widget_show_all(dialog);
}

/// Answers from the test script when the seam is on; returns false when the real dialog runs.
bool scripted(std::string_view kind, std::string_view raw, std::string_view cancelled, const Reply& reply) {
  // Without scripted answers in the environment, false lets the real dialog run.
  ScriptedAnswers* seam = ScriptedAnswers::from_environment();
  if (!seam) return false;
  // An empty argument text is passed as "{}"; when the script has no answer, the cancelled value
  // (null, or false for confirm) is replied.
  reply(seam->next(kind, raw.empty() ? "{}" : raw).value_or(std::string(cancelled)));
  return true;
}

}  // namespace

// Open takes the chooser arguments plus directory and multiple, and confirm adds cancelLabel to
// the message arguments; only message is required.
void add_dialog_facilities(FacilityRegistry& facilities, ShellWindow& window) {
  using enum ArgType;
  constexpr bool optional = true;
  const std::vector<ArgSpec> chooser_args = {
      {"title", String, optional}, {"defaultPath", String, optional}, {"filters", Array, optional}};
  std::vector<ArgSpec> open_args = chooser_args;
  open_args.push_back({"directory", Bool, optional});
  open_args.push_back({"multiple", Bool, optional});
  const std::vector<ArgSpec> message_args = {
      {"message", String}, {"title", String, optional}, {"kind", String, optional}, {"okLabel", String, optional}};
  std::vector<ArgSpec> confirm_args = message_args;
  confirm_args.push_back({"cancelLabel", String, optional});

  // window is captured by reference, so it must outlive the registered handlers.
  facilities.add("dialog.open", open_args, [&window](const json::Object& args, std::string_view raw, Reply reply) {
    if (scripted("open", raw, "null", reply)) return;
    bool directory = bool_arg(args, "directory");
    run_chooser(window, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, args, raw,
                std::move(reply));
  });
  facilities.add("dialog.save", chooser_args, [&window](const json::Object& args, std::string_view raw, Reply reply) {
    if (scripted("save", raw, "null", reply)) return;
    run_chooser(window, GTK_FILE_CHOOSER_ACTION_SAVE, args, raw, std::move(reply));
  });
  facilities.add("dialog.confirm", confirm_args,
                 [&window](const json::Object& args, std::string_view raw, Reply reply) {
                   if (scripted("confirm", raw, "false", reply)) return;
                   run_message(window, args, true, std::move(reply));
                 });
  facilities.add("dialog.message", message_args,
                 [&window](const json::Object& args, std::string_view raw, Reply reply) {
                   if (scripted("message", raw, "null", reply)) return;
                   run_message(window, args, false, std::move(reply));
                 });
}

}  // namespace dravo::gtk
