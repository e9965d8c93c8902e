#pragma once

#include <string_view>

// The application's activity notifications, posted on the default
// notification centre (no object, on the main thread) by the application
// object as its launch has finished (after the delegate's
// applicationDidFinishLaunching), as it becomes active, is about to stop being active,
// goes to the background (its window minimised), is about to come back to
// the foreground (the window restored) and is about to end. Clients that follow the application's life by
// themselves observe them.

namespace os {

inline constexpr std::string_view ApplicationDidFinishLaunchingNotification =
    "ApplicationDidFinishLaunchingNotification";
inline constexpr std::string_view ApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";
inline constexpr std::string_view ApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr std::string_view ApplicationDidEnterBackgroundNotification =
    "ApplicationDidEnterBackgroundNotification";
inline constexpr std::string_view ApplicationWillEnterForegroundNotification =
    "ApplicationWillEnterForegroundNotification";
inline constexpr std::string_view ApplicationWillTerminateNotification = "ApplicationWillTerminateNotification";

}
