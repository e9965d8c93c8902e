#pragma once

#include <mutex>

namespace os {

// A lock the owning thread may take again while holding it; each lock()
// needs its unlock(). Works with std::lock_guard and std::unique_lock.
// For a plain lock use std::mutex.
class RecursiveLock {
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    // Takes the lock when that is possible without waiting.
    bool tryLock() { return m_mutex.try_lock(); }
    bool try_lock() { return tryLock(); }

private:
    std::recursive_mutex m_mutex;
};

}
