/*
 * Shows, updates and closes the progress alert as a run moves on. performAlertStep carries one of
 * the update methods to the main thread, where it reads the run's state and the cancel flag and
 * works on the alert and its spinner. The delegate is told when the alert opens and closes and may
 * supply its text. A missing alert or spinner is skipped, so the steps also work without views.
 */
#include "engine/synthesis/LocalSynthesis_steps.h"

#include "engine/synthesis/Utility.h"
#include "os/core/Thread.h"

// The controller's progress alert, on the main thread.

namespace {

// The application's screen, on which the progress alert is centred.
constexpr float kScreenWidth = 320;
constexpr float kScreenHeight = 480;
constexpr float kAlertWidth = 320;
constexpr float kAlertHeight = 200;
// Where the spinner sits inside the progress alert.
constexpr float kSpinnerCenterX = 142;
constexpr float kSpinnerCenterY = 70;

} // namespace

std::shared_ptr<SynthesisAlertView> LocalSynthesis::initAlertView() const
{
    SynthesisAlertContent content;
    content.message = Utility::localizedStringForKey("Processing");
    content.cancelButtonTitle = Utility::localizedStringForKey("cancel");
    content.x = (kScreenWidth - kAlertWidth) / 2;
    content.y = (kScreenHeight - kAlertHeight) / 2;
    content.width = kAlertWidth;
    content.height = kAlertHeight;
    return synthesisAlertFactory()->makeAlertView(content);
}

// The numbered texts run one ahead of the stages: Started gives "Processing1" and Stage1 gives
// "Processing2", up to "Processing4" for Stage3. A state without a case of its own, such as Idle,
// gets "Processing5".
std::string LocalSynthesis::alertMessage() const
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

// The closure holds a shared reference, so the controller outlives a step that is still queued
// when the caller has moved on without waiting.
void LocalSynthesis::Steps::performAlertStep(void (LocalSynthesis::*step)(), bool wait)
{
    auto self = s.shared_from_this();
    os::performOnMainThread([self, step] { (self.get()->*step)(); }, wait);
}

// The delegate is told first, and so hears of the start even when there is no alert to show.
void LocalSynthesis::updateUIStartingWork()
{
    steps().tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidStart(*this); });
    const auto alert = alertView();
    if (!alert)
        return;
    alert->show();
    if (const auto indicator = indicatorView())
        indicator->start(*alert, kSpinnerCenterX, kSpinnerCenterY);
}

// An empty string from the delegate still counts as a text and blanks the message; only nullopt,
// or no answer at all, falls back to alertMessage().
void LocalSynthesis::updateMessage()
{
    const auto alert = alertView();
    if (!alert)
        return;
    std::optional<std::string> message;
    steps().tellDelegate([&](LocalSynthesisDelegate& delegate) { message = delegate.localSynthesis(*this, m_state); });
    alert->setMessage(message ? *message : alertMessage());
}

// Closes before telling the delegate, which can then put up its own screen without the alert over
// it.
void LocalSynthesis::updateUIEndingWork()
{
    closeAlertView();
    steps().tellDelegate([this](LocalSynthesisDelegate& delegate) { delegate.synthesisUIDidEnd(*this); });
}

void LocalSynthesis::updateUICancellingWork()
{
    if (const auto indicator = indicatorView())
        indicator->stop();
}

void LocalSynthesis::closeAlertView()
{
    updateUICancellingWork();
    // A cancel request is used up here: the flag is cleared, the state returns to Idle and dismiss
    // is not called. The spinner has been stopped by then in either case.
    if (m_isProcessCancelled) {
        m_isProcessCancelled = false;
        m_state = SynthesisState::Idle;
        return;
    }
    if (const auto alert = alertView())
        alert->dismiss(0, true);
}

// Makes a separate alert and leaves the progress alert alone; position and size keep the defaults
// of SynthesisAlertContent.
void LocalSynthesis::popupGeneralAlertViewWithMessage(const std::string& message)
{
    SynthesisAlertContent content;
    content.message = message;
    content.cancelButtonTitle = "OK";
    synthesisAlertFactory()->makeAlertView(content)->show();
}
