/*
 * Turns the share switches into a plan of steps and runs them one after another. start() fills
 * m_plan and calls runNextStep(), which launches the step at m_stepIndex; its answer comes back
 * through stepEnded(), which records the outcome, advances the index and calls runNextStep()
 * again. Some steps answer inside their own call, others later through a callback or the mail
 * delegate. Running past the plan's end and stop() both lead to finish(), which closes the panel
 * and reports the message. m_running and m_sequenceNumber decide whether an answer still counts.
 */
#include "share/ShareSequence.h"

#include "share/share_mail.h"

#include "app/state/format_text.h"
#include "os/core/log.h"
#include "os/data/Localization.h"
#include "os/ui/Application.h"

ShareSequence::ShareSequence(ShareMedia media, ShareUploadTarget upload, Events events)
    : m_media(std::move(media))
    , m_upload(std::move(upload))
    , m_events(std::move(events))
{
}

// The composer is shared and may outlive this object, so it must not keep a delegate that points
// here.
ShareSequence::~ShareSequence()
{
    if (m_mailComposer)
        m_mailComposer->setMailComposeDelegate(nullptr);
}

share::ShareDestination ShareSequence::destinationOf(Step step) const
{
    switch (step) {
    case Step::Mail:
        return share::ShareDestination::Mail;
    case Step::Save:
        return share::ShareDestination::Album;
    case Step::SocialNet:
        return share::ShareDestination::SocialNet;
    case Step::Upload:
        break;
    }
    // Only the Upload step gets here: its destination depends on the screen, not on the step.
    return m_upload.destination;
}

std::string ShareSequence::progressText(Step step) const
{
    switch (step) {
    case Step::Mail:
        return os::localizedString("progress mail");
    case Step::Save:
        return os::localizedString("progress album");
    default:
        return app::formatText(os::localizedString("progress network"), {share::destinationName(destinationOf(step))});
    }
}

void ShareSequence::start(Sources sources, os::View& screen)
{
    // One sequence at a time: a second Done never touches a running one.
    if (m_running)
        return;
    // The plan is fixed here, so a switch changed later does not alter a running sequence. With
    // save on, the social network signed in but switched off, and the upload chosen, it becomes
    // {Save, Upload}.
    const ShareSettings& settings = *sources.settings;
    m_plan.clear();
    if (settings.flag(share::key::MailOn))
        m_plan.push_back(Step::Mail);
    if (settings.flag(share::key::SaveOn))
        m_plan.push_back(Step::Save);
    if (settings.flag(share::key::SocialNetValid) && settings.flag(share::key::SocialNetOn))
        m_plan.push_back(Step::SocialNet);
    if (m_upload.chosen())
        m_plan.push_back(Step::Upload);
    // Returning here leaves the outcomes of the last sequence readable and fires no event.
    if (m_plan.empty())
        return;
    // The settings are held by plain pointer and read again in the mail step, so their owner must
    // keep them alive while the sequence runs.
    m_sources = std::move(sources);
    m_running = true;
    m_stopped = false;
    ++m_sequenceNumber;
    m_stepIndex = 0;
    m_outcomes.clear();
    m_snUploaded = false;
    os::Application::shared().setNetworkActivityIndicatorVisible(true);
    m_events.began();
    m_progressPanel = std::make_shared<ShareProgressPanel>([this] { stop(); });
    screen.addSubview(m_progressPanel);
    m_sequenceWork = os::beginPendingWork();
    // Must follow the chosen() test above and precede the first step, so the target starts this
    // sequence with nothing remembered from the last.
    m_upload.reset();
    runNextStep();
}

void ShareSequence::runNextStep()
{
    if (!m_running)
        return;
    // For a plan of two steps the index goes 0, 1, 2, and 2 ends the sequence.
    if (m_stepIndex >= m_plan.size()) {
        finish();
        return;
    }
    const Step step = m_plan[m_stepIndex];
    m_progressPanel->showStep(progressText(step));
    // Callbacks carry this copy, so a late answer can be told from one of the sequence then
    // running.
    const unsigned sequence = m_sequenceNumber;
    switch (step) {
    case Step::Mail:
        sendMail(sequence);
        break;
    case Step::Save:
        saveStep(sequence);
        break;
    case Step::SocialNet:
        uploadSocialNet(sequence);
        break;
    case Step::Upload:
        m_upload.start([this, sequence](share::ShareOutcome outcome) { stepEnded(sequence, std::move(outcome)); });
        break;
    }
}

void ShareSequence::stepEnded(unsigned sequence, share::ShareOutcome outcome)
{
    // After a stop m_running drops the late answer; once sequence 4 has started, an answer from 3
    // fails the number test instead.
    if (!m_running || sequence != m_sequenceNumber)
        return;
    // A failure is logged and recorded but does not end the sequence; the next step still runs.
    if (!outcome.went()) {
        os::log("share to %s failed: %s%s%s", share::destinationName(outcome.destination).c_str(),
            share::outcomeText(outcome).c_str(), outcome.detail.empty() ? "" : " ", outcome.detail.c_str());
    }
    if (outcome.destination == share::ShareDestination::SocialNet && outcome.went())
        m_snUploaded = true;
    m_outcomes.push_back(std::move(outcome));
    ++m_stepIndex;
    runNextStep();
}

void ShareSequence::uploadProgress(double fraction)
{
    if (m_progressPanel)
        m_progressPanel->setProgress(fraction);
}

void ShareSequence::sendMail(unsigned sequence)
{
    share::ShareMailStart started = share::startShareMail(
        *m_sources.settings, [this](std::vector<std::string> to) { return m_media.makeMail(false, std::move(to)); },
        this);
    m_mailComposer = started.composer;
    // Without a composer no delegate call will come, so the step must end here or the sequence
    // would hang. This relies on `problem` being set whenever `composer` is null.
    if (!m_mailComposer)
        stepEnded(sequence, share::ShareOutcome::failure(share::ShareDestination::Mail, *started.problem));
}

void ShareSequence::mailComposeControllerDidFinish(
    os::MailComposer& composer, os::MailComposeResult result, const os::Error* error)
{
    // The delegate call carries no sequence number; matching the composer ties the answer to the
    // current mail step.
    if (&composer != m_mailComposer.get())
        return;
    composer.setMailComposeDelegate(nullptr);
    stepEnded(m_sequenceNumber, share::mailOutcome(result, error));
}

void ShareSequence::saveStep(unsigned sequence)
{
    os::Error error;
    if (m_media.saveToAlbum(error).empty()) {
        stepEnded(sequence,
            share::ShareOutcome::failure(
                share::ShareDestination::Album, share::ShareProblem::NotSaved, error.localizedDescription()));
        return;
    }
    stepEnded(sequence, share::ShareOutcome::success(share::ShareDestination::Album));
}

void ShareSequence::uploadSocialNet(unsigned sequence)
{
    // The caption is read when this step begins, not when the sequence starts.
    auto upload = m_media.startSocialUpload(*m_sources.session, m_sources.caption(),
        [this, sequence](share::ShareOutcome outcome) { stepEnded(sequence, std::move(outcome)); });
    if (!upload) {
        stepEnded(sequence,
            share::ShareOutcome::failure(share::ShareDestination::SocialNet, share::ShareProblem::Unreadable));
        return;
    }
    upload->setProgress([this](double fraction) { uploadProgress(fraction); });
    // Kept after the step ends, until the next social upload replaces it, so stop() can reach it
    // while it runs.
    m_socialUpload = std::move(upload);
}

void ShareSequence::stop()
{
    if (!m_running || m_stepIndex >= m_plan.size())
        return;
    switch (m_plan[m_stepIndex]) {
    case Step::Mail:
        if (m_mailComposer)
            m_mailComposer->setMailComposeDelegate(nullptr);
        break;
    case Step::SocialNet:
        if (m_socialUpload)
            m_socialUpload->cancel();
        break;
    case Step::Upload:
        m_upload.stop();
        break;
    // Saving ends within its own call, so there is no request to cancel.
    case Step::Save:
        break;
    }
    // Stopping {Mail, Save, Upload} during Mail records Stopped for Mail and NotStarted for the
    // other two, so each planned step still has one outcome.
    m_outcomes.push_back(
        share::ShareOutcome::failure(destinationOf(m_plan[m_stepIndex]), share::ShareProblem::Stopped));
    for (size_t later = m_stepIndex + 1; later < m_plan.size(); ++later)
        m_outcomes.push_back(
            share::ShareOutcome::failure(destinationOf(m_plan[later]), share::ShareProblem::NotStarted));
    m_stopped = true;
    finish();
}

void ShareSequence::finish()
{
    // Cleared before the ended event, so the owner already sees isBusy() false and no panel there.
    // The pending work goes last, so whoever waits on it also waits for that event to return.
    m_running = false;
    if (auto panel = std::move(m_progressPanel))
        panel->removeFromSuperview();
    os::Application::shared().setNetworkActivityIndicatorVisible(false);
    m_events.ended(share::sequenceMessage(m_outcomes, m_stopped));
    m_sequenceWork.reset();
}
