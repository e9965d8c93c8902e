#pragma once

// Whether a page's own origin may have navigated somewhere (WebKitGTK's web
// extension API names no navigation's frame): no frame of another origin
// is in the page, or one of the page's own frames or links, not yet counted,
// leads to that very URL. Runs in a script world of its own, which the
// page's scripts cannot reach.

#include <webkit2/webkit-web-extension.h>

// Answers the application's check (page_origin_protocol.h) when `message`
// is one; false for other messages.
bool answerPageOriginCheck(WebKitWebPage* page, WebKitUserMessage* message);
