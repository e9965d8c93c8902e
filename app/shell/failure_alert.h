#pragma once

// The alerts of the root's own failures: an OK button, and dismissing them
// changes nothing. Main thread.

#include <string>

namespace app {

// The tag of every failure alert.
inline constexpr int kFailureAlertTag = 2;

// An alert with `messageKey`'s localized text.
void showFailureAlert(const char* messageKey);
// An alert with a message made already (storage failures name their cause).
void showFailureMessage(const std::string& message);

} // namespace app
