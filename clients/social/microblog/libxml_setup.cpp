/*
 * Starts libxml2 once, whichever thread asks first, and turns its error records into the
 * application's own error type.
 */
#include "clients/social/microblog/libxml_setup.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <mutex>
#include <string>

namespace microblog {

void initializeLibxml()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

os::Error libxmlError(const _xmlError* error, std::string_view domain)
{
    if (!error || !error->message)
        return os::Error::withMessage(std::string(domain), XML_ERR_INTERNAL_ERROR, "The XML could not be read.");
    // Works on a copy, since libxml2 keeps the original, and trims the line break its messages
    // usually end with.
    std::string message = error->message;
    while (!message.empty() && (message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    return os::Error::withMessage(
        std::string(domain), error->code, "line " + std::to_string(error->line) + ": " + message);
}

}
