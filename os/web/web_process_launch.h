#pragma once

// Launches of the web engine's processes that failed, stopped before the
// engine sees them.
//
// The engine starts a process and waits, on a socket that passes
// credentials (a Unix sequenced-packet socket with SO_PASSCRED), for the
// new process to send its process id. A process that ends before it does
// (it cannot load, or is killed at once) leaves that socket at its end, and
// the engine then ends the whole program (a GLib error: SIGTRAP, exit
// status 133). Such a socket, found ready by a poll of the engine's main
// context, is quieted instead: another socket that never becomes readable
// takes its descriptor number, so the engine keeps waiting for that launch
// and the program goes on. The pages that needed the process are given up
// by the caller (web_engine.h).

#include <glib.h>

#include <vector>

namespace os {

// Quiets the launch sockets at their end among `fds` (as a poll left them)
// and clears what the poll found on them. Answers how many there were.
int stopFailedLaunches(std::vector<GPollFD>& fds);

// Whether `fd` is a launch socket whose process ended without sending its
// id (the socket's peer is gone and nothing is left to read).
bool isFailedLaunchSocket(int fd);

} // namespace os
