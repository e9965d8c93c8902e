// HtkHTTPFetcher: the debug logs (switches, names, the run directory; each
// fetch's entry is an HtkFetchLogEntry) and the capture of streamed request
// bodies.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkFetchLogEntry.h"

#include "clients/fetch/HtkReadMonitorInputStream.h"
#include "clients/fetch/htk_log_snip.h"
#include "os/core/Calendar.h"
#include "os/core/Clock.h"
#include "os/core/fd_io.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/core/string_format.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Names run from the plain one through "_2" to "_19". If all of them exist, the last one is used
// again.
constexpr int MaxRunDirectorySuffix = 19;

// The process-wide logging state. Fetchers of several threads log, so it
// is under one lock, which also keeps their files from interleaving.
struct LoggingState {
    // Recursive because logFetchWithError holds it while calling loggingDirectory,
    // loggingProcessName and loggingDateStamp, which lock it again.
    std::recursive_mutex mutex;
    bool enabled = false;
    bool toFile = true;
    // What a caller set is kept apart from what was found by default, so clearing the setting
    // brings the default back. The name and the stamp below work the same way.
    std::optional<std::filesystem::path> directorySet;
    std::optional<std::filesystem::path> directoryFound;
    std::optional<std::string> processNameSet;
    std::optional<std::string> processName;
    std::optional<std::string> dateStampSet;
    std::optional<std::string> dateStamp;
    // Chosen by the first fetch logged to files and then kept; a later change of directory, name
    // or stamp does not move it.
    std::optional<std::filesystem::path> runDirectory;
    uint64_t fetchCounter = 0;
    bool noticePrinted = false;
};

LoggingState& loggingState()
{
    static LoggingState state;
    return state;
}

// Resolves links and ".." first, then compares whole components, so "/home/ab" is not inside
// "/home/a". A directory counts as inside itself. The four-iterator mismatch stops at the shorter
// path, which keeps a child shorter than the parent from being read past its end.
bool isInside(const std::filesystem::path& path, const std::filesystem::path& directory)
{
    std::error_code ignored;
    auto child = std::filesystem::weakly_canonical(path, ignored);
    auto parent = std::filesystem::weakly_canonical(directory, ignored);
    auto [end, unused] = std::mismatch(parent.begin(), parent.end(), child.begin(), child.end());
    return end == parent.end();
}

// "M-dd_hh-mm-ssa" of `date` in the local zone.
std::string dateStampOf(os::Date date)
{
    auto c = os::Calendar::local().components(date);
    // Twelve-hour clock: 0 becomes 12 AM, 12 stays 12 PM and 13 becomes 1 PM.
    int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
    return os::formatString(
        "%d-%02d_%02d-%02d-%02d%s", c.month, c.day, hour, c.minute, c.second, c.hour < 12 ? "AM" : "PM");
}

}

// What one logged fetch writes.
// --- Switches and names ---------------------------------------------------------

void HtkHTTPFetcher::setLoggingEnabled(bool enabled)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().enabled = enabled;
}

bool HtkHTTPFetcher::isLoggingEnabled()
{
    std::lock_guard lock(loggingState().mutex);
    return loggingState().enabled;
}

void HtkHTTPFetcher::setLoggingToFileEnabled(bool enabled)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().toFile = enabled;
}

bool HtkHTTPFetcher::isLoggingToFileEnabled()
{
    std::lock_guard lock(loggingState().mutex);
    return loggingState().toFile;
}

void HtkHTTPFetcher::setLoggingDirectory(std::optional<std::filesystem::path> directory)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().directorySet = std::move(directory);
}

std::optional<std::filesystem::path> HtkHTTPFetcher::loggingDirectory()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.directorySet) {
        // Logs hold what the user sent: they stay in the sandbox.
        if (!isInside(*state.directorySet, os::homeDirectory()))
            return std::nullopt;
        return state.directorySet;
    }
    // Remembered only once the directory could be made, so a failure is tried again at the next
    // call. A directory set by the caller is not created here.
    if (!state.directoryFound) {
        auto directory = os::documentsDirectory() / "HtkHTTPDebugLogs";
        if (makeDirectoryUpToPath(directory))
            state.directoryFound = directory;
    }
    return state.directoryFound;
}

void HtkHTTPFetcher::setLoggingProcessName(std::optional<std::string> name)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().processNameSet = std::move(name);
}

std::string HtkHTTPFetcher::loggingProcessName()
{
    auto underscored = [](std::string name) {
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    };
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.processNameSet)
        return underscored(*state.processNameSet);
    if (!state.processName)
        state.processName = underscored(program_invocation_short_name ? program_invocation_short_name : "");
    return *state.processName;
}

void HtkHTTPFetcher::setLoggingDateStamp(std::optional<std::string> stamp)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().dateStampSet = std::move(stamp);
}

std::string HtkHTTPFetcher::loggingDateStamp()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.dateStampSet)
        return *state.dateStampSet;
    // Taken at first use and then kept, so fetches of one process share a run name.
    if (!state.dateStamp)
        state.dateStamp = dateStampOf(os::now());
    return *state.dateStamp;
}

// Leaves `enabled` as it is; callers switch that themselves.
void HtkHTTPFetcher::resetLoggingForTesting()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    state.toFile = true;
    state.directorySet.reset();
    state.directoryFound.reset();
    state.processNameSet.reset();
    state.processName.reset();
    state.dateStampSet.reset();
    state.dateStamp.reset();
    state.runDirectory.reset();
    state.fetchCounter = 0;
    state.noticePrinted = false;
}

// --- Files ------------------------------------------------------------------------

bool HtkHTTPFetcher::fileOrDirExistsAtPath(const std::filesystem::path& path)
{
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool HtkHTTPFetcher::makeDirectoryUpToPath(const std::filesystem::path& path)
{
    if (path.empty())
        return false;
    if (fileOrDirExistsAtPath(path))
        return true;
    auto parent = path.parent_path();
    // Parents are made first. The comparison with the path itself ends the recursion at the root,
    // whose parent is the root again.
    if (!parent.empty() && parent != path && !makeDirectoryUpToPath(parent))
        return false;
    // EEXIST counts as success because someone else may have made the directory since the check
    // above.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool HtkHTTPFetcher::removeItemAtPath(const std::filesystem::path& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool HtkHTTPFetcher::createSymbolicLinkAtPath(
    const std::filesystem::path& path, const std::filesystem::path& destination)
{
    // symlink() takes the target first and the link second, the reverse of this method's
    // parameters.
    return ::symlink(destination.c_str(), path.c_str()) == 0;
}

// --- Logging one fetch ------------------------------------------------------------

void HtkHTTPFetcher::logFetchWithError(const os::Error* error)
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (!state.enabled || !m_request)
        return;
    std::filesystem::path runDirectory;
    auto parent = loggingDirectory();
    std::string baseName = loggingProcessName() + "_log_" + loggingDateStamp();
    if (state.toFile) {
        // Writing files needs a directory, but the text alone does not: with files off, a missing
        // parent gives a relative path and the entry is still built for m_log.
        if (!parent)
            return;
        if (!state.runDirectory) {
            auto base = *parent / baseName;
            state.runDirectory = base;
            for (int suffix = 2; fileOrDirExistsAtPath(*state.runDirectory) && suffix <= MaxRunDirectorySuffix;
                 ++suffix)
                state.runDirectory = base.string() + "_" + std::to_string(suffix);
        }
        if (!makeDirectoryUpToPath(*state.runDirectory))
            return;
        runDirectory = *state.runDirectory;
    } else {
        runDirectory = parent.value_or(std::filesystem::path()) / baseName;
    }
    // Counted only after the directory exists, so a fetch that could not be logged uses up no
    // number.
    uint64_t fetchNumber = ++state.fetchCounter;
    HtkFetchLogEntry entry({.request = *m_request,
                               .response = m_response,
                               .download = m_download,
                               .postData = m_postData.get(),
                               .streamHead = m_loggedStreamData ? &m_loggedStreamData->head : nullptr,
                               .streamLength = m_loggedStreamData ? m_loggedStreamData->length : 0,
                               .comment = m_comment,
                               .error = error},
        fetchNumber, runDirectory);
    m_log = entry.text();
    if (!state.toFile)
        return;
    entry.write(runDirectory);
    if (!state.noticePrinted) {
        state.noticePrinted = true;
        // `parent` has a value here: its absence ended the method above whenever files are on.
        os::log("HtkHTTPFetcher logging to \"%s\"", parent->string().c_str());
    }
}

// --- Streamed request bodies -------------------------------------------------------

void HtkHTTPFetcher::setupStreamLogging()
{
    // Existing capture data means the stream is wrapped already, and wrapping it twice would count
    // its bytes twice. With logging off the caller's stream is left untouched.
    if (!isLoggingEnabled() || m_loggedStreamData || !m_postStream)
        return;
    m_loggedStreamData = std::make_shared<LoggedStreamData>();
    logCapturePostStream();
}

bool HtkHTTPFetcher::logCapturePostStream()
{
    if (!m_postStream || !m_loggedStreamData)
        return false;
    auto monitor = HtkReadMonitorInputStream::inputStreamWithStream(m_postStream);
    monitor->setReadDelegate(weak_from_this());
    monitor->setRunLoopModes(m_runLoopModes);
    // The fetcher owns the stream and the stream owns this closure, so a strong reference would
    // keep all three alive forever.
    std::weak_ptr<HtkHTTPFetcher> weak = weak_from_this();
    monitor->setReadSelector([weak](HtkReadMonitorInputStream&, const uint8_t* bytes, int64_t length) {
        if (auto fetcher = weak.lock())
            fetcher->inputStreamReadIntoBuffer(bytes, length);
    });
    m_postStream = std::move(monitor);
    return true;
}

void HtkHTTPFetcher::inputStreamReadIntoBuffer(const uint8_t* bytes, int64_t length)
{
    if (!m_loggedStreamData || length <= 0)
        return;
    auto& capture = *m_loggedStreamData;
    // Clamping the size first keeps the subtraction from wrapping around; a full head gives a room
    // of 0. The length below still counts every byte: with room for 65536, a body of 3000000
    // leaves 2934464 counted but not kept.
    size_t room = LoggedBodyHeadLength - std::min(capture.head.size(), LoggedBodyHeadLength);
    capture.head.insert(capture.head.end(), bytes, bytes + std::min<size_t>(room, static_cast<size_t>(length)));
    capture.length += static_cast<uint64_t>(length);
}
