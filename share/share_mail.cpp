/*
 * Makes the mails for a movie or a snapshot, starts the share sequence's mail step and translates
 * its result. Both makers get subject, body and recipients from makeMail and the attachment's name
 * from fileName. startShareMail receives the maker as a function, so one step serves both kinds of
 * mail; the end is reported to the delegate, and mailOutcome turns that result into a
 * ShareOutcome.
 */
#include "share/share_mail.h"

#include "share/ShareSettings.h"

#include "os/core/Date.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/data/atomic_file.h"

#include <cmath>

namespace share {

namespace {

constexpr double SnapshotJpegQuality = 0.9;

// The number is read from the clock at this call, so two mails of one origin and kind made within
// the same second get the same name.
std::string fileName(MailOrigin origin, const char* extension)
{
    return std::string(origin == MailOrigin::ShareSequence ? "tz" : "rs") + std::to_string(mailFileNumber()) + "." +
        extension;
}

std::shared_ptr<os::MailComposer> makeMail(std::string subject, std::vector<std::string> to)
{
    auto composer = os::MailComposer::create();
    composer->setSubject(std::move(subject));
    composer->setMessageBody(os::localizedString("made with this app"), true);
    composer->setToRecipients(std::move(to));
    return composer;
}

}

int32_t mailFileNumber()
{
    double seconds = std::trunc(os::Date::now().secondsSinceReferenceDate());
    // What a conversion to a 32-bit integer gives on the platform: the low
    // 32 bits of the whole seconds.
    if (!std::isfinite(seconds))
        return 0;
    // Casting the double straight to int32_t would be undefined beyond its range. By way of the
    // wider type, 2147483648 becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(seconds)));
}

std::shared_ptr<os::MailComposer> makeMovieMail(
    const std::string& moviePath, MailOrigin origin, std::vector<std::string> to)
{
    os::Error error;
    // Read before the composer is made, so a failure leaves no half-made mail.
    auto movie = os::readFile(moviePath, &error);
    if (!movie) {
        os::log("movie mail: cannot read %s: %s", moviePath.c_str(), error.localizedDescription().c_str());
        return nullptr;
    }
    auto composer = makeMail(os::localizedString("movie email title"), std::move(to));
    composer->addAttachmentData(std::move(*movie), "video/quicktime", fileName(origin, "mov"));
    return composer;
}

std::shared_ptr<os::MailComposer> makeSnapshotMail(
    const os::Image& snapshot, MailOrigin origin, std::vector<std::string> to)
{
    auto composer = makeMail(os::localizedString("snapshot email title"), std::move(to));
    composer->addAttachmentData(snapshot.jpegData(SnapshotJpegQuality), "image/jpeg", fileName(origin, "jpg"));
    return composer;
}

ShareMailStart startShareMail(const ShareSettings& settings, const MailMaker& make, os::MailComposeDelegate* delegate)
{
    // Asked before `make` runs, so that no movie is read in vain.
    if (!os::MailComposer::canSendMail()) {
        os::log("share mail: no mail program");
        return {nullptr, ShareProblem::NoMailProgram};
    }
    auto composer = make(settings.markedAddresses());
    if (!composer)
        return {nullptr, ShareProblem::Unreadable};
    // Set before presenting, so that the answer finds its receiver.
    composer->setMailComposeDelegate(delegate);
    composer->present();
    return {composer, std::nullopt};
}

ShareOutcome mailOutcome(os::MailComposeResult result, const os::Error* error)
{
    switch (result) {
    case os::MailComposeResult::Sent:
    // A mail kept as a draft counts as shared too.
    case os::MailComposeResult::Saved:
        return ShareOutcome::success(ShareDestination::Mail);
    case os::MailComposeResult::Cancelled:
        return ShareOutcome::failure(ShareDestination::Mail, ShareProblem::MailCancelled);
    case os::MailComposeResult::Failed:
        break;
    }
    // Reached for Failed; `error` may be null, which gives an empty detail text.
    return ShareOutcome::failure(
        ShareDestination::Mail, ShareProblem::MailNotHandedOver, error ? error->localizedDescription() : std::string());
}

}
