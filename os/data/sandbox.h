#pragma once

#include <filesystem>

// The application's sandbox: one home directory holding
//   Documents/        the user's files (saved faces, state lists, movies)
//   Library/          preferences and private files
//   Library/Caches/   data that can be made again
//   tmp/              scratch files
// The home is $VESPERINE_HOME, else $XDG_DATA_HOME/vesperine, else
// ~/.local/share/vesperine. The environment is read on every call, so a test
// that points VESPERINE_HOME elsewhere (see TemporaryHome) gets the new home
// at once. Each function creates its directory (and the parents) when it is
// missing; a directory that cannot be created is logged and its path still
// returned, so the caller's own file operation reports the failure.

namespace os {

std::filesystem::path homeDirectory();
std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();
std::filesystem::path cachesDirectory();
std::filesystem::path preferencesDirectory(); // Library/Preferences
std::filesystem::path temporaryDirectory();
// Where the program's log files go (not created here): Library/Logs of
// $VESPERINE_HOME when that is set, else $XDG_STATE_HOME/vesperine, else
// ~/.local/state/vesperine.
std::filesystem::path logsDirectory();

}
