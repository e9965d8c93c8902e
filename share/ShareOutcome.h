#pragma once

// What became of each place a share went to, and the words the user reads
// about it. A share sequence records one outcome per step it ran; the
// closing message says "Shared" only when every one of them went, and
// otherwise names each place that failed and why.

#include "os/core/Error.h"

#include <optional>
#include <string>
#include <vector>

namespace share {

// The places a share sequence can send the picture or movie to.
// The web album is where a photo comes from, not where one goes; its
// loading failures are told the same way.
enum class ShareDestination { Album, Mail, SocialNet, VideoSite, Microblog, WebAlbum };

// Why a step did not go, as a user can act on it.
enum class ShareProblem {
    SignInRefused,     // 401: the service no longer takes the sign-in
    Forbidden,         // 403
    ServerError,       // 5xx
    Refused,           // another answer that is no success
    ConnectionCut,     // the connection ended before the answer was whole
    NoNetwork,         // no connection could be made
    TimedOut,          // no answer in time
    Untrusted,         // the service's certificate is not trusted
    SignInNotRenewed,  // the kept sign-in could not be renewed
    Stopped,           // the user stopped the sequence while it ran
    NotStarted,        // the user stopped the sequence before this step
    Unreadable,        // the picture or movie could not be read
    NoMailProgram,     // no mail program to hand the mail to
    MailNotHandedOver, // the mail program could not take the mail
    MailCancelled,     // the mail was not sent from the mail program
    NotSaved,          // the photo album could not take the copy
    Failed,            // anything else
};

struct ShareOutcome {
    ShareDestination destination = ShareDestination::Album;
    // None: the step went.
    std::optional<ShareProblem> problem;
    // The service's answer status, when it answered (0 when not).
    int status = 0;
    // The error's own words, for the log and for failures of no known kind.
    std::string detail;

    bool went() const { return !problem; }

    static ShareOutcome success(ShareDestination destination) { return {destination, std::nullopt, 0, {}}; }
    static ShareOutcome failure(ShareDestination destination, ShareProblem problem, std::string detail = {})
    {
        return {destination, problem, 0, std::move(detail)};
    }
    // The outcome of a network request from the answer's status (0 when no
    // answer came) and the error it ended with (null when none): a transport
    // failure first, then a status that is no success, then any other error.
    static ShareOutcome ofRequest(ShareDestination destination, int status, const os::Error* error);
};

// "Social network", "Photo album", ... in the user's language.
std::string destinationName(ShareDestination destination);
// "it refused the upload (403: not allowed)." ... for a failed step, or
// what happened ("shared.", "saved.") for one that went.
std::string outcomeText(const ShareOutcome& outcome);
// "Video site: <outcomeText>".
std::string outcomeLine(const ShareOutcome& outcome);

// The closing message of a sequence: the success text when every step
// went; otherwise a first line that says whether anything went or the user
// stopped it, then one line per step ("Video site: ..."). Empty when no
// step ran.
std::string sequenceMessage(const std::vector<ShareOutcome>& outcomes, bool stopped);
bool allWent(const std::vector<ShareOutcome>& outcomes);

// Shows `message` in an alert with OK: how a share screen says what
// became of a save or of a sequence.
void showMessage(const std::string& message);

}
