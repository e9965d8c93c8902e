/*
 * Lets the first outcome through and holds at most one dismissal timer, cancelled on destruction.
 */
#include "clients/social/microblog/MicroblogSignInEnd.h"

#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/ui/ViewController.h"

MicroblogSignInEnd::MicroblogSignInEnd() = default;

MicroblogSignInEnd::~MicroblogSignInEnd()
{
    if (m_dismissTimer)
        m_dismissTimer->invalidate();
}

bool MicroblogSignInEnd::finish()
{
    if (m_finished)
        return false;
    m_finished = true;
    return true;
}

void MicroblogSignInEnd::dismissAfter(double delay, std::weak_ptr<os::ViewController> screen)
{
    if (m_dismissTimer)
        return;
    // The timer holds the screen weakly, so it doesn't keep it alive and does nothing once it is
    // gone.
    m_dismissTimer = os::RunLoop::main()->performAfterDelay(delay, [screen] {
        if (auto self = screen.lock())
            self->dismissViewControllerAnimated(true);
    });
}
