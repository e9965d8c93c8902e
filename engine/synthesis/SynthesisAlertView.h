#pragma once

#include <memory>
#include <string>

// The synthesis controller's own progress alert and the spinner shown inside
// it. The user interface supplies real ones through setSynthesisAlertFactory;
// until it does, the default ones only log each step. Every call except
// creation comes on the main thread.

// What an alert shows when it is made: title, message, the title of its one
// (cancel) button, and its frame in screen points.
struct SynthesisAlertContent {
    std::string title;
    std::string message;
    std::string cancelButtonTitle;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

class SynthesisAlertView {
public:
    virtual ~SynthesisAlertView() = default;
    virtual void show() = 0;
    virtual void setMessage(const std::string& message) = 0;
    // Closes the alert as if button `buttonIndex` had been pressed.
    virtual void dismiss(int buttonIndex, bool animated) = 0;
};

class SynthesisActivityIndicator {
public:
    virtual ~SynthesisActivityIndicator() = default;
    // Unhides the spinner, centres it at (x, y) in `alert`'s coordinates,
    // starts it, and puts it into `alert` when it is in no view yet.
    virtual void start(SynthesisAlertView& alert, float x, float y) = 0;
    // Stops the spinner (a stopped spinner hides) and takes it out of its view.
    virtual void stop() = 0;
};

class SynthesisAlertFactory {
public:
    virtual ~SynthesisAlertFactory() = default;
    // May be called on any thread (the controller is created off the main
    // thread); the result is only used on the main thread.
    virtual std::shared_ptr<SynthesisAlertView> makeAlertView(const SynthesisAlertContent& content);
    virtual std::shared_ptr<SynthesisActivityIndicator> makeActivityIndicator();
};

// The factory the controller uses; null restores the logging one.
void setSynthesisAlertFactory(std::shared_ptr<SynthesisAlertFactory> factory);
std::shared_ptr<SynthesisAlertFactory> synthesisAlertFactory();
