/*
 * Hands a message to an external mail program, xdg-email unless the setting names another, as
 * command-line arguments. present checks for a display and the program, writes the attachments to
 * the Outgoing folder of the caches, builds arguments naming those same paths and starts the
 * program detached. Whether it works or fails, present ends in finish, which reports to the
 * delegate on the main thread. Bodies and attachment names are simplified when they are set, so
 * arguments uses them as they are.
 */
#include "os/services/MailComposer.h"

#include "os/core/Thread.h"
#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/services/spawn_program.h"
#include "os/services/url_opening.h"

#include <cctype>
#include <cerrno>
#include <system_error>

namespace os {

namespace {

constexpr std::string_view MailErrorDomain = "os.mail";

std::string lowercaseAscii(std::string_view text)
{
    std::string result(text);
    // tolower accepts only unsigned char values and EOF; a byte of a UTF-8 character could be
    // negative as a plain char, hence the cast.
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

// Keeps only the last path component, so that joining it to the outgoing folder cannot lead out of
// it: "../../a.txt" becomes "a.txt". A name ending in a slash leaves nothing, and ".." is its own
// last component, so both become "attachment".
std::string safeFileName(const std::string& name)
{
    std::string plain = std::filesystem::path(name).filename().string();
    if (plain.empty() || plain == "." || plain == "..")
        return "attachment";
    return plain;
}

std::string command()
{
    return serviceSettingString(MailComposer::CommandSetting, "xdg-email");
}

const std::pair<std::string_view, std::string_view> Entities[] = {
    {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&apos;", "'"}, {"&nbsp;", " "}};

}

bool MailComposer::canSendMail()
{
    return displayAvailable() && programExists(command());
}

std::filesystem::path MailComposer::outgoingDirectory()
{
    return cachesDirectory() / "Outgoing";
}

// Works in one pass: tags are dropped, and br, /p and /div become line breaks, so "<p>a<br/>b</p>"
// gives two lines, "a" and "b", each ended by a break. A "<" without a closing ">" ends the text
// there.
std::string MailComposer::plainTextOfHTML(std::string_view html)
{
    std::string text;
    size_t i = 0;
    while (i < html.size()) {
        char c = html[i];
        if (c == '<') {
            size_t end = html.find('>', i);
            if (end == std::string_view::npos)
                break;
            std::string tag = lowercaseAscii(html.substr(i + 1, end - i - 1));
            if (tag.starts_with("br") || tag == "/p" || tag == "/div")
                text += '\n';
            i = end + 1;
            continue;
        }
        if (c == '&') {
            bool decoded = false;
            // Decoded text is not scanned again: "&amp;lt;" adds "&", moves on five characters and
            // copies "lt;", giving "&lt;" and not "<". An entity missing from the table stays as
            // written.
            for (auto [entity, character] : Entities) {
                if (html.substr(i).starts_with(entity)) {
                    text += character;
                    i += entity.size();
                    decoded = true;
                    break;
                }
            }
            if (decoded)
                continue;
        }
        text += c;
        ++i;
    }
    return text;
}

void MailComposer::setMessageBody(std::string body, bool isHTML)
{
    m_body = isHTML ? plainTextOfHTML(body) : std::move(body);
}

void MailComposer::addAttachmentData(Bytes data, std::string mimeType, std::string fileName)
{
    m_attachments.push_back({std::move(data), std::move(mimeType), safeFileName(fileName)});
}

namespace {

// An address that could be read as an option (or says nothing) is left out.
bool usableRecipient(const std::string& recipient)
{
    if (!recipient.empty() && recipient.front() != '-')
        return true;
    log("mail: recipient \"%s\" left out", recipient.c_str());
    return false;
}

void addRecipients(std::vector<std::string>& arguments, const char* option, const std::vector<std::string>& list)
{
    for (const std::string& recipient : list) {
        // Option and address are added together or not at all; an option left alone would take the
        // next argument as its value.
        if (usableRecipient(recipient)) {
            arguments.push_back(option);
            arguments.push_back(recipient);
        }
    }
}

}

// The main recipients come last, without an option before them, which is why one beginning with
// "-" must be left out. Attachment paths are built as in writeAttachments, and the two must stay
// in step.
std::vector<std::string> MailComposer::arguments() const
{
    std::vector<std::string> arguments = {"--utf8", "--subject", m_subject, "--body", m_body};
    addRecipients(arguments, "--cc", m_cc);
    addRecipients(arguments, "--bcc", m_bcc);
    for (const Attachment& attachment : m_attachments) {
        arguments.push_back("--attach");
        arguments.push_back((outgoingDirectory() / attachment.fileName).string());
    }
    for (const std::string& recipient : m_to) {
        if (usableRecipient(recipient))
            arguments.push_back(recipient);
    }
    return arguments;
}

// A folder that already exists is no error. The first failed write ends the loop, and files
// written before it stay.
bool MailComposer::writeAttachments(Error& error) const
{
    std::error_code made;
    std::filesystem::create_directories(outgoingDirectory(), made);
    if (made) {
        error = Error::withMessage(
            std::string(FileErrorDomain), made.value(), "cannot make " + outgoingDirectory().string());
        return false;
    }
    for (const Attachment& attachment : m_attachments) {
        if (!writeFileAtomically(outgoingDirectory() / attachment.fileName, attachment.data, &error))
            return false;
    }
    return true;
}

void MailComposer::present()
{
    Error error;
    if (!canSendMail()) {
        log("mail: no mail program or no display");
        finish(MailComposeResult::Failed, Error::withMessage(std::string(MailErrorDomain), ENOENT, "No mail program"));
        return;
    }
    if (!writeAttachments(error)) {
        log("mail: attachment not written: %s", error.localizedDescription().c_str());
        finish(MailComposeResult::Failed, std::move(error));
        return;
    }
    std::vector<std::string> argv = arguments();
    argv.insert(argv.begin(), command());
    if (!spawnDetached(argv, "mail")) {
        finish(MailComposeResult::Failed,
            Error::withMessage(std::string(MailErrorDomain), ECHILD, "The mail program did not start"));
        return;
    }
    log("mail: handed to %s", argv.front().c_str());
    // Sent means that the program was started; whether the user then sends the message is not
    // known here.
    finish(MailComposeResult::Sent, {});
}

void MailComposer::finish(MailComposeResult result, Error error)
{
    // The composer may be gone when the main thread runs this, and the weak pointer does not keep
    // it alive; the result is then dropped. It must be owned by a shared_ptr, or the pointer is
    // empty from the start and the delegate hears nothing.
    std::weak_ptr<MailComposer> weak = weak_from_this();
    performOnMainThread(
        [weak, result, error = std::move(error)] {
            auto self = weak.lock();
            if (!self || !self->m_delegate)
                return;
            // The error pointer leads to the lambda's own copy, so the delegate may use it only
            // during this call. It is null unless the result is Failed.
            self->m_delegate->mailComposeControllerDidFinish(
                *self, result, result == MailComposeResult::Failed ? &error : nullptr);
        },
        false);
}

}
