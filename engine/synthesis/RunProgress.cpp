/*
 * Takes a run's progress from its worker thread to the user, either as codes sent straight to the
 * delegate or, in alert mode, as steps on the alert that run on the main thread. A run begins,
 * reports its states and ends by closing the alert or going idle. The state and the cancel flag
 * link both sides: worker calls set or test them, and the queued alert steps read them when they
 * run. The mutex guards the two view pointers.
 */
#include "engine/synthesis/RunProgress.h"

#include "engine/synthesis/LocalSynthesis.h"
#include "engine/synthesis/Utility.h"
#include "os/core/Thread.h"

namespace {

// Where the spinner sits inside the progress alert.
constexpr float kSpinnerCenterX = 142;
constexpr float kSpinnerCenterY = 70;

} // namespace

RunProgress::RunProgress(LocalSynthesis& owner)
    : m_owner(owner)
{
}

std::shared_ptr<SynthesisAlertView> RunProgress::alertView() const
{
    // The copy made under the lock keeps the view alive for the caller even when another thread
    // replaces it.
    std::lock_guard lock(m_mutex);
    return m_alertView;
}

void RunProgress::setAlertView(std::shared_ptr<SynthesisAlertView> alertView)
{
    std::lock_guard lock(m_mutex);
    m_alertView = std::move(alertView);
}

std::shared_ptr<SynthesisActivityIndicator> RunProgress::indicatorView() const
{
    std::lock_guard lock(m_mutex);
    return m_indicatorView;
}

void RunProgress::setIndicatorView(std::shared_ptr<SynthesisActivityIndicator> indicatorView)
{
    std::lock_guard lock(m_mutex);
    m_indicatorView = std::move(indicatorView);
}

std::string RunProgress::alertMessage() const
{
    switch (m_state) {
    case SynthesisState::Checking:
        return Utility::localizedStringForKey("Checking");
    case SynthesisState::Uploading:
        return Utility::localizedStringForKey("Uploading");
    case SynthesisState::Processing:
        return Utility::localizedStringForKey("Processing");
    case SynthesisState::Started:
        return Utility::localizedStringForKey("Processing1");
    case SynthesisState::Stage1:
        return Utility::localizedStringForKey("Processing2");
    case SynthesisState::Stage2:
        return Utility::localizedStringForKey("Processing3");
    case SynthesisState::Stage3:
        return Utility::localizedStringForKey("Processing4");
    case SynthesisState::Downloading:
        return Utility::localizedStringForKey("Downloading");
    default:
        return Utility::localizedStringForKey("Processing5");
    }
}

void RunProgress::begin()
{
    if (m_useAlertDialog)
        performAlertStep(&RunProgress::showAlert, false);
}

void RunProgress::report(int32_t state, int32_t code, bool testCancel)
{
    // The state is stored even for a cancelled run; the cancel holds back only the message. With
    // testCancel false the message goes out regardless.
    m_state = state;
    if (testCancel && m_cancelled)
        return;
    if (m_useAlertDialog)
        performAlertStep(&RunProgress::updateMessage, false);
    else
        tellProgress(code);
}

void RunProgress::announceStart()
{
    if (m_useAlertDialog)
        tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessDidStart(m_owner); });
}

void RunProgress::tellProgress(int32_t code)
{
    tellDelegate([code](LocalSynthesisDelegate& delegate) { delegate.synthesisProcessChanged(code); });
}

// Waits for the main thread, so the run goes on only once the alert step is done. While the main
// loop stands still, the caller blocks here.
void RunProgress::closeAlert(bool succeeded)
{
    if (m_useAlertDialog)
        performAlertStep(succeeded ? &RunProgress::finishAlert : &RunProgress::dismissAlert, true);
}

void RunProgress::popupMessage(const std::string& message)
{
    // The text is captured by value because the call does not wait, and the caller's string may be
    // gone when the alert is made.
    os::performOnMainThread(
        [message] {
            SynthesisAlertContent content;
            content.message = message;
            content.cancelButtonTitle = "OK";
            synthesisAlertFactory()->makeAlertView(content)->show();
        },
        false);
}

void RunProgress::endUnfinished()
{
    // Has to come before endCancelled(), which clears the cancel flag tested here and in
    // dismissAlert().
    if (m_useAlertDialog && !m_cancelled)
        performAlertStep(&RunProgress::dismissAlert, true);
    endCancelled();
}

void RunProgress::endCancelled()
{
    goIdle();
    if (m_useAlertDialog)
        performAlertStep(&RunProgress::stopIndicator, false);
}

void RunProgress::goIdle()
{
    m_cancelled = false;
    m_state = SynthesisState::Idle;
}

void RunProgress::showAlert()
{
    tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidStart(m_owner); });
    const auto alert = alertView();
    if (!alert)
        return;
    alert->show();
    if (const auto indicator = indicatorView())
        indicator->start(*alert, kSpinnerCenterX, kSpinnerCenterY);
}

// Reads the state when the step runs, not when it was queued. If two reports are queued before the
// main loop gets to them, both show the later state. An empty text from the delegate is shown as
// it is; only a missing one falls back on alertMessage().
void RunProgress::updateMessage()
{
    const auto alert = alertView();
    if (!alert)
        return;
    std::optional<std::string> message;
    tellDelegate([&](LocalSynthesisDelegate& delegate) { message = delegate.localSynthesis(m_owner, m_state); });
    alert->setMessage(message ? *message : alertMessage());
}

void RunProgress::stopIndicator()
{
    if (const auto indicator = indicatorView())
        indicator->stop();
}

void RunProgress::dismissAlert()
{
    stopIndicator();
    // A cancel that arrives before this step runs leaves the alert undismissed and resets the
    // state here.
    if (m_cancelled) {
        goIdle();
        return;
    }
    if (const auto alert = alertView())
        alert->dismiss(0, true);
}

void RunProgress::finishAlert()
{
    dismissAlert();
    // Sent even when no alert exists or the run was cancelled.
    tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidEnd(m_owner); });
}

// The owner must already be held by a shared pointer, or shared_from_this() throws.
void RunProgress::performAlertStep(void (RunProgress::*step)(), bool wait)
{
    // The controller, and with it this part, lives until the step has run.
    auto owner = m_owner.shared_from_this();
    os::performOnMainThread([owner, this, step] { (this->*step)(); }, wait);
}

template<typename Message>
void RunProgress::tellDelegate(Message&& message)
{
    if (LocalSynthesisDelegate* delegate = m_delegate)
        message(*delegate);
}
