#pragma once

#include <cstdint>
#include <functional>

// The platform background task a fetcher may run inside, so that the fetch
// goes on for a while when the application leaves the foreground.
class HtkFetcherBackgroundTask {
public:
    // Opens a task whose expiration handler may be called on any thread;
    // and ends it.
    struct Tasks {
        std::function<uint64_t(std::function<void()> expirationHandler)> begin;
        std::function<void(uint64_t identifier)> end;
    };

    // Opens a task through `tasks`; `expired` is called when its time runs out.
    void begin(Tasks tasks, std::function<void()> expired);
    // Ends the open task, if any, through the tasks that opened it.
    void end();
    // Forgets the open task without ending it (a new fetch begins).
    void forget() { m_identifier = 0; }
    bool isOpen() const { return m_identifier != 0; }

private:
    Tasks m_tasks;
    uint64_t m_identifier = 0;
};
