#include "commands/registry.hpp"

#include "bridge/json.hpp"
#include "bridge/messages.hpp"
#include "commands/fs_files.hpp"
#include "commands/fs_images.hpp"
#include "commands/fs_list.hpp"
#include "commands/fs_search.hpp"
#include "commands/watcher.hpp"
#include "commands/watcher_state.hpp"

namespace dravo {
namespace {

constexpr std::string_view kNull = "null";

CommandResult as_null(const fs::Status& status) {
  if (!status) return std::unexpected(status.error());
  return std::string(kNull);
}

void add_file_commands(Dispatcher& d) {
  using enum ArgType;
  d.add({"read_file", {{"path", Path}}, RunsOn::Main, [](Args& a, CommandContext&) -> CommandResult {
           auto text = fs::read_file(a.string("path"));
           if (!text) return std::unexpected(text.error());
           return json::quote(*text);
         }, {}});
  d.add({"read_file_bytes", {{"path", Path}}, RunsOn::Main, [](Args& a, CommandContext&) -> CommandResult {
           auto bytes = fs::read_file_bytes(a.string("path"));
           if (!bytes) return std::unexpected(bytes.error());
           std::string out;
           json::append_bytes(out, *bytes);
           return out;
         }, {}});
  d.add({"write_file", {{"path", Path}, {"content", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::write_file(a.string("path"), a.string("content"))); }, {}});
  d.add({"write_file_bytes", {{"path", Path}, {"data", Bytes}}, RunsOn::Main,
         [](Args& a, CommandContext&) {
           const auto& data = a.bytes("data");
           std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
           return as_null(fs::write_file(a.string("path"), view));
         }, {}});
  d.add({"create_file", {{"path", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::create_file(a.string("path"))); }, {}});
  d.add({"rename_file", {{"oldPath", Path}, {"newPath", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::rename_file(a.string("oldPath"), a.string("newPath"))); }, {}});
  d.add({"delete_file", {{"path", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::delete_file(a.string("path"))); }, {}});
  d.add({"create_folder", {{"path", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::create_folder(a.string("path"))); }, {}});
}

CommandResult as_string(const std::expected<std::string, std::string>& text) {
  if (!text) return std::unexpected(text.error());
  return json::quote(*text);
}

// search_vault and find_bib_files run on the worker pool, like the listing commands, so that a
// large vault never freezes the window; their answers are the same as on the main thread.
void add_vault_commands(Dispatcher& d) {
  using enum ArgType;
  d.add({"list_vault", {{"path", Path}}, RunsOn::Worker,
         [](Args& a, CommandContext&) { return fs::list_vault(a.string("path")); },
         msg::list_vault_task_failed});
  d.add({"list_subdirs", {{"path", Path}}, RunsOn::Worker,
         [](Args& a, CommandContext&) { return fs::list_subdirs(a.string("path")); },
         msg::list_subdirs_task_failed});
  d.add({"copy_directory", {{"src", Path}, {"dest", Path}}, RunsOn::Worker,
         [](Args& a, CommandContext&) { return as_null(fs::copy_directory(a.string("src"), a.string("dest"))); },
         msg::copy_task_failed});
  d.add({"search_vault", {{"vaultPath", Path}, {"query", String}, {"caseSensitive", Bool}}, RunsOn::Worker,
         [](Args& a, CommandContext&) -> CommandResult {
           return fs::search_vault_json(a.string("vaultPath"), a.string("query"), a.boolean("caseSensitive"));
         },
         "search_vault task failed: {}"});
  d.add({"find_bib_files", {{"vaultPath", Path}}, RunsOn::Worker,
         [](Args& a, CommandContext&) -> CommandResult {
           auto found = fs::find_bib_files(a.string("vaultPath"));
           if (!found) return std::unexpected(found.error());
           std::string out = "[";
           for (const std::string& path : *found) {
             if (out.size() > 1) out.push_back(',');
             json::append_string(out, path);
           }
           out.push_back(']');
           return out;
         },
         "find_bib_files task failed: {}"});
  d.add({"copy_image_to_assets", {{"srcPath", Path}, {"vaultPath", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) {
           return as_string(fs::copy_image_to_assets(a.string("srcPath"), a.string("vaultPath")));
         }, {}});
  d.add({"save_image_bytes", {{"data", Bytes}, {"fileName", Path}, {"vaultPath", Path}}, RunsOn::Main,
         [](Args& a, CommandContext&) {
           return as_string(fs::save_image_bytes(a.bytes("data"), a.string("fileName"), a.string("vaultPath")));
         }, {}});
  d.add({"watch_vault", {{"path", Path}}, RunsOn::Main,
         [](Args& a, CommandContext& c) { return as_null(watch_vault(c.watcher, c.events, a.string("path"))); },
         {}});
  d.add({"unwatch_vault", {}, RunsOn::Main,
         [](Args&, CommandContext& c) { return as_null(unwatch_vault(c.watcher)); }, {}});
}

}  // namespace

void register_commands(Dispatcher& dispatcher) {
  add_file_commands(dispatcher);
  add_vault_commands(dispatcher);
}

}  // namespace dravo
