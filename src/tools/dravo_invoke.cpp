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
//
// It runs the command itself, in this process, with the rights of whoever started it: it talks
// to no running window and opens no channel another program could call.
// On Windows the arguments are read from the wide command line (UTF-8 from then on, as on
// Linux), and stdin and stdout carry bytes as they are, never translated as text.

#include <sys/stat.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/win/paths.hpp"
#endif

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

/// The program's arguments in UTF-8. On Windows `argv` holds them in the local code page, which
/// cannot spell every file name, so they are taken again from the wide command line.
std::vector<std::string> arguments(int argc, char** argv) {
#ifdef _WIN32
  (void)argc;
  (void)argv;
  std::vector<std::string> out;
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  for (int i = 0; wide && i < count; ++i) out.push_back(dravo::win::narrow(wide[i]));
  if (wide) ::LocalFree(wide);
  (void)_setmode(_fileno(stdin), _O_BINARY);
  (void)_setmode(_fileno(stdout), _O_BINARY);
  return out;
#else
  return {argv, argv + argc};
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> argument = arguments(argc, argv);
  if (argument.size() < 2 || argument.size() > 3) {
    return usage_error("usage: dravo-invoke COMMAND [JSON-ARGS | -] | --watch PATH");
  }
  std::string command = argument[1];
  std::string args = "{}";
  const bool watching = command == "--watch";
  if (watching) {
    if (argument.size() != 3) return usage_error("usage: dravo-invoke --watch PATH");
    command = "watch_vault";
    args = "{\"path\":" + dravo::json::quote(argument[2]) + "}";
  } else if (argument.size() == 3) {
    args = argument[2];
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
