#pragma once

#include <filesystem>

// The application's sandbox: one home directory holding
//   Documents/        the user's files (saved faces, state lists, movies)
//   Library/          private files (keychain file, store ledger, ...)
//   tmp/              scratch files
// and the preferences and caches, which follow the desktop's folders:
//   preferences       $XDG_CONFIG_HOME/vesperine (~/.config/vesperine)
//   caches            $XDG_CACHE_HOME/vesperine (~/.cache/vesperine), data
//                     that can be made again
// The home is $VESPERINE_HOME, else $XDG_DATA_HOME/vesperine, else
// ~/.local/share/vesperine. When VESPERINE_HOME is set, everything stays
// under it: the preferences in Library/Preferences, the caches in
// Library/Caches. An XDG variable that is empty or not an absolute path is
// ignored. The environment is read on every call, so a test that points
// VESPERINE_HOME elsewhere (see TemporaryHome) gets the new home at once.
// Each function creates its directory (and the parents) when it is missing;
// a directory that cannot be created is logged and its path still returned,
// so the caller's own file operation reports the failure.

namespace os {

std::filesystem::path homeDirectory();
std::filesystem::path documentsDirectory();
std::filesystem::path libraryDirectory();
std::filesystem::path cachesDirectory();
std::filesystem::path preferencesDirectory();
std::filesystem::path temporaryDirectory();
// Where the program's log files go (not created here): Library/Logs of
// $VESPERINE_HOME when that is set, else $XDG_STATE_HOME/vesperine, else
// ~/.local/state/vesperine.
std::filesystem::path logsDirectory();

// Earlier versions kept the preferences and caches in Library/Preferences
// and Library/Caches of the home also without VESPERINE_HOME. This moves
// what is there into preferencesDirectory() and cachesDirectory(), entry by
// entry; where an entry of the same name is at the new place already, that
// one stays and the earlier one is moved beside it as "<name>.earlier". An
// entry that cannot be moved is left where it was (logged). The emptied old
// folders are removed. Nothing happens when VESPERINE_HOME
// is set or there is nothing to move. Call at start, before anything reads
// the preferences.
void moveEarlierPreferencesAndCaches();

}
