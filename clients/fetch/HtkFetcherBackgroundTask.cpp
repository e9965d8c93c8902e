/*
 * Opens and ends one task at a time through the caller's functions, with identifier 0 standing for
 * none.
 */
#include "clients/fetch/HtkFetcherBackgroundTask.h"

void HtkFetcherBackgroundTask::begin(Tasks tasks, std::function<void()> expired)
{
    m_tasks = std::move(tasks);
    m_identifier = m_tasks.begin(std::move(expired));
}

void HtkFetcherBackgroundTask::end()
{
    if (m_identifier == 0)
        return;
    uint64_t identifier = m_identifier;
    // Cleared before the call, so a nested end() returns early.
    m_identifier = 0;
    m_tasks.end(identifier);
}
