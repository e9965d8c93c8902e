/*
 * Keeps the analytics client's session records, marker and first-use time in archive files,
 * working out each path afresh from the system version, the API key, the agent version and what is
 * already on disk. The saved list is one whole-file value: adding or removing reads it, edits the
 * copy in memory and writes all of it back, with the mutex held across the three steps.
 * savedSessions and setSavedSessions take no lock themselves, so a caller that combines them must
 * hold it. The backup mark follows a successful write, and an unreadable file yields an empty or
 * null result or a new timestamp instead of an error.
 */
#include "clients/analytics/TallyStoredFiles.h"

#include "clients/analytics/TallyAgentFacts.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyUtil.h"
#include "os/data/atomic_file.h"
#include "os/data/damaged_file.h"
#include "os/data/keyed_archive.h"
#include "os/data/sandbox.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

// Guards every read-change-write of the saved-session list.
std::mutex& savedListMutex()
{
    // Built on first use, which the language makes thread-safe. The mutex is not recursive, so
    // code that already holds it must call savedSessions(), not lockedSavedSessions().
    static std::mutex mutex;
    return mutex;
}

std::atomic<int32_t> maxSessionCount = TallyStoredFiles::DefaultMaxSessions;

bool isMissingFile(const os::Error& error)
{
    // The domain is compared too, because an error number has a meaning only within its domain.
    // Absence is the normal state before the first store, and savedSessions() must tell it from
    // damage.
    return error.domain == os::FileErrorDomain && error.code == ENOENT;
}

// "<directory>/<older name>" when that file exists, else the current
// (hidden) name: files of older versions are used where they are.
std::filesystem::path chooseName(const std::string& olderName)
{
    auto directory = TallyStoredFiles::filePathDirectory();
    auto older = directory / olderName;
    // Tested on each call, so the answer changes once a file of the older name appears or goes.
    // Callers that write keep the path in a local, so that the write and the mark meet the same
    // file.
    if (std::filesystem::exists(older))
        return older;
    return directory / ("." + olderName);
}

// Key hash and agent version are both in the name, so a different key or agent version reads and
// writes its own files and does not see these. With hash text 123 and version 89 the stem
// "tallyStored" gives "tallyStored123_89.archive".
std::string sessionFileName(std::string_view stem)
{
    return std::string(stem) + TallyStoredFiles::apiKeyHashText(TallyCurrentSession::classApiKey()) + "_" +
        TallyAgentFacts::getAgentVersion() + ".archive";
}

// Leaves the agent version out, so the time of first use carries over when the agent version
// changes.
std::string initialTimestampName()
{
    return "initialTimestamp" + TallyStoredFiles::apiKeyHashText(TallyCurrentSession::classApiKey()) + ".archive";
}

// The answer is dropped: a file that cannot be marked still counts as written. An atomic write
// renames a new file into place, so the mark has to be set after every write, not just the first.
void markFile(const std::filesystem::path& path)
{
    TallyUtil::addSkipBackupAttributeToItemAtURL(path);
}

}

std::filesystem::path TallyStoredFiles::filePathDirectory()
{
    // Version 5.0 gives 50000 and stays in Caches; 5.0.1 gives 50001 and uses Library.
    // addSkipBackupAttributeToItemAtURL has the same limit, so the Library directory is used just
    // where marking is attempted.
    if (TallyUtil::getSystemVersionAsAnInteger() <= 50000)
        return os::cachesDirectory();
    auto directory = os::libraryDirectory() / "TallyFiles";
    std::error_code ignored;
    // The error-code form does not throw, and an existing directory is no error. If creation
    // fails, the later write reports it.
    std::filesystem::create_directories(directory, ignored);
    return directory;
}

std::filesystem::path TallyStoredFiles::sessionsFilePath()
{
    return chooseName(sessionFileName("tallyStored"));
}

std::filesystem::path TallyStoredFiles::oldSessionsFilePath()
{
    // Built without looking at the disk, so it names the older file whether or not it exists.
    return filePathDirectory() / sessionFileName("tallyStored");
}

std::filesystem::path TallyStoredFiles::currentSessionFilePath()
{
    return chooseName(sessionFileName("tallyCurrent"));
}

std::filesystem::path TallyStoredFiles::oldCurrentSessionFilePath()
{
    return filePathDirectory() / sessionFileName("tallyCurrent");
}

std::filesystem::path TallyStoredFiles::sessionSentFilePath()
{
    return chooseName(sessionFileName("tallySent"));
}

std::filesystem::path TallyStoredFiles::oldSessionSentFilePath()
{
    return filePathDirectory() / sessionFileName("tallySent");
}

std::filesystem::path TallyStoredFiles::initialTimestampFilePath()
{
    return chooseName(initialTimestampName());
}

std::filesystem::path TallyStoredFiles::oldInitialTimestampFilePath()
{
    return filePathDirectory() / initialTimestampName();
}

std::filesystem::path TallyStoredFiles::adStateCallbacksFilePath()
{
    return chooseName(sessionFileName("tallyAdStateCallbacks"));
}

std::filesystem::path TallyStoredFiles::oldAdStateCallbacksFilePath()
{
    return filePathDirectory() / sessionFileName("tallyAdStateCallbacks");
}

std::string TallyStoredFiles::apiKeyHashText(std::string_view apiKey)
{
    // FNV-1a over the key's UTF-8 bytes: stable across launches and builds.
    uint32_t hash = 2166136261u;
    // Unsigned bytes keep values above 127 from being sign-extended into the upper bits of the
    // hash.
    for (unsigned char byte : apiKey) {
        hash ^= byte;
        hash *= 16777619u;
    }
    // The signed cast is part of the file names: a hash of 4294967295 becomes "-1". Printing it
    // unsigned would give half of the possible hashes another name, and their existing files would
    // no longer be found.
    return std::to_string(static_cast<int32_t>(hash));
}

std::vector<os::Bytes> TallyStoredFiles::savedSessions()
{
    auto path = sessionsFilePath();
    os::Error error;
    auto archived = os::unarchiveValueFromFile(path, &error);
    if (!archived) {
        // A missing file is just an empty list. Any other failure moves the file out of the way,
        // so the next write starts a new list without overwriting the damaged one.
        if (!isMissingFile(error))
            os::moveDamagedFileAside(path, "Saved analytics sessions", error.localizedDescription());
        return {};
    }
    auto records = savedSessionsFromArchive(*archived);
    if (!records) {
        os::moveDamagedFileAside(path, "Saved analytics sessions", "not a list of session records");
        return {};
    }
    return std::move(*records);
}

std::optional<std::vector<os::Bytes>> TallyStoredFiles::savedSessionsFromArchive(const os::Value& archive)
{
    if (!archive.isArray())
        return std::nullopt;
    std::vector<os::Bytes> records;
    records.reserve(archive.asArray().size());
    for (const os::Value& record : archive.asArray()) {
        // One element that is not data rejects the whole archive, while an empty array is a valid
        // empty list.
        if (!record.isData())
            return std::nullopt;
        records.push_back(record.asData());
    }
    return records;
}

bool TallyStoredFiles::setSavedSessions(const std::vector<os::Bytes>& records)
{
    auto path = sessionsFilePath();
    os::Error error;
    // Replaces the whole file, and an empty list is written as an empty array rather than removing
    // the file. No trimming happens here; addToSavedSessions() does that first.
    if (!os::archiveValueToFile(path, os::Array(records.begin(), records.end()), &error)) {
        TallyUtil::debugLog(
            "TallyAnalytics: Saved sessions could not be written: %s", error.localizedDescription().c_str());
        return false;
    }
    markFile(path);
    return true;
}

bool TallyStoredFiles::addToSavedSessions(const TallySession& session)
{
    TallyUtil::debugLog("TallyAnalytics: Add session with startTime[%s] to saved sessions",
        session.times().startTime().description().c_str());
    // Encoded before the lock is taken, so other threads wait only for the list work.
    os::Bytes record = session.data();
    std::lock_guard lock(savedListMutex());
    std::vector<os::Bytes> records = savedSessions();
    // A session is in the list once: a crashed session recovered again
    // (the process was killed before its file was gone) takes its old place.
    if (auto stored = TallyReportEncoder::findSession(records, record); stored != records.end())
        *stored = std::move(record);
    else
        records.push_back(std::move(record));
    // Runs after the insertion so that the new record counts: 50 stored plus one drops the oldest.
    // With a maximum of 0 the new record goes as well.
    removeOldSessionsIfNecessary(records);
    return setSavedSessions(records);
}

bool TallyStoredFiles::removeFromSavedSessions(const std::vector<os::Bytes>& sent)
{
    std::lock_guard lock(savedListMutex());
    std::vector<os::Bytes> records = savedSessions();
    bool changed = false;
    for (const os::Bytes& record : sent) {
        // Matches whole records byte for byte, and each sent entry erases at most one: A, A taken
        // from A, B, A leaves B. A record replaced since the send no longer matches and stays.
        if (auto found = std::find(records.begin(), records.end(), record); found != records.end()) {
            records.erase(found);
            changed = true;
        }
    }
    // When nothing matched the file is left alone and the answer is true; false means that the
    // write failed.
    return !changed || setSavedSessions(records);
}

void TallyStoredFiles::removeOldSessionsIfNecessary(std::vector<os::Bytes>& records)
{
    // A negative maximum counts as 0; cast to size_t unclamped, it would become a huge limit and
    // nothing would be dropped.
    int32_t maximum = std::max(maxSessions(), 0);
    if (records.size() <= static_cast<size_t>(maximum))
        return;
    // The front holds the oldest records: 56 with a maximum of 50 gives a surplus of 6, and the
    // first 6 are erased.
    size_t surplus = records.size() - static_cast<size_t>(maximum);
    TallyUtil::debugLog("TallyAnalytics: Max sessions allowed[%d] exceeded", maximum);
    TallyUtil::debugLog("TallyAnalytics: Removing [%d] sessions from saved sessions", static_cast<int>(surplus));
    records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(surplus));
}

void TallyStoredFiles::setMaxSessions(int32_t maximum)
{
    // Does not shorten a list already on disk; the new limit takes effect at the next
    // addToSavedSessions().
    maxSessionCount = maximum;
}

int32_t TallyStoredFiles::maxSessions()
{
    return maxSessionCount;
}

std::vector<os::Bytes> TallyStoredFiles::lockedSavedSessions()
{
    std::lock_guard lock(savedListMutex());
    return savedSessions();
}

bool TallyStoredFiles::writeCurrentSessionArchive(const os::Value& archive)
{
    auto path = currentSessionFilePath();
    os::Error error;
    if (!os::archiveValueToFile(path, archive, &error)) {
        TallyUtil::debugLog("TallyAnalytics: Session could not be saved: %s", error.localizedDescription().c_str());
        return false;
    }
    markFile(path);
    return true;
}

std::shared_ptr<TallySession> TallyStoredFiles::readCurrentSessionFile()
{
    // No error is asked for, so a missing and an undecodable file look alike, and neither is moved
    // aside.
    auto archived = os::unarchiveValueFromFile(currentSessionFilePath());
    return archived ? TallySession::fromArchive(*archived) : nullptr;
}

bool TallyStoredFiles::sentSession()
{
    bool sent = std::filesystem::exists(sessionSentFilePath());
    TallyUtil::debugLog("TallyAnalytics: application sent session[%d]", sent ? 1 : 0);
    return sent;
}

void TallyStoredFiles::setSentSession()
{
    auto path = sessionSentFilePath();
    // An existing marker is left untouched, which keeps its modification time. Only its existence
    // matters, so the content is empty.
    if (std::filesystem::exists(path))
        return;
    if (os::writeFileAtomically(path, std::string_view()))
        markFile(path);
}

os::Date TallyStoredFiles::initialTimestamp(std::optional<os::Date> currentSessionStart)
{
    auto path = initialTimestampFilePath();
    // An archive that holds something other than a date is treated like a missing one and replaced
    // below.
    if (auto archived = os::unarchiveValueFromFile(path); archived && archived->isDate()) {
        TallyUtil::debugLog(
            "TallyAnalytics: Initial timestamp[%s] from saved source", archived->asDate().description().c_str());
        return archived->asDate();
    }
    os::Date first = currentSessionStart.value_or(os::Date::now());
    // The time is returned even if it could not be written; the next call then finds no file and
    // chooses again.
    if (os::archiveValueToFile(path, first))
        markFile(path);
    TallyUtil::debugLog("TallyAnalytics: Initial timestamp[%s] created and saved", first.description().c_str());
    return first;
}

void TallyStoredFiles::resetProcessState()
{
    maxSessionCount = DefaultMaxSessions;
}
