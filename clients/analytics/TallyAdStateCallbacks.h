#pragma once

#include "os/core/Value.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ad-state callbacks: URLs that tell the service an ad completed a state,
// requested on threads of their own, kept on disk ({"url", "attempts"})
// when they fail and retried in small batches after each start-up report
// that asked for ads.
//
// Threads: any; the saved list is loaded on first use and guarded by one
// process-wide lock.
class TallyAdStateCallbacks {
public:
    static constexpr size_t MaxAdStateCallbacks = 100;
    static constexpr int64_t MaxAdStateAttempts = 5;
    static constexpr size_t AdStateBatchSize = 5;

    // The saved callbacks, loaded from their file on first use.
    static std::vector<os::Dictionary> savedAdStateCallbacks();
    static bool setSavedAdStateCallbacks(const std::vector<os::Dictionary>& callbacks);
    static void addToSavedAdStateCallbacks(os::Dictionary callback);
    static void removeOldAdStateCallbacksIfNecessary(std::vector<os::Dictionary>& callbacks);
    static void removeAdStateCallbackIfExists(const os::Dictionary& callback);
    // Requests the URL on a thread of its own; a failure is saved for retries.
    static void asyncNotifyAdStateCompleted(std::string url);
    static void sendAdStateCompleted(const os::Dictionary& callback);
    static void sendAdStateCompleted(const os::Dictionary& callback, bool saveData);
    // Retries the first five saved callbacks.
    static void sendSavedAdStateCallbacks();

    // Forgets the loaded list (a new process, for tests).
    static void resetProcessState();
};
