// Application info, standard folders and the URL opener.

#include <gio/gio.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <cstdlib>

#include "app/config.hpp"
#include "app/test_hooks.hpp"
#include "platform/gtk/facilities.hpp"
#include "platform/gtk/updater.hpp"
#include "platform/navigation.hpp"
#include "platform/scripted_answers.hpp"

namespace dravo::gtk {
namespace {

std::string documents_folder() {
  const char* special = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  const char* home = g_get_home_dir();
  // Without a configured documents folder (or when it is the home folder itself, as GLib
  // reports on a bare account) the conventional ~/Documents is the documents folder.
  if (special && *special && (!home || std::string(special) != home)) return special;
  return std::string(home ? home : "") + "/Documents";
}

void log_opener(const std::string& file, std::string_view kind, std::string_view target) {
  if (FILE* f = std::fopen(file.c_str(), "a")) {
    std::string line = "{\"kind\":" + json::quote(kind) + ",\"target\":" + json::quote(target) + "}\n";
    std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
  }
}

}  // namespace

std::optional<std::string> member_json(std::string_view raw_json, std::string_view key) {
  rapidjson::Document doc;
  doc.Parse(raw_json.data(), raw_json.size());
  if (doc.HasParseError() || !doc.IsObject()) return std::nullopt;
  auto it = doc.FindMember(rapidjson::StringRef(key.data(), key.size()));
  if (it == doc.MemberEnd()) return std::nullopt;
  rapidjson::StringBuffer buf;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buf);
  it->value.Accept(writer);
  return std::string(buf.GetString(), buf.GetSize());
}

std::expected<void, std::string> open_outside(const std::string& url) {
  if (!navigation::is_openable_outside(url)) {
    return std::unexpected("only web and mail addresses can be opened: " + url);
  }
  if (auto log = opener_log_path()) {
    log_opener(*log, "url", url);
    return {};
  }
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string text = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return std::unexpected("cannot open " + url + ": " + text);
  }
  return {};
}

std::string string_arg(const json::Object& args, std::string_view key, std::string fallback) {
  auto it = args.find(key);
  if (it == args.end() || it->second.kind != json::Kind::String) return fallback;
  return it->second.text;
}

void add_app_facilities(FacilityRegistry& facilities, ShellWindow& window) {
  facilities.add("app.version", {},
                 [](const json::Object&, std::string_view, auto reply) { reply(json::quote(config::version)); });
  const char* exit_env = DRAVO_TEST_ENV("DRAVO_EXIT_WHEN_READY");
  const bool exit_when_ready = exit_env && std::string_view(exit_env) == "1";
  facilities.add("app.ready", {}, [&window, exit_when_ready](const json::Object&, std::string_view, auto reply) {
    reply(std::string("null"));
    // Start-up benchmarks measure until the first screen is drawn.
    if (exit_when_ready) window.post([&window] { window.quit(); });
  });
  // The page's quit key; the page's word that it is writing for a close, and its answer
  // to "quit-requested" ({saved}).
  facilities.add("app.quit", {}, [&window](const json::Object&, std::string_view, auto reply) {
    reply(std::string("null"));
    window.post([&window] { window.request_close(); });
  });
  facilities.add("app.quit-writing", {}, [&window](const json::Object&, std::string_view, auto reply) {
    reply(std::string("null"));
    window.post([&window] { window.close_writing(); });
  });
  facilities.add("app.quit-answer", {{"saved", ArgType::Bool}},
                 [&window](const json::Object& args, std::string_view, auto reply) {
                   const bool saved = args.at("saved").boolean;
                   reply(std::string("null"));
                   window.post([&window, saved] { window.answer_close(saved); });
                 });
  add_print_facility(facilities, window);
  facilities.add("path.home", {},
                 [](const json::Object&, std::string_view, auto reply) { reply(json::quote(g_get_home_dir())); });
  facilities.add("path.documents", {},
                 [](const json::Object&, std::string_view, auto reply) { reply(json::quote(documents_folder())); });

  facilities.add("opener.open", {{"url", ArgType::String}}, [](const json::Object& args, std::string_view, auto reply) {
    auto opened = open_outside(string_arg(args, "url"));
    if (!opened) {
      reply(std::unexpected(opened.error()));
      return;
    }
    reply(std::string("null"));
  });
}

void register_facilities(FacilityRegistry& facilities, ShellWindow& window) {
  add_app_facilities(facilities, window);
  add_store_facilities(facilities);
  add_dialog_facilities(facilities, window);
  add_credential_facilities(facilities);
  add_updater_facilities(facilities, window);
  add_notification_facilities(facilities);
  add_process_facilities(facilities, window);
}

}  // namespace dravo::gtk
