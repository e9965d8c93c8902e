/*
 * Sends touches along a chain of responders and keeps the process's single first responder. A
 * touch climbs through nextResponder() until an override handles it, and is dropped where the
 * chain ends. Becoming and resigning ask for permission first, then move s_firstResponder, then
 * call the did hooks.
 */
#include "os/ui/Responder.h"

namespace os {

namespace {

// Main-thread state: the one first responder of the process.
Responder* s_firstResponder = nullptr;

} // namespace

Responder::~Responder()
{
    // Keeps firstResponder() from returning a destroyed object; no hook runs here.
    if (s_firstResponder == this)
        s_firstResponder = nullptr;
}

void Responder::touchesBegan(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, const Event& event)
{
    if (Responder* next = nextResponder())
        next->touchesCancelled(touches, event);
}

bool Responder::becomeFirstResponder()
{
    if (s_firstResponder == this)
        return true;
    if (!canBecomeFirstResponder())
        return false;
    // If the old one refuses, it stays first responder and this call changes nothing.
    if (s_firstResponder && !s_firstResponder->resignFirstResponder())
        return false;
    s_firstResponder = this;
    didBecomeFirstResponder();
    return true;
}

bool Responder::resignFirstResponder()
{
    if (s_firstResponder != this)
        return true;
    if (!canResignFirstResponder())
        return false;
    // Cleared before the hook, so isFirstResponder() is already false inside it.
    s_firstResponder = nullptr;
    didResignFirstResponder();
    return true;
}

bool Responder::isFirstResponder() const
{
    return s_firstResponder == this;
}

Responder* Responder::firstResponder()
{
    return s_firstResponder;
}

} // namespace os
