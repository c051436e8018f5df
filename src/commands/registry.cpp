#include "commands/registry.hpp"

#include "bridge/json.hpp"
#include "commands/fs_files.hpp"

namespace dravo {
namespace {

constexpr std::string_view kNull = "null";

CommandResult as_null(const fs::Status& status) {
  if (!status) return std::unexpected(status.error());
  return std::string(kNull);
}

CommandResult not_available(std::string_view name) {
  return std::unexpected(std::string("The command '") + std::string(name) + "' is not available yet");
}

void add_file_commands(Dispatcher& d) {
  using enum ArgType;
  d.add({"read_file", {{"path", String}}, RunsOn::Main, [](Args& a, CommandContext&) -> CommandResult {
           auto text = fs::read_file(a.string("path"));
           if (!text) return std::unexpected(text.error());
           return json::quote(*text);
         }, {}});
  d.add({"read_file_bytes", {{"path", String}}, RunsOn::Main, [](Args& a, CommandContext&) -> CommandResult {
           auto bytes = fs::read_file_bytes(a.string("path"));
           if (!bytes) return std::unexpected(bytes.error());
           std::string out;
           json::append_bytes(out, *bytes);
           return out;
         }, {}});
  d.add({"write_file", {{"path", String}, {"content", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::write_file(a.string("path"), a.string("content"))); }, {}});
  d.add({"write_file_bytes", {{"path", String}, {"data", Bytes}}, RunsOn::Main,
         [](Args& a, CommandContext&) {
           const auto& data = a.bytes("data");
           std::string_view view(reinterpret_cast<const char*>(data.data()), data.size());
           return as_null(fs::write_file(a.string("path"), view));
         }, {}});
  d.add({"create_file", {{"path", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::create_file(a.string("path"))); }, {}});
  d.add({"rename_file", {{"oldPath", String}, {"newPath", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::rename_file(a.string("oldPath"), a.string("newPath"))); }, {}});
  d.add({"delete_file", {{"path", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::delete_file(a.string("path"))); }, {}});
  d.add({"create_folder", {{"path", String}}, RunsOn::Main,
         [](Args& a, CommandContext&) { return as_null(fs::create_folder(a.string("path"))); }, {}});
}

void add_placeholder(Dispatcher& d, std::string name, std::vector<ArgSpec> args, RunsOn runs_on,
                     std::string_view task_failed = {}) {
  std::string label = name;
  d.add({std::move(name), std::move(args), runs_on,
         [label](Args&, CommandContext&) { return not_available(label); }, task_failed});
}

void add_vault_commands(Dispatcher& d) {
  using enum ArgType;
  add_placeholder(d, "list_vault", {{"path", String}}, RunsOn::Worker, "list_vault task failed: {}");
  add_placeholder(d, "list_subdirs", {{"path", String}}, RunsOn::Worker, "list_subdirs task failed: {}");
  add_placeholder(d, "copy_directory", {{"src", String}, {"dest", String}}, RunsOn::Worker, "Copy task failed: {}");
  add_placeholder(d, "search_vault", {{"vaultPath", String}, {"query", String}, {"caseSensitive", Bool}}, RunsOn::Main);
  add_placeholder(d, "find_bib_files", {{"vaultPath", String}}, RunsOn::Main);
  add_placeholder(d, "copy_image_to_assets", {{"srcPath", String}, {"vaultPath", String}}, RunsOn::Main);
  add_placeholder(d, "save_image_bytes", {{"data", Bytes}, {"fileName", String}, {"vaultPath", String}}, RunsOn::Main);
  add_placeholder(d, "watch_vault", {{"path", String}}, RunsOn::Main);
  add_placeholder(d, "unwatch_vault", {}, RunsOn::Main);
}

}  // namespace

void register_commands(Dispatcher& dispatcher) {
  add_file_commands(dispatcher);
  add_vault_commands(dispatcher);
}

}  // namespace dravo
