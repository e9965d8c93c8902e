#pragma once

#include <cstdint>
#include <functional>

// Background tasks: work the application asks to finish after it stopped
// being active (a report still being sent). A task is open from
// beginBackgroundTask until endBackgroundTask. On this platform the process
// is never suspended, so the expiration handler is kept but never called;
// the application can ask how many tasks are still open before it ends.

namespace os {

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier InvalidBackgroundTask = 0;

// A new open task (never InvalidBackgroundTask).
BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
// Ends the task; an identifier that is not open is ignored.
void endBackgroundTask(BackgroundTaskIdentifier identifier);
bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier);
int openBackgroundTaskCount();

}
