/*
 * Runs operations on worker threads that share one waiting list. Adding an operation wakes or
 * starts a worker, which moves the front operation to the running list, starts it without the
 * queue's lock and then takes it off again. Each operation guards its flags with its own mutex.
 * cancelAllOperations() takes that mutex while holding the queue's, so code holding an operation's
 * mutex must not take the queue's.
 */
#include "os/core/OperationQueue.h"

#include <algorithm>

namespace os {

std::shared_ptr<Operation> Operation::create(Body body)
{
    return std::shared_ptr<Operation>(new Operation(std::move(body)));
}

void Operation::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
}

bool Operation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool Operation::isExecuting() const
{
    std::lock_guard lock(m_mutex);
    return m_executing;
}

bool Operation::isFinished() const
{
    std::lock_guard lock(m_mutex);
    return m_finished;
}

void Operation::waitUntilFinished() const
{
    std::unique_lock lock(m_mutex);
    m_finishedCondition.wait(lock, [this] { return m_finished; });
}

void Operation::start()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_finished || m_executing)
            return;
        // A cancelled operation still becomes finished, or waitUntilFinished() would block
        // forever.
        if (m_cancelled) {
            m_finished = true;
            m_finishedCondition.notify_all();
            return;
        }
        m_executing = true;
    }
    // The body runs with the mutex released, so it can ask isCancelled() and other threads can
    // cancel it meanwhile.
    if (m_body)
        m_body(*this);
    std::lock_guard lock(m_mutex);
    m_executing = false;
    m_finished = true;
    m_finishedCondition.notify_all();
}

int OperationQueue::defaultConcurrency()
{
    // hardware_concurrency() may return 0 when the count is unknown; the result is then 2.
    return std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
}

OperationQueue::OperationQueue(int maxConcurrentOperationCount)
    : m_maxConcurrent(std::max(1, maxConcurrentOperationCount))
{
}

OperationQueue::~OperationQueue()
{
    waitUntilAllOperationsAreFinished();
    {
        // The flag changes under the mutex so that a worker about to sleep cannot miss the
        // notification.
        std::lock_guard lock(m_mutex);
        m_shuttingDown = true;
    }
    m_workAvailable.notify_all();
    for (auto& worker : m_workers)
        worker.join();
}

// With one idle worker and a limit of 4, two quick additions leave 2 waiting against 1 idle, so
// the second one starts another worker.
void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    if (!operation)
        return;
    std::lock_guard lock(m_mutex);
    m_waiting.push_back(std::move(operation));
    if (m_idleWorkers > 0)
        m_workAvailable.notify_one();
    // An idle worker woken for earlier work has not taken it yet: count the
    // waiting operations against the idle workers, not just the idle ones.
    if (static_cast<int>(m_waiting.size()) > m_idleWorkers && static_cast<int>(m_workers.size()) < m_maxConcurrent)
        m_workers.emplace_back([this] { workerLoop(); });
}

std::shared_ptr<Operation> OperationQueue::addOperation(Operation::Body body)
{
    auto operation = Operation::create(std::move(body));
    addOperation(operation);
    return operation;
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_mutex);
    for (auto& operation : m_waiting)
        operation->cancel();
    for (auto& operation : m_running)
        operation->cancel();
}

// Must not be called from an operation of this queue: that operation stays in m_running until its
// body returns, so the wait would never end.
void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_waiting.empty() && m_running.empty(); });
}

size_t OperationQueue::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_waiting.size() + m_running.size();
}

int OperationQueue::maxConcurrentOperationCount() const
{
    return m_maxConcurrent;
}

void OperationQueue::workerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idleWorkers;
        m_workAvailable.wait(lock, [this] { return m_shuttingDown || !m_waiting.empty(); });
        --m_idleWorkers;
        if (m_waiting.empty())
            return; // shutting down with nothing left
        auto operation = std::move(m_waiting.front());
        m_waiting.pop_front();
        // Done under the same lock as the removal from m_waiting, so no waiter sees both lists
        // empty in between.
        m_running.push_back(operation);
        lock.unlock();
        operation->start();
        lock.lock();
        std::erase(m_running, operation);
        if (m_waiting.empty() && m_running.empty())
            m_idle.notify_all();
    }
}

}
