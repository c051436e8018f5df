#pragma once
// The command-line hand-off: a Markdown file named as the first argument is passed to the page
// as the `open-file` event, half a second after start. Portable; no GTK.

#include <string>
#include <vector>
#include <optional>

#include "bridge/executor.hpp"

namespace dravo {

/// The path to hand over, if the first argument (args[0] is the program) ends in lower-case
/// ".md" and names an existing regular file. Further arguments are ignored.
[[nodiscard]] std::optional<std::string> handoff_path(const std::vector<std::string>& args);

/// Starts the short-lived thread that waits `delay_ms` and emits `open-file` with `path`.
/// A failed emission writes one line to stderr. Throws std::system_error if the thread cannot
/// be started.
void start_handoff(EventSink& events, std::string path, int delay_ms = 500);

}  // namespace dravo
