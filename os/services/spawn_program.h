#pragma once

#include <string>
#include <vector>

// Starting the desktop's helper programs (the URL opener, the mail
// composer): without a shell, so no argument is ever read as shell syntax.

namespace os {

// Starts `argv[0]` (searched in PATH when it holds no "/") with the
// arguments and does not wait; a detached thread reaps it. False, with a log
// line naming `purpose`, when it cannot be started. Requires: argv not empty.
bool spawnDetached(const std::vector<std::string>& argv, const char* purpose);

// Whether `program` names an executable file: itself when it holds a "/",
// else the first match in PATH.
bool programExists(const std::string& program);

}
