#pragma once

#include <optional>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _JSCValue JSCValue;

// The engine tells which navigation a form submission starts, but not what
// the form sends. A script, run in every frame of every page in a world of
// its own (the page's scripts cannot see or change it), reports each
// submission as it happens: the form's target, its method and its fields
// with the pressed button, form-encoded as the browser sends them.

namespace os {

struct CapturedForm {
    std::string action; // the absolute URL the form goes to
    std::string method; // "GET" or "POST"
    std::string body;   // "name=value&deny=Deny", application/x-www-form-urlencoded
};

// Adds the script and its message handler to `content`; each submission then
// comes as the signal "script-message-received::<formMessageName()>" with a
// value that capturedFormFromMessage reads.
void installFormCapture(WebKitUserContentManager* content);
const char* formMessageName();

// The submission a message reports, or nullopt for a malformed message.
std::optional<CapturedForm> capturedFormFromMessage(JSCValue* message);

} // namespace os
