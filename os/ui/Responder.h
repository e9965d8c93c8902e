#pragma once

namespace os {

class Event;
class TouchSet;

// Something that takes part in event handling: views, view controllers and
// the window. Touches a responder does not handle go to its next responder
// (a view's controller, else its superview). At most one responder is the
// first responder: the one that receives typed text.
class Responder {
public:
    Responder() = default;
    Responder(const Responder&) = delete;
    Responder& operator=(const Responder&) = delete;
    virtual ~Responder();

    virtual Responder* nextResponder() const { return nullptr; }

    // The default passes the touches on to the next responder.
    virtual void touchesBegan(const TouchSet& touches, const Event& event);
    virtual void touchesMoved(const TouchSet& touches, const Event& event);
    virtual void touchesEnded(const TouchSet& touches, const Event& event);
    virtual void touchesCancelled(const TouchSet& touches, const Event& event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // Makes this the first responder (the previous one resigns first).
    // Returns false, changing nothing, when it cannot become first responder.
    virtual bool becomeFirstResponder();
    // Returns false when this responder refuses to resign.
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static Responder* firstResponder();

    // Typed text for the first responder (text inputs override them).
    virtual void insertText(const char* utf8) { (void)utf8; }
    virtual void deleteBackward() { }
    virtual void insertReturn() { }
    // The copy command (Ctrl+C on the display's keyboard): the selection to
    // the clipboard, for responders that have one.
    virtual void copy() { }

protected:
    // Called after this responder became or stopped being first responder.
    virtual void didBecomeFirstResponder() { }
    virtual void didResignFirstResponder() { }
};

} // namespace os
