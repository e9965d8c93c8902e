/*
 * Sorts the end of a share step into one reason and turns that reason into localised text.
 * ofRequest() judges a network request by its error chain and status; the text functions then
 * build on each other, from reason to line to the closing message of a whole sequence. An outcome
 * without a problem is a success throughout, so the texts branch on that and not on the status.
 */
#include "share/ShareOutcome.h"

#include "app/state/format_text.h"
#include "os/data/Localization.h"
#include "os/net/url_error.h"
#include "os/ui/AlertView.h"

namespace share {

namespace {

// The first error of the URL-loading domain in the chain, if any.
const os::Error* transportError(const os::Error* error)
{
    // Walks from the outer error to the ones it wraps, so a transport failure is found at any
    // depth. A null error skips the loop and gives null. The result points into the caller's chain
    // and lasts only as long as that does.
    for (; error; error = error->underlying.get()) {
        if (error->domain == os::UrlErrorDomain)
            return error;
    }
    return nullptr;
}

// A code outside the list gives no problem, which lets ofRequest() go on to judge the status and,
// failing that, settle for Failed.
std::optional<ShareProblem> transportProblem(const os::Error& error)
{
    switch (static_cast<os::UrlError>(error.code)) {
    case os::UrlError::CannotFindHost:
    case os::UrlError::CannotConnectToHost:
        return ShareProblem::NoNetwork;
    case os::UrlError::TimedOut:
        return ShareProblem::TimedOut;
    case os::UrlError::NetworkConnectionLost:
    case os::UrlError::BadServerResponse:
    case os::UrlError::CannotDecodeContentData:
        return ShareProblem::ConnectionCut;
    case os::UrlError::SecureConnectionFailed:
    case os::UrlError::ServerCertificateUntrusted:
        return ShareProblem::Untrusted;
    case os::UrlError::Cancelled:
        return ShareProblem::Stopped;
    default:
        return std::nullopt;
    }
}

// Expects a status already known to be no success. 401 and 403 have texts of their own; 503
// becomes ServerError, while 404 or 302 fall through to Refused.
ShareProblem statusProblem(int status)
{
    if (status == 401)
        return ShareProblem::SignInRefused;
    if (status == 403)
        return ShareProblem::Forbidden;
    if (status >= 500)
        return ShareProblem::ServerError;
    return ShareProblem::Refused;
}

std::string problemText(ShareProblem problem, const std::string& status, const std::string& detail)
{
    switch (problem) {
    case ShareProblem::SignInRefused:
        return os::localizedString("reason sign-in refused");
    case ShareProblem::Forbidden:
        return os::localizedString("reason forbidden");
    case ShareProblem::ServerError:
        return app::formatText(os::localizedString("reason server error"), {status});
    case ShareProblem::Refused:
        return app::formatText(os::localizedString("reason refused"), {status});
    case ShareProblem::ConnectionCut:
        return os::localizedString("reason connection cut");
    case ShareProblem::NoNetwork:
        return os::localizedString("reason no network");
    case ShareProblem::TimedOut:
        return os::localizedString("reason timed out");
    case ShareProblem::Untrusted:
        return os::localizedString("reason untrusted");
    case ShareProblem::SignInNotRenewed:
        return os::localizedString("reason sign-in not renewed");
    case ShareProblem::Stopped:
        return os::localizedString("reason stopped");
    case ShareProblem::NotStarted:
        return os::localizedString("reason not started");
    case ShareProblem::Unreadable:
        return os::localizedString("reason unreadable");
    case ShareProblem::NoMailProgram:
        return os::localizedString("reason no mail program");
    case ShareProblem::MailNotHandedOver:
        return app::formatText(os::localizedString("reason mail not handed over"), {detail});
    case ShareProblem::MailCancelled:
        return os::localizedString("reason mail cancelled");
    case ShareProblem::NotSaved:
        return app::formatText(os::localizedString("reason not saved"), {detail});
    // Failed leaves the switch for the shared return below, so a value without a case of its own
    // would also get the general text.
    case ShareProblem::Failed:
        break;
    }
    return app::formatText(os::localizedString("reason failed"), {detail});
}

std::string successText(ShareDestination destination)
{
    switch (destination) {
    case ShareDestination::Album:
        return os::localizedString("went album");
    case ShareDestination::Mail:
        return os::localizedString("went mail");
    // The network destinations share one success text.
    default:
        return os::localizedString("went network");
    }
}

} // namespace

ShareOutcome ShareOutcome::ofRequest(ShareDestination destination, int status, const os::Error* error)
{
    // The detail comes from the outermost error, even when the reason is found deeper in the
    // chain.
    ShareOutcome outcome{destination, std::nullopt, status, error ? error->localizedDescription() : std::string()};
    // The transport is judged before the status because an answer can begin well and still break
    // off: status 200 with NetworkConnectionLost is ConnectionCut, not a success.
    if (const os::Error* transport = transportError(error)) {
        outcome.problem = transportProblem(*transport);
        if (outcome.problem)
            return outcome;
    }
    // Status 0 means no answer came, so it is not judged as a refusal.
    if (status != 0 && (status < 200 || status > 299)) {
        outcome.problem = statusProblem(status);
        return outcome;
    }
    // Reached with status 0 or 200 to 299. An error still left here, such as an unlisted transport
    // code after a 200, makes the step Failed; a 200 without an error leaves the problem empty.
    if (error)
        outcome.problem = ShareProblem::Failed;
    return outcome;
}

std::string destinationName(ShareDestination destination)
{
    switch (destination) {
    case ShareDestination::Album:
        return os::localizedString("target album");
    case ShareDestination::Mail:
        return os::localizedString("row mail");
    case ShareDestination::SocialNet:
        return os::localizedString("row social network");
    case ShareDestination::VideoSite:
        return os::localizedString("row video site");
    case ShareDestination::WebAlbum:
        return os::localizedString("source album");
    case ShareDestination::Microblog:
        break;
    }
    return os::localizedString("row microblog");
}

std::string outcomeText(const ShareOutcome& outcome)
{
    if (outcome.went())
        return successText(outcome.destination);
    // The dereference is valid because went() is false only when a problem is set.
    return problemText(*outcome.problem, std::to_string(outcome.status), outcome.detail);
}

std::string outcomeLine(const ShareOutcome& outcome)
{
    return app::formatText(
        os::localizedString("share outcome line"), {destinationName(outcome.destination), outcomeText(outcome)});
}

// True for an empty list as well, which is why sequenceMessage() deals with that case first.
bool allWent(const std::vector<ShareOutcome>& outcomes)
{
    for (const ShareOutcome& outcome : outcomes) {
        if (!outcome.went())
            return false;
    }
    return true;
}

std::string sequenceMessage(const std::vector<ShareOutcome>& outcomes, bool stopped)
{
    if (outcomes.empty())
        return {};
    // A stopped sequence gets the longer message even if each recorded step went.
    if (allWent(outcomes) && !stopped)
        return os::localizedString("share upload done");
    bool anyWent = false;
    for (const ShareOutcome& outcome : outcomes)
        anyWent = anyWent || outcome.went();
    // Stopped takes precedence over the other headings. An album success and a video site failure
    // give "share partly failed", followed by a line for each of the two, the success included.
    std::string message = stopped ? os::localizedString("share stopped")
        : anyWent                 ? os::localizedString("share partly failed")
                                  : os::localizedString("share failed");
    for (const ShareOutcome& outcome : outcomes)
        message += "\n" + outcomeLine(outcome);
    return message;
}

void showMessage(const std::string& message)
{
    auto alert = std::make_shared<os::AlertView>("", message, nullptr, os::localizedString("OK"));
    alert->show();
}

}
