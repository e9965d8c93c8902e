#include "os/core/Thread.h"

#include "os/core/reused_stack_thread.h"

#include <condition_variable>
#include <future>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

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

namespace {

// What a detached thread runs: names its Thread, hands it to the starter,
// runs the body and counts itself done; `bodyDone` runs once what the body
// holds is gone.
struct DetachedBody {
    std::promise<std::shared_ptr<Thread>> started;
    std::function<void()> body;
    std::string name;
    std::function<void()> bodyDone;

    void run()
    {
        auto self = Thread::current();
        self->setName(std::move(name));
        started.set_value(self);
        body();
        body = nullptr; // what the body holds goes before the thread counts as done
        if (bodyDone)
            bodyDone();
        countThread(-1);
    }

    // +1 for a thread about to start, -1 for one whose body is done (or
    // that could not start).
    static void countThread(int change)
    {
        DetachedThreads& threads = detachedThreads();
        std::lock_guard lock(threads.mutex);
        threads.running += change;
        threads.done.notify_all();
    }
};

// A stack kept for threads of detachThreadOnReusedStack, with a guard page
// below it. `user` is the last thread that ran on it; `inUse` is cleared
// when that thread's body is done, and the next user joins it (waits for it
// to end completely) before it takes the stack. All but `mapping` change
// under the pool's mutex only, or by the one that holds the stack in use.
struct ReusedStack {
    void* mapping = nullptr;
    size_t mappingSize = 0;
    pthread_t user{};
    bool hasUser = false;
    bool inUse = false;
};

constexpr size_t kReusedStackSize = 8u << 20;
constexpr size_t kMaxReusedStacks = 4;

// Never destroyed: threads may still be ending while the process exits.
struct ReusedStacks {
    std::mutex mutex;
    std::vector<ReusedStack*> stacks;
};

ReusedStacks& reusedStacks()
{
    static auto* stacks = new ReusedStacks;
    return *stacks;
}

// A kept stack no thread is in, marked in use; nullptr when every one is in
// use and no other may be made.
ReusedStack* takeReusedStack()
{
    ReusedStacks& pool = reusedStacks();
    ReusedStack* taken = nullptr;
    {
        std::lock_guard lock(pool.mutex);
        for (ReusedStack* stack : pool.stacks) {
            if (!stack->inUse) {
                taken = stack;
                break;
            }
        }
        if (!taken && pool.stacks.size() < kMaxReusedStacks) {
            const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
            void* mapping =
                ::mmap(nullptr, kReusedStackSize + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (mapping == MAP_FAILED)
                return nullptr;
            ::mprotect(mapping, page, PROT_NONE);
            taken = new ReusedStack{mapping, kReusedStackSize + page};
            pool.stacks.push_back(taken);
        }
        if (!taken)
            return nullptr;
        taken->inUse = true;
    }
    if (taken->hasUser) {
        ::pthread_join(taken->user, nullptr);
        taken->hasUser = false;
    }
    return taken;
}

void releaseReusedStack(ReusedStack* stack)
{
    std::lock_guard lock(reusedStacks().mutex);
    stack->inUse = false;
}

void* runDetachedBody(void* argument)
{
    std::unique_ptr<DetachedBody> detached(static_cast<DetachedBody*>(argument));
    detached->run();
    return nullptr;
}

} // namespace

std::shared_ptr<Thread> detachThread(std::function<void()> body, std::string name)
{
    auto detached = std::make_unique<DetachedBody>();
    detached->body = std::move(body);
    detached->name = std::move(name);
    auto handle = detached->started.get_future();
    DetachedBody::countThread(+1);
    std::thread([detached = std::move(detached)] { detached->run(); }).detach();
    return handle.get();
}

std::shared_ptr<Thread> detachThreadOnReusedStack(std::function<void()> body, std::string name)
{
    ReusedStack* stack = takeReusedStack();
    if (!stack)
        return detachThread(std::move(body), std::move(name));
    auto detached = std::make_unique<DetachedBody>();
    detached->body = std::move(body);
    detached->name = std::move(name);
    detached->bodyDone = [stack] { releaseReusedStack(stack); };
    auto handle = detached->started.get_future();

    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    pthread_attr_t attributes;
    ::pthread_attr_init(&attributes);
    ::pthread_attr_setstack(&attributes, static_cast<char*>(stack->mapping) + page, stack->mappingSize - page);
    DetachedBody::countThread(+1);
    int created = 0;
    {
        // The thread gives the stack back under this lock: only once it is
        // known as the stack's user, whom the next taker joins.
        std::lock_guard lock(reusedStacks().mutex);
        created = ::pthread_create(&stack->user, &attributes, runDetachedBody, detached.get());
        stack->hasUser = created == 0;
    }
    ::pthread_attr_destroy(&attributes);
    if (created != 0) {
        DetachedBody::countThread(-1);
        releaseReusedStack(stack);
        return detachThread(std::move(detached->body), std::move(detached->name));
    }
    detached.release(); // the thread owns it now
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
