/*
 * Posts the saved session records, and on some sends the current one, as a single report and then
 * applies the service's answer. The public entry points differ only in the SendOptions they fill
 * in and in what they do afterwards; sendSessionsToServer does the work under the network lock. An
 * accepted answer removes the records that were read from the saved list, and its body goes
 * through parseAdBlocks, where AdBlockWalk moves a cursor along as the plug-in parsers report how
 * far they read. Sends started through detachSendThread are counted, so that waitForDetachedSends
 * can wait for their end.
 */
#include "clients/analytics/TallyReportSender.h"

#include "clients/analytics/TallyAdStateCallbacks.h"
#include "clients/analytics/TallyAnalytics.h"
#include "clients/analytics/TallyCurrentSession.h"
#include "clients/analytics/TallyHTTPEater.h"
#include "clients/analytics/TallyReportEncoder.h"
#include "clients/analytics/TallySession.h"
#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/core/Thread.h"
#include "os/net/url_error.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>

namespace {

// The values are indexes into adParsers, so they must stay within 0 to 3 and match the size of
// that array.
enum AdParserSlot { AppCircleParser = 0, VideoParser = 1, AppSpotParser = 2, ReEngageParser = 3 };

// The ad-parser plug-ins: app-circle, video, app-spot, re-engagement.
std::array<std::atomic<TallyAdParser*>, 4> adParsers{};

// Lets one send run at a time; taken without waiting.
std::mutex networkLock;

// Threads started by detachSendThread.
struct DetachedSends {
    // Guards running. The count goes up before a thread starts and down after its body has
    // returned.
    std::mutex mutex;
    std::condition_variable ended;
    int running = 0;
};

// The slot keeps the bare pointer and does not own it. The parser has to outlive its stay in the
// slot and any walk that has already loaded it.
void setAdParser(AdParserSlot slot, TallyAdParser* parser, const char* name)
{
    adParsers[slot] = parser;
    TallyUtil::debugLog("TallyAnalytics: %s set", name);
}

DetachedSends& detachedSends()
{
    static DetachedSends sends;
    return sends;
}

// In seconds, handed to TallyHTTPEater::sendMethod. The short one belongs to sends with
// withTimeout set, whose answer is not applied.
constexpr int32_t ShortTimeout = 5;
constexpr int32_t LongTimeout = 20;
// The first two bytes of a block, high byte first: 01 02 opens an ad block, 02 01 an app-spot
// block.
constexpr uint16_t AdBlockTag = 0x0102;
constexpr uint16_t AppSpotBlockTag = 0x0201;

// Filled in by position, so the order here has to follow the member order of TallyAdKinds:
// app-circle, video, app-spot, re-engagement.
TallyAdKinds switchedOnAdKinds()
{
    return {TallyAnalytics::appCircleEnabled(), TallyAnalytics::videoAdsEnabled(), TallyAnalytics::appSpotEnabled(),
        TallyAnalytics::reEngageEnabled()};
}

// What the log lines call each parser.
struct ParserNames {
    AdParserSlot slot;
    const char* about;    // "about to invoke" line, or null
    const char* missing;  // "not available" line, or null
    const char* variable; // "g...AdParser"
    // Used as the format itself with one int argument, so the text must hold exactly one %d and no
    // other conversion.
    const char* finished; // "... ad parser finished"
};

const ParserNames appCircleNames{AppCircleParser, "TallyAnalytics: about to invoke AppCircle ad parser",
    "TallyAnalytics: AppCircle ad parser is not available.", "gAppCircleAdParser",
    "TallyAnalytics: AppCircle ad parser finished. aggregate bytes scanned [%d]"};
const ParserNames videoNames{VideoParser, "TallyAnalytics: about to invoke Clips ad parser",
    "TallyAnalytics: Clips ad parser is not available.", "gVideoAdParser",
    "TallyAnalytics: Clips ad parser finished. aggregate bytes scanned [%d]"};
const ParserNames reEngageNames{ReEngageParser, nullptr, nullptr, "gReEngageAdParser",
    "TallyAnalytics: ReEngage ad parser finished. aggregate bytes scanned [%d]"};
const ParserNames appSpotNames{AppSpotParser, "TallyAnalytics: about to invoke AppSpot ad parser",
    "TallyAnalytics: AppSpot ad parser is not available.", "gAppSpotAdParser",
    "TallyAnalytics: AppSpot ad parser finished. aggregate bytes scanned [%d]"};

// A parse of the answer's blocks with a cursor that only moves forward
// inside the body.
class AdBlockWalk {
public:
    // Keeps a reference to the body, not a copy, so the body must outlive the walk.
    explicit AdBlockWalk(const os::Bytes& body)
        : m_body(body)
    {
    }

    size_t offset() const { return m_offset; }
    // Cannot wrap below zero, because invoke never lets m_offset pass the body's size.
    size_t remaining() const { return m_body.size() - m_offset; }
    bool stopped() const { return m_stopped; }
    void stop() { m_stopped = true; }

    // Hands the bytes from the cursor on to the parser of `names`.
    void invoke(const ParserNames& names)
    {
        if (names.about)
            TallyUtil::debugLog("%s", names.about);
        // Loaded once into a local, so the null check and the call see the same parser even if a
        // setter changes the slot in between.
        TallyAdParser* parser = adParsers[names.slot];
        if (!parser) {
            if (names.missing)
                TallyUtil::debugLog("%s", names.missing);
            // Takes effect in endBlock and beginBlock; invoke itself does not look at the flag.
            m_stopped = true;
            return;
        }
        TallyUtil::debugLog(
            "TallyAnalytics: %s class [TallyAdParser] address [%p]", names.variable, static_cast<void*>(parser));
        const uint8_t* start = m_body.data();
        const uint8_t* answer = parser->parseData(start + m_offset, static_cast<int64_t>(remaining()));
        // A parser that answers outside the body, or before where it began,
        // ends the walk there.
        auto position = reinterpret_cast<uintptr_t>(answer);
        auto base = reinterpret_cast<uintptr_t>(start);
        // The range is checked on integers, since ordering pointers that may lie outside the array
        // has no defined result. The end of the body is a valid answer: with 7 bytes and the
        // cursor at 4, offsets 4 to 7 pass. An answer equal to the cursor passes here too, and is
        // left for endBlock to judge.
        if (!answer || position < base + m_offset || position > base + m_body.size()) {
            m_stopped = true;
            return;
        }
        m_offset = position - base;
        m_called = true;
        // The offset counts from the start of the body, so the logged number adds up over all
        // parsers so far.
        TallyUtil::debugLog(names.finished, static_cast<int>(m_offset));
    }

    // Starts the next block; false when no block can start here.
    bool beginBlock(uint16_t& tag)
    {
        m_called = false;
        m_blockStart = m_offset;
        if (m_stopped || remaining() < 2)
            return false;
        // Reads the tag high byte first and leaves the cursor where it is, so the parser receives
        // the block with its two tag bytes still in front.
        tag = static_cast<uint16_t>(m_body[m_offset] << 8 | m_body[m_offset + 1]);
        return true;
    }

    // Whether the block moved the cursor; a block that did not ends the walk.
    bool endBlock()
    {
        TallyUtil::debugLog("TallyAnalytics: buffer length [%d] remaining buffer length [%d].",
            static_cast<int>(m_body.size()), static_cast<int>(remaining()));
        // A block carries no length that the walk could read, so only a parser can tell where the
        // next one starts. If no parser was called, or none moved the cursor, the next block
        // cannot be found and the walk has to end; going on would read the same tag forever.
        return !m_stopped && m_called && m_offset > m_blockStart && remaining() > 0;
    }

private:
    const os::Bytes& m_body;
    size_t m_offset = 0;
    size_t m_blockStart = 0;
    bool m_called = false;
    bool m_stopped = false;
};

}

// Body 0102aaaa 0201bb with app-circle and app-spot on: the first parser is given all 7 bytes and
// stops after 4, the second is given the remaining 3, and the walk ends with nothing left.
void TallyReportSender::parseAdBlocks(const os::Bytes& body, TallyAdKinds adKinds)
{
    AdBlockWalk walk(body);
    TallyUtil::debugLog("TallyAnalytics: about to invoke Parser(s). bufferLength [%d] remainingBufferLength [%d]",
        static_cast<int>(body.size()), static_cast<int>(walk.remaining()));
    uint16_t tag = 0;
    while (walk.beginBlock(tag)) {
        if (tag == AdBlockTag) {
            if (adKinds.appCircle)
                walk.invoke(appCircleNames);
            // Starts where the app-circle parser stopped, not at the block's start. The parsers of
            // one ad block read one after another, so their order matters.
            if (adKinds.video)
                walk.invoke(videoNames);
            if (adKinds.reengage)
                walk.invoke(reEngageNames);
        } else if (tag == AppSpotBlockTag) {
            if (adKinds.appSpot)
                walk.invoke(appSpotNames);
        } else {
            TallyUtil::debugLog("TallyAnalytics: unrecognized block tag [%d].", tag);
            return;
        }
        if (!walk.endBlock())
            return;
    }
}

bool TallyReportSender::sendSessionsToServer(const SendOptions& options)
{
    // Held until the function returns, parsing of the ad blocks included. An ad parser must
    // therefore not start a send on the same thread, because a std::mutex may not be tried again
    // by the thread that owns it.
    std::unique_lock lock(networkLock, std::try_to_lock);
    if (!lock.owns_lock()) {
        TallyUtil::debugLog("Could not acquire network lock. Skipping");
        return false;
    }
    TallyUtil::debugLog("TallyAnalytics: Sending sessions to server withTimeout[%d]", options.withTimeout ? 1 : 0);
    try {
        // Kept apart from records: this is the list as it stood when the report was built, and the
        // one taken off the saved list after acceptance.
        std::vector<os::Bytes> saved = TallyStoredFiles::lockedSavedSessions();
        std::vector<os::Bytes> records = saved;
        // A pause report's record was taken when the application paused. A
        // session stored since then (it ended before this send got the
        // network) is in the saved list in its later state: it goes once.
        if (options.currentRecord && TallyReportEncoder::findSession(records, *options.currentRecord) == records.end())
            records.push_back(*options.currentRecord);

        std::optional<TallyHTTPResponse> response;
        // A saved answer takes the place of the whole exchange. No report is encoded or posted,
        // yet the answer is applied below like one from the service.
        if (auto savedResponseURL = TallyAnalytics::savedResponseURL()) {
            response = TallyHTTPResponse::readFromURL(*savedResponseURL);
        } else {
            os::Bytes report = TallyReportEncoder::dataForSessions(records, options.header, options.adKinds);
            std::string serverURL = TallyAnalytics::serverURL();
            auto url = os::Url::parse(serverURL);
            if (!url) {
                TallyUtil::debugLog("TallyAnalytics: server URL[%s] is no URL", serverURL.c_str());
                // A bad URL becomes an answer with an error, so it takes the same path below as a
                // failed connection.
                response = TallyHTTPResponse(std::nullopt, os::Bytes(), os::urlError(os::UrlError::BadUrl, serverURL));
            } else {
                response = TallyHTTPEater::sendMethod("POST", *url, std::move(report),
                    os::Dictionary{{"Content-Type", "application/octet-stream"}},
                    options.withTimeout ? ShortTimeout : LongTimeout, options.useWebView);
            }
            if (response && TallyUtil::isDebugLogEnabled())
                response->saveToDisk();
        }

        // A send with time-out does not look at the answer: its records go
        // again with the next report.
        if (!options.withTimeout && response) {
            // Only a whole answer to the report itself counts: a redirect
            // that reached the client means the report went nowhere, and an
            // answer that broke off (or ran past its limit) may be the
            // service's failure as well as its acceptance.
            bool accepted = response->isSuccess() && response->statusCode() < 300 && !response->error();
            auto current = TallyCurrentSession::currentSession();
            if (accepted) {
                if (current)
                    current->setInternetAvailable(true);
                // Removes what was read at the start and does not clear the list, so a session
                // stored while the report was on its way stays for the next one.
                TallyStoredFiles::removeFromSavedSessions(saved);
                TallyStoredFiles::setSentSession();
                TallyUtil::debugLog("TallyAnalytics: Sent %d session(s).", static_cast<int>(records.size()));
            } else {
                if (current)
                    current->setInternetAvailable(false);
                TallyUtil::debugLog("TallyAnalytics: Could not connect to server.");
            }
            if (options.adKinds.any() && accepted && response->body() && !response->body()->empty())
                parseAdBlocks(*response->body(), options.adKinds);
        }
    } catch (const std::exception& exception) {
        // A failure ends this send but not its thread. The result is still true, as it tells only
        // that the send got the lock, not that the report arrived.
        TallyUtil::handleException(exception);
    }
    return true;
}

void TallyReportSender::sendSessionsToServerForAppCircle(const TallyReportHeader& header)
{
    // Read once, so the report, the parsing and the callbacks below go by the same kinds even if a
    // switch changes during the send.
    TallyAdKinds adKinds = switchedOnAdKinds();
    sendSessionsToServer({false, false, adKinds, std::nullopt, header});
    // Runs after the network lock is released, and also when the send was skipped or failed, since
    // its result is not looked at.
    if (adKinds.any())
        TallyAdStateCallbacks::sendSavedAdStateCallbacks();
}

void TallyReportSender::sendSessionsToServerForSessionPause(const TallyReportHeader& header, os::Bytes currentRecord)
{
    sendSessionsToServer({true, false, {}, std::move(currentRecord), header});
    // Comes after the send has returned, because the background task must last as long as the
    // send; it is ended for a skipped send as well.
    TallyAnalytics::stopBackgroundTask();
}

void TallyReportSender::sendSessionsToServerForEndOfSession()
{
    auto current = TallyCurrentSession::currentSession();
    // Without a current session only the saved records go. The record is encoded before the lock
    // is tried, so it shows the session as it is at the call.
    sendSessionsToServer({true, false, {}, current ? std::optional(current->data()) : std::nullopt,
        TallyReportEncoder::currentReportHeader()});
}

void TallyReportSender::sendSessionsToServerForAdditionalInfo()
{
    sendSessionsToServer({true, true, {}, std::nullopt, TallyReportEncoder::currentReportHeader()});
}

void TallyReportSender::detachSendThread(std::function<void()> body, std::string name)
{
    auto& sends = detachedSends();
    {
        std::lock_guard lock(sends.mutex);
        // Counted before the thread exists. Counting inside the thread would let
        // waitForDetachedSends see 0 and return while a send was about to start.
        ++sends.running;
    }
    os::detachThread(
        [body = std::move(body)] {
            // Runs without the mutex, so other sends can be started and counted meanwhile.
            body();
            auto& sends = detachedSends();
            std::lock_guard lock(sends.mutex);
            --sends.running;
            sends.ended.notify_all();
        },
        std::move(name));
}

void TallyReportSender::waitForDetachedSends()
{
    auto& sends = detachedSends();
    std::unique_lock lock(sends.mutex);
    // Returns at once when nothing is running. Must not be called from a detached send, which
    // would wait for its own end.
    sends.ended.wait(lock, [&] { return sends.running == 0; });
}

void TallyReportSender::setAppCircleAdParser(TallyAdParser* parser)
{
    setAdParser(AppCircleParser, parser, "AppCircleAdParser");
}

void TallyReportSender::setVideoAdParser(TallyAdParser* parser)
{
    setAdParser(VideoParser, parser, "ClipsVideoAdParser");
}

void TallyReportSender::setAppSpotAdParser(TallyAdParser* parser)
{
    setAdParser(AppSpotParser, parser, "AppSpotAdParser");
}

void TallyReportSender::setReEngageAdParser(TallyAdParser* parser)
{
    setAdParser(ReEngageParser, parser, "ReEngageAdParser");
}

void TallyReportSender::resetProcessState()
{
    // Comes first, so that no detached send is still using a parser when the slots are emptied.
    waitForDetachedSends();
    for (auto& parser : adParsers)
        parser = nullptr;
}
