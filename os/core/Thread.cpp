#include "os/core/Thread.h"

#include <condition_variable>
#include <future>
#include <thread>
#include <unistd.h>

namespace os {

// Owns the Thread object of a thread that is not the main thread; marks it
// finished when the thread ends.
struct CurrentThreadHolder {
    std::shared_ptr<Thread> thread;
    ~CurrentThreadHolder()
    {
        if (thread)
            thread->finish();
    }
};

namespace {

thread_local CurrentThreadHolder t_current;

// The detached threads still in their bodies. Never destroyed: they may
// still be running while the process exits.
struct DetachedThreads {
    std::mutex mutex;
    std::condition_variable done;
    int running = 0;
};

DetachedThreads& detachedThreads()
{
    static auto* threads = new DetachedThreads;
    return *threads;
}

}

Thread::Thread(pid_t id)
    : m_id(id)
    , m_runLoop(RunLoop::make(id))
{
}

std::shared_ptr<Thread> Thread::main()
{
    // Never destroyed: detached threads may still send work to the main
    // thread while the process exits.
    static const auto* mainThread = new std::shared_ptr<Thread>(new Thread(getpid()));
    return *mainThread;
}

std::shared_ptr<Thread> Thread::current()
{
    if (gettid() == getpid())
        return main();
    if (!t_current.thread)
        t_current.thread.reset(new Thread(gettid()));
    return t_current.thread;
}

bool Thread::isMainThread() const
{
    return m_id == getpid();
}

bool Thread::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

std::string Thread::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Thread::setName(std::string name)
{
    std::lock_guard lock(m_mutex);
    m_name = std::move(name);
}

void Thread::finish()
{
    {
        std::lock_guard lock(m_mutex);
        m_finished = true;
    }
    m_runLoop->threadDidExit();
}

std::shared_ptr<Thread> detachThread(std::function<void()> body, std::string name)
{
    std::promise<std::shared_ptr<Thread>> started;
    auto handle = started.get_future();
    DetachedThreads& threads = detachedThreads();
    {
        std::lock_guard lock(threads.mutex);
        ++threads.running;
    }
    std::thread([&threads, started = std::move(started), body = std::move(body), name = std::move(name)]() mutable {
        auto self = Thread::current();
        self->setName(std::move(name));
        started.set_value(self);
        body();
        body = nullptr; // what the body holds goes before the thread counts as done
        std::lock_guard lock(threads.mutex);
        --threads.running;
        threads.done.notify_all();
    }).detach();
    return handle.get();
}

bool waitForDetachedThreads(std::chrono::milliseconds limit)
{
    DetachedThreads& threads = detachedThreads();
    std::unique_lock lock(threads.mutex);
    return threads.done.wait_for(lock, limit, [&] { return threads.running == 0; });
}

bool isMainThread()
{
    return gettid() == getpid();
}

void performOnMainThread(std::function<void()> task, bool wait)
{
    performOnThread(Thread::main(), std::move(task), wait);
}

bool performOnThread(const std::shared_ptr<Thread>& thread, std::function<void()> task, bool wait, RunLoop::Modes modes)
{
    if (!thread || thread->isFinished())
        return false;
    if (wait)
        return thread->runLoop()->performAndWait(std::move(task), std::move(modes));
    thread->runLoop()->perform(std::move(task), std::move(modes));
    return true;
}

}
