#pragma once

#include <functional>
#include <string_view>

typedef struct _WebKitInputMethodContext WebKitInputMethodContext;

// The input method a web view gives its engine: it composes nothing (keys
// reach the page as they are) and tells when an editable element of the
// page gains or loses the focus, which is when the on-screen keyboard comes
// and goes. Text that has no key on the keyboard map is committed through it.

namespace os {

// A new input method (the caller owns the reference) that calls
// `focusChanged(true)` when an editable element gets the focus and
// `focusChanged(false)` when it loses it.
WebKitInputMethodContext* createWebInputMethod(std::function<void(bool focused)> focusChanged);

// Stops calling the focus handler (its owner goes; the engine may keep the
// input method a little longer).
void clearWebInputMethod(WebKitInputMethodContext* inputMethod);

// Inserts `text` into the focused editable element, as an input method
// does when a character is composed.
void commitWebInputText(WebKitInputMethodContext* inputMethod, std::string_view text);

} // namespace os
