#pragma once

// The mails the share screens hand to the user's mail program: what each
// screen attaches, under which subject and file name, for the share
// sequence's mail step and for the preview's mail button.

#include "os/graphics/Image.h"
#include "os/services/MailComposer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ShareRecipientsPage;
class ShareSettings;

namespace share {

enum class MailOrigin {
    ShareSequence, // to the recipients marked on the recipients page
    PreviewButton, // no recipients; the user fills them in
};

// Seconds since 2001-01-01 00:00:00 UTC truncated to a signed 32-bit integer:
// the number in the attachment's file name.
int32_t mailFileNumber();

// The movie as "tz<N>.mov" (share sequence) or "rs<N>.mov" (preview), a
// QuickTime movie, under the localised "movie email title". Null, with a
// log line, when the movie cannot be read.
std::shared_ptr<os::MailComposer> makeMovieMail(
    const std::string& moviePath, MailOrigin origin, std::vector<std::string> to);

// The snapshot as a JPEG of quality 0.9, "tz<N>.jpg" under "Tolvaric photo"
// (share sequence) or "rs<N>.jpg" under "Ruskwell photo" (preview).
std::shared_ptr<os::MailComposer> makeSnapshotMail(
    const os::Image& snapshot, MailOrigin origin, std::vector<std::string> to);

using MailMaker = std::function<std::shared_ptr<os::MailComposer>(std::vector<std::string> to)>;

// The share sequence's mail step: when "mail_on" is "yes", rows of `page`
// are marked and the mail program can take a mail, the mail made by `make`
// for the marked addresses is presented with `delegate` and returned (the
// step waits for the delegate). Null when the step ends at once: mail off,
// nothing marked, the page never opened (null), no mail program, or no mail
// made.
std::shared_ptr<os::MailComposer> startShareMail(const ShareSettings& settings, const ShareRecipientsPage* page,
    const MailMaker& make, os::MailComposeDelegate* delegate);

}
