#pragma once
// The seventeen commands the page may call, with their argument keys, types and threads.

#include "bridge/dispatcher.hpp"

namespace dravo {

/// Registers every command on `dispatcher`. Called once at start, on the main thread.
void register_commands(Dispatcher& dispatcher);

}  // namespace dravo
