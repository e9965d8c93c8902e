#pragma once

#include "clients/analytics/TallyReportEncoder.h"
#include "os/core/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// A plug-in that reads the ad blocks of the service's answer: given the
// bytes from the block's start and how many remain, it answers where it
// stopped reading.
class TallyAdParser {
public:
    virtual ~TallyAdParser() = default;
    virtual const uint8_t* parseData(const uint8_t* bytes, int64_t length) = 0;
};

// Sends the report to the analytics service and applies the answer: the
// saved records a report carried are dropped once the service accepted it,
// the current session learns whether the network was reachable, and the
// answer's ad blocks go to the ad-parser plug-ins of the kinds asked for.
//
// Threads: sends run on threads of their own (detachSendThread); one
// process-wide network lock lets one send run at a time, and a send that
// finds it taken is skipped. The ad parsers are atomic slots.
class TallyReportSender {
public:
    // What one send carries and how.
    struct SendOptions {
        bool withTimeout = false; // 5 s and the answer not applied; else 20 s
        bool useWebView = false;
        TallyAdKinds adKinds;
        // The current session's record, sent after the saved ones.
        std::optional<os::Bytes> currentRecord;
        TallyReportHeader header;
    };
    // The start-up send: the saved sessions, the ad kinds switched on; the
    // answer applied. Runs on the calling thread (the agent starts it on a
    // thread of its own).
    static void sendSessionsToServerForAppCircle(const TallyReportHeader& header);
    // The pause send: saved sessions and the current session's record
    // (encoded by the caller), 5 s; then ends the background task.
    static void sendSessionsToServerForSessionPause(const TallyReportHeader& header, os::Bytes currentRecord);
    // The end-of-session send: saved sessions and the current session, 5 s,
    // on the calling thread.
    static void sendSessionsToServerForEndOfSession();
    static void sendSessionsToServerForAdditionalInfo();
    // One send under the network lock; skipped at once when another send
    // holds it. Answers whether it ran.
    static bool sendSessionsToServer(const SendOptions& options);
    // Walks the ad blocks of an accepted answer, handing each to the parser
    // of its kind; stops at an unknown tag, fewer than 2 bytes, a parser
    // that is missing, does not advance or answers outside the body.
    static void parseAdBlocks(const os::Bytes& body, TallyAdKinds adKinds);

    // The ad-parser plug-ins, one per ad kind (not owned; null: none).
    static void setAppCircleAdParser(TallyAdParser* parser);
    static void setVideoAdParser(TallyAdParser* parser);
    static void setAppSpotAdParser(TallyAdParser* parser);
    static void setReEngageAdParser(TallyAdParser* parser);

    // Runs `body` on a new thread that waitForDetachedSends waits for.
    static void detachSendThread(std::function<void()> body, std::string name);
    // Waits until every thread started by detachSendThread ended (tests and
    // the end of the process).
    static void waitForDetachedSends();

    // Waits for the detached sends and forgets the ad parsers (a new
    // process, for tests).
    static void resetProcessState();
};
