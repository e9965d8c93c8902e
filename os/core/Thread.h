#pragma once

#include "os/core/RunLoop.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

namespace os {

// A thread's identity and its run loop. Thread::current() works on every
// thread, also those not started here; two handles name the same thread
// exactly when they are the same object (compare the pointers).
class Thread {
public:
    static std::shared_ptr<Thread> current();
    // The process's main thread (the one whose kernel id is the process id).
    static std::shared_ptr<Thread> main();

    bool isMainThread() const;
    pid_t id() const { return m_id; }
    const std::shared_ptr<RunLoop>& runLoop() const { return m_runLoop; }
    // Whether the thread has ended; performs sent to it are dropped.
    bool isFinished() const;

    std::string name() const;
    void setName(std::string name);

    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

private:
    friend struct CurrentThreadHolder;
    explicit Thread(pid_t id);
    void finish();

    pid_t m_id;
    std::shared_ptr<RunLoop> m_runLoop;
    mutable std::mutex m_mutex;
    std::string m_name;
    bool m_finished = false;
};

// Starts a new thread running `body`; nobody joins it. The returned handle
// is valid at once (its run loop can take performs before `body` starts).
std::shared_ptr<Thread> detachThread(std::function<void()> body, std::string name = {});

// Waits until every thread started by detachThread has returned from its
// body, at most `limit`; true when none is left running.
bool waitForDetachedThreads(std::chrono::milliseconds limit);

bool isMainThread();

// Runs `task` on the main thread's run loop in the common modes. With
// `wait`, returns only after the task ran (at once when called on the main
// thread).
void performOnMainThread(std::function<void()> task, bool wait);

// Runs `task` on `thread`'s run loop in `modes`; with `wait`, returns after
// it ran (at once on that thread itself). Tasks for an ended thread are
// dropped. Returns false when the task was dropped.
bool performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> task, bool wait,
    RunLoop::Modes modes = {std::string(RunLoop::CommonModes)});

}
