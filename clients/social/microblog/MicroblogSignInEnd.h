#pragma once

#include <memory>

namespace os {
class Timer;
class ViewController;
}

// The end of the microblog sign-in screen: one outcome only, then the
// screen dismisses itself after a delay. Main thread.
class MicroblogSignInEnd {
public:
    MicroblogSignInEnd();
    // Cancels a dismissal not yet done.
    ~MicroblogSignInEnd();
    MicroblogSignInEnd(const MicroblogSignInEnd&) = delete;
    MicroblogSignInEnd& operator=(const MicroblogSignInEnd&) = delete;

    // True the first time: the caller reports its outcome; false after.
    bool finish();
    // Dismisses `screen` after `delay` seconds; only the first call counts.
    void dismissAfter(double delay, std::weak_ptr<os::ViewController> screen);

private:
    bool m_finished = false;
    std::shared_ptr<os::Timer> m_dismissTimer;
};
