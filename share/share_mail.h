#pragma once

// The mails the share screens hand to the user's mail program: what each
// screen attaches, under which subject and file name, for the share
// sequence's mail step and for the preview's mail button.

#include "share/ShareOutcome.h"

#include "os/graphics/Image.h"
#include "os/services/MailComposer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// The snapshot as a JPEG of quality 0.9, "tz<N>.jpg" (share sequence) or
// "rs<N>.jpg" (preview), under the localised "snapshot email title".
std::shared_ptr<os::MailComposer> makeSnapshotMail(
    const os::Image& snapshot, MailOrigin origin, std::vector<std::string> to);

using MailMaker = std::function<std::shared_ptr<os::MailComposer>(std::vector<std::string> to)>;

// The start of the share sequence's mail step: the mail presented (the step
// then waits for the delegate), or why none was.
struct ShareMailStart {
    std::shared_ptr<os::MailComposer> composer;
    std::optional<ShareProblem> problem;
};

// The share sequence's mail step, run when "mail_on" is "yes": the mail made
// by `make` for the recipients marked in the settings (none marked: the mail
// program opens without recipients and the user addresses it there),
// presented with `delegate`. No mail program gives NoMailProgram, a mail
// that cannot be made (the movie unreadable) Unreadable.
ShareMailStart startShareMail(const ShareSettings& settings, const MailMaker& make, os::MailComposeDelegate* delegate);

// What the mail program's answer means for the step.
ShareOutcome mailOutcome(os::MailComposeResult result, const os::Error* error);

}
