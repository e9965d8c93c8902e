/*
 * Requests ad-state URLs and keeps the failed ones for later tries. A notification starts with 0
 * attempts on a detached thread; a failure raises the count and appends the callback to a list in
 * memory, which is written to disk at once or at the end of a retry batch. That list is shared by
 * the whole process under one mutex. The mutex is not held during HTTP requests, so other threads
 * may change the list between the copying of a batch and its removal.
 */
#include "clients/analytics/TallyAdStateCallbacks.h"

#include "clients/analytics/TallyHTTPEater.h"
#include "clients/analytics/TallyReportSender.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/data/atomic_file.h"
#include "os/data/keyed_archive.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace {

// The saved callbacks, loaded on first use; `mutex` guards both.
struct SavedCallbacks {
    std::mutex mutex;
    bool loaded = false;
    std::vector<os::Dictionary> callbacks;
};

SavedCallbacks& savedCallbacks()
{
    // A local static is initialised once, even when several threads make the first call together.
    static SavedCallbacks saved;
    return saved;
}

// Loads the list on first use. Requires: the callbacks mutex is held.
std::vector<os::Dictionary>& loadedCallbacks()
{
    auto& state = savedCallbacks();
    if (state.loaded)
        return state.callbacks;
    // Set before the file is read, so a missing or damaged file is tried once and not again at
    // each call.
    state.loaded = true;
    auto path = TallyStoredFiles::adStateCallbacksFilePath();
    os::Error error;
    auto archived = os::unarchiveValueFromFile(path, &error);
    bool valid = archived && archived->isArray();
    // The first entry without a string "url" and an integer "attempts" ends the loop, and the
    // whole list is then given up: nine good entries and one bad one load as none.
    for (size_t i = 0; valid && i < archived->asArray().size(); ++i) {
        const os::Value& callback = archived->asArray()[i];
        const os::Value* url = callback.get("url");
        const os::Value* attempts = callback.get("attempts");
        valid = callback.isDictionary() && url && url->isString() && attempts && attempts->isInteger();
        if (valid)
            state.callbacks.push_back(callback.asDictionary());
    }
    // A file that does not exist is normal and passes silently. After other failures the entries
    // copied so far are dropped and the file is deleted, so that the next process does not stumble
    // over it again.
    if (!valid && !(error.domain == os::FileErrorDomain && error.code == ENOENT)) {
        TallyUtil::debugLog("main: Caught %s: %s", archived ? "WrongKind" : "Undecodable",
            archived ? "not a list of callbacks" : error.localizedDescription().c_str());
        state.callbacks.clear();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return state.callbacks;
}

bool writeCallbacks(const std::vector<os::Dictionary>& callbacks)
{
    auto path = TallyStoredFiles::adStateCallbacksFilePath();
    if (!os::archiveValueToFile(path, os::Array(callbacks.begin(), callbacks.end())))
        return false;
    TallyUtil::addSkipBackupAttributeToItemAtURL(path);
    return true;
}

std::string urlOf(const os::Dictionary& callback)
{
    const os::Value* url = callback.get("url");
    return url && url->isString() ? url->asString() : std::string();
}

}

std::vector<os::Dictionary> TallyAdStateCallbacks::savedAdStateCallbacks()
{
    std::lock_guard lock(savedCallbacks().mutex);
    // The return value is a copy made under the lock, so the caller can walk through it while
    // other threads change the list.
    return loadedCallbacks();
}

bool TallyAdStateCallbacks::setSavedAdStateCallbacks(const std::vector<os::Dictionary>& callbacks)
{
    std::lock_guard lock(savedCallbacks().mutex);
    // The list in memory is replaced even when the write then fails; a false result speaks only of
    // the file.
    loadedCallbacks() = callbacks;
    return writeCallbacks(callbacks);
}

// Changes the list in memory only; writing the file is left to the caller.
void TallyAdStateCallbacks::addToSavedAdStateCallbacks(os::Dictionary callback)
{
    TallyUtil::debugLog(
        "Tally: Add ad state callback [%s] to saved callbacks", os::Value(callback).description().c_str());
    std::lock_guard lock(savedCallbacks().mutex);
    auto& callbacks = loadedCallbacks();
    callbacks.push_back(std::move(callback));
    removeOldAdStateCallbacksIfNecessary(callbacks);
}

// Takes no lock, because addToSavedAdStateCallbacks calls it with the mutex already held. New
// callbacks are appended, so the oldest are at the front: of 103 entries the first 3 go.
void TallyAdStateCallbacks::removeOldAdStateCallbacksIfNecessary(std::vector<os::Dictionary>& callbacks)
{
    if (callbacks.size() <= MaxAdStateCallbacks)
        return;
    size_t surplus = callbacks.size() - MaxAdStateCallbacks;
    TallyUtil::debugLog("Tally: Max ad states allowed[%d] exceeded", static_cast<int>(MaxAdStateCallbacks));
    TallyUtil::debugLog("Tally: Removing [%d] callbacks from saved callbacks", static_cast<int>(surplus));
    callbacks.erase(callbacks.begin(), callbacks.begin() + static_cast<std::ptrdiff_t>(surplus));
}

void TallyAdStateCallbacks::removeAdStateCallbackIfExists(const os::Dictionary& callback)
{
    std::lock_guard lock(savedCallbacks().mutex);
    // Whole dictionaries are compared, so an entry with the same URL but another attempt count
    // stays, while equal duplicates all go. The file is not rewritten here.
    std::erase(loadedCallbacks(), callback);
}

void TallyAdStateCallbacks::asyncNotifyAdStateCompleted(std::string url)
{
    // The thread's function holds its own copy of the callback, since it can run after this call
    // has returned.
    os::Dictionary callback{{"url", std::move(url)}, {"attempts", 0}};
    TallyReportSender::detachSendThread([callback] { sendAdStateCompleted(callback); }, "TallyAdStateCallback");
}

void TallyAdStateCallbacks::sendAdStateCompleted(const os::Dictionary& callback)
{
    bool loaded;
    {
        std::lock_guard lock(savedCallbacks().mutex);
        loaded = savedCallbacks().loaded;
    }
    // A list not loaded so far means this may be the first failure of the process, and it is then
    // written to disk at once. Later failures stay in memory until something else writes the list.
    sendAdStateCompleted(callback, !loaded);
}

void TallyAdStateCallbacks::sendAdStateCompleted(const os::Dictionary& callback, bool saveData)
{
    // The count is raised on a copy. The batch in sendSavedAdStateCallbacks keeps the old count,
    // which its clean-up relies on.
    os::Dictionary attempt = callback;
    std::string url = urlOf(attempt);
    TallyHTTPResponse response = TallyHTTPEater::get(url);
    TallyUtil::debugLog("Tally: HTTP Response for ad state notification [%s]", response.description().c_str());
    if (response.isSuccess()) {
        TallyUtil::debugLog("Tally: sent ad state completed to server at url[%s]", url.c_str());
        return;
    }
    TallyUtil::debugLog("Tally: could not send ad state completed to server for url [%s]", url.c_str());
    const os::Value* attempts = attempt.get("attempts");
    int64_t count = (attempts ? attempts->toInteger() : 0) + 1;
    // The first request counts too: a callback saved with 4 attempts that fails again reaches 5
    // and is dropped, which makes five requests in all.
    if (count >= MaxAdStateAttempts) {
        TallyUtil::debugLog("Exceeded number of attempts for callback[%s]", os::Value(attempt).description().c_str());
        return;
    }
    attempt.set("attempts", count);
    addToSavedAdStateCallbacks(std::move(attempt));
    if (saveData) {
        // addToSavedAdStateCallbacks has released the mutex by now; it is not recursive, so the
        // two locks must not overlap.
        std::lock_guard lock(savedCallbacks().mutex);
        writeCallbacks(loadedCallbacks());
    }
}

void TallyAdStateCallbacks::sendSavedAdStateCallbacks()
{
    try {
        std::vector<os::Dictionary> batch = savedAdStateCallbacks();
        // Cuts the copy down to its five oldest entries; the shared list still holds everything.
        if (batch.size() > AdStateBatchSize)
            batch.resize(AdStateBatchSize);
        for (const os::Dictionary& callback : batch) {
            TallyUtil::debugLog("Attempting to send saved callback[%s]", os::Value(callback).description().c_str());
            sendAdStateCompleted(callback, false);
        }
        std::lock_guard lock(savedCallbacks().mutex);
        TallyUtil::debugLog("Discarded Items count[%d]", static_cast<int>(batch.size()));
        auto& callbacks = loadedCallbacks();
        // Removes what equals an entry as it was when the batch was copied. A callback that failed
        // with 1 attempt was added again with 2, so it no longer matches and survives, while those
        // sent or given up disappear.
        std::erase_if(callbacks, [&](const os::Dictionary& callback) {
            return std::find(batch.begin(), batch.end(), callback) != batch.end();
        });
        writeCallbacks(callbacks);
    } catch (const std::exception& exception) {
        TallyUtil::handleException(exception);
    }
}

// The file is left alone, so the next use of the list reads it again.
void TallyAdStateCallbacks::resetProcessState()
{
    auto& state = savedCallbacks();
    std::lock_guard lock(state.mutex);
    state.loaded = false;
    state.callbacks.clear();
}
