// dravo-invoke: calls one bridge command from the command line, through the same dispatcher
// the window uses.
//
//   dravo-invoke COMMAND [JSON-ARGS | -]
//   dravo-invoke --watch PATH
//
// Prints one JSON value: the result (exit 0), the command's message as a JSON string (exit 1),
// or the bridge's own error as a JSON string (exit 2). "-" reads the arguments from stdin.
// With --watch it calls watch_vault for PATH, prints the answer, and then prints every event
// as one line {"event":NAME,"payload":...} until interrupted or until stdin closes.

#include <sys/stat.h>

#include <cstdio>
#include <vector>
#include <string>

#include "bridge/dispatcher.hpp"
#include "commands/registry.hpp"
#include "commands/watcher.hpp"
#include "commands/watcher_state.hpp"
#include "tools/cli_loop.hpp"

namespace {

int print_and_exit(const std::string& json, int code) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
  return code;
}

// Large arguments (a 10 MB image is ~37 MB of JSON) are read in big blocks into a string sized
// from the file when stdin is one, so the text is held once, not once per doubling.
std::string read_all_stdin() {
  std::string text;
  struct stat st {};
  if (::fstat(0, &st) == 0 && S_ISREG(st.st_mode)) text.reserve(static_cast<std::size_t>(st.st_size));
  std::vector<char> block(std::size_t{1} << 20);
  while (std::size_t n = std::fread(block.data(), 1, block.size(), stdin)) text.append(block.data(), n);
  return text;
}

int usage_error(const std::string& text) { return print_and_exit(dravo::json::quote(text), 2); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    return usage_error("usage: dravo-invoke COMMAND [JSON-ARGS | -] | --watch PATH");
  }
  std::string command = argv[1];
  std::string args = "{}";
  const bool watching = command == "--watch";
  if (watching) {
    if (argc != 3) return usage_error("usage: dravo-invoke --watch PATH");
    command = "watch_vault";
    args = "{\"path\":" + dravo::json::quote(argv[2]) + "}";
  } else if (argc == 3) {
    args = argv[2];
    if (args == "-") args = read_all_stdin();
  }

  dravo::cli::Loop loop;
  dravo::cli::PrintingSink sink;
  dravo::WatcherState watcher;
  dravo::Dispatcher dispatcher(loop, {sink, watcher});
  dravo::register_commands(dispatcher);

  bool answered = false;
  dravo::Outcome outcome;
  loop.post([&] {
    dispatcher.dispatch(command, args, [&](dravo::Outcome o) {
      outcome = std::move(o);
      answered = true;
    });
  });
  loop.run_until([&] { return answered; });

  if (watching && outcome.status == dravo::Outcome::Status::Ok) {
    print_and_exit(outcome.body, 0);
    // Events arrive on the watcher's thread and print themselves; wait here for stdin to close.
    char buf[4096];
    while (std::fread(buf, 1, sizeof buf, stdin) > 0) {
    }
    (void)dravo::unwatch_vault(watcher);
    return 0;
  }

  switch (outcome.status) {
    case dravo::Outcome::Status::Ok: return print_and_exit(outcome.body, 0);
    case dravo::Outcome::Status::Failed: return print_and_exit(dravo::json::quote(outcome.body), 1);
    case dravo::Outcome::Status::BridgeError: return print_and_exit(dravo::json::quote(outcome.body), 2);
  }
  return 2;
}
