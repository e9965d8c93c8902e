#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace os {

// One unit of work for an OperationQueue. Cancelling an operation that has
// not started means it never runs; a running operation sees isCancelled()
// and may stop early.
class Operation {
public:
    using Body = std::function<void(Operation&)>;

    static std::shared_ptr<Operation> create(Body body);

    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    // True once the body returned, or once a cancelled operation was dropped.
    bool isFinished() const;
    void waitUntilFinished() const;

private:
    friend class OperationQueue;
    explicit Operation(Body body)
        : m_body(std::move(body))
    {
    }
    // Runs the body unless cancelled; marks the operation finished.
    void start();

    Body m_body;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_finishedCondition;
    bool m_cancelled = false;
    bool m_executing = false;
    bool m_finished = false;
};

// Runs operations on a pool of worker threads, at most
// maxConcurrentOperationCount at a time, in the order they were added.
// Workers are started when work arrives and stay until the queue goes. The
// destructor waits until every operation added has finished.
class OperationQueue {
public:
    explicit OperationQueue(int maxConcurrentOperationCount = defaultConcurrency());
    ~OperationQueue();
    OperationQueue(const OperationQueue&) = delete;
    OperationQueue& operator=(const OperationQueue&) = delete;

    static int defaultConcurrency();

    void addOperation(std::shared_ptr<Operation> operation);
    std::shared_ptr<Operation> addOperation(Operation::Body body);
    // Cancels every operation waiting or running.
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();
    // Operations waiting or running.
    size_t operationCount() const;
    int maxConcurrentOperationCount() const;

private:
    void workerLoop();

    const int m_maxConcurrent;
    mutable std::mutex m_mutex;
    std::condition_variable m_workAvailable;
    std::condition_variable m_idle;
    std::deque<std::shared_ptr<Operation>> m_waiting;
    std::vector<std::shared_ptr<Operation>> m_running;
    std::vector<std::thread> m_workers;
    int m_idleWorkers = 0;
    bool m_shuttingDown = false;
};

}
