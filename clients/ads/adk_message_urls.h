#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The fields of the message URLs an ad page may open, for the composers.
namespace adk {

// Most "cc" (and "bcc") addresses a mail takes from a page.
constexpr size_t MaximumCopyRecipients = 50;

// What a "mailto:" URL fills in: the text after the scheme up to "?" is
// the one recipient, unchanged; the query (keys in lower case) gives
// "cc" and "bcc" split at "," (the first MaximumCopyRecipients each),
// "subject" and "body".
struct MailFields {
    std::string to;
    std::vector<std::string> cc;
    std::vector<std::string> bcc;
    std::string subject;
    std::string body;
};
MailFields mailFields(std::string_view urlText);

// What an "sms:" URL would fill in: the recipients before "?" split at
// ",", the query's "body".
struct TextMessageFields {
    std::vector<std::string> recipients;
    std::string body;
};
TextMessageFields textMessageFields(std::string_view urlText);

}
