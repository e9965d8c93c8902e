#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/services/settings.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace os {

class MailComposer;

enum class MailComposeResult { Cancelled, Saved, Sent, Failed };

class MailComposeDelegate {
public:
    virtual ~MailComposeDelegate() = default;
    // The composer is done: Sent once the user's mail program has the mail,
    // Failed (with the error) when it could not be handed over.
    virtual void mailComposeControllerDidFinish(
        MailComposer& composer, MailComposeResult result, const Error* error) = 0;
};

// A mail written in the user's own mail program: the program's compose
// window opens filled in with the subject, the body, the recipients and the
// attachments, and the user sends it from there. The program is
// "xdg-email" (setting "mailComposer", VESPERINE_MAIL_COMPOSER), started
// without a shell as
//   <program> --utf8 --subject S --body B --cc C ... --bcc D ... --attach F ... TO ...
// The attachments are first written into Outgoing/ of the caches folder under
// their file names; an HTML body goes as its plain text. Main thread.
class MailComposer : public std::enable_shared_from_this<MailComposer> {
public:
    static constexpr ServiceSetting CommandSetting{"mailComposer", "VESPERINE_MAIL_COMPOSER"};

    struct Attachment {
        Bytes data;
        std::string mimeType;
        std::string fileName;
    };

    static std::shared_ptr<MailComposer> create() { return std::shared_ptr<MailComposer>(new MailComposer()); }

    // The mail program is there and a display shows its window.
    static bool canSendMail();
    static std::filesystem::path outgoingDirectory();
    // The text of an HTML body: tags dropped, line and paragraph breaks as
    // new lines, the common entities decoded.
    static std::string plainTextOfHTML(std::string_view html);

    MailComposeDelegate* mailComposeDelegate() const { return m_delegate; }
    void setMailComposeDelegate(MailComposeDelegate* delegate) { m_delegate = delegate; }
    const std::string& subject() const { return m_subject; }
    void setSubject(std::string subject) { m_subject = std::move(subject); }
    const std::vector<std::string>& toRecipients() const { return m_to; }
    void setToRecipients(std::vector<std::string> recipients) { m_to = std::move(recipients); }
    const std::vector<std::string>& ccRecipients() const { return m_cc; }
    void setCcRecipients(std::vector<std::string> recipients) { m_cc = std::move(recipients); }
    const std::vector<std::string>& bccRecipients() const { return m_bcc; }
    void setBccRecipients(std::vector<std::string> recipients) { m_bcc = std::move(recipients); }
    void setMessageBody(std::string body, bool isHTML);
    const std::string& body() const { return m_body; }
    // `fileName` is taken as a plain file name: any folders in it are dropped.
    void addAttachmentData(Bytes data, std::string mimeType, std::string fileName);
    const std::vector<Attachment>& attachments() const { return m_attachments; }

    // The program's arguments after its name, with the attachments at their
    // places in outgoingDirectory(). A recipient that begins with "-" is
    // left out, so no address is ever read as an option.
    std::vector<std::string> arguments() const;

    // Writes the attachments and starts the mail program; the delegate hears
    // the result on the main run loop, after present() has returned.
    void present();

private:
    MailComposer() = default;
    bool writeAttachments(Error& error) const;
    void finish(MailComposeResult result, Error error);

    MailComposeDelegate* m_delegate = nullptr;
    std::string m_subject;
    std::vector<std::string> m_to;
    std::vector<std::string> m_cc;
    std::vector<std::string> m_bcc;
    std::string m_body;
    std::vector<Attachment> m_attachments;
};

}
