#include "os/services/background_task.h"

#include <map>
#include <mutex>

namespace os {

namespace {

std::mutex tasksMutex;
BackgroundTaskIdentifier lastIdentifier = InvalidBackgroundTask;
std::map<BackgroundTaskIdentifier, std::function<void()>> openTasks;

}

BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler)
{
    std::lock_guard lock(tasksMutex);
    BackgroundTaskIdentifier identifier = ++lastIdentifier;
    openTasks.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    std::lock_guard lock(tasksMutex);
    openTasks.erase(identifier);
}

bool isBackgroundTaskOpen(BackgroundTaskIdentifier identifier)
{
    std::lock_guard lock(tasksMutex);
    return openTasks.contains(identifier);
}

int openBackgroundTaskCount()
{
    std::lock_guard lock(tasksMutex);
    return static_cast<int>(openTasks.size());
}

}
