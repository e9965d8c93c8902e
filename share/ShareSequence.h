#pragma once

// The share sequence of a preview screen: Done runs it over the places
// switched on, in this order: mail to the marked recipients, a copy in the
// photo album, the social-network upload, then the screen's own upload
// target. Each step ends only when its place has answered, and records
// what became of it. While it runs a progress panel over the screen names
// the step under way with its progress and a Stop, which stops the running
// step and starts no other. At its end the owner hears the closing message
// ("Shared" only when every step went).
//
// Main thread only. The sequence owns every request it starts; an answer
// of an earlier sequence, or one after the sequence has gone, reaches
// nothing.

#include "share/ShareOutcome.h"
#include "share/ShareProgressPanel.h"
#include "share/ShareSettings.h"
#include "share/ShareSocialUpload.h"

#include "clients/social/SocialNet.h"
#include "os/core/pending_work.h"
#include "os/services/MailComposer.h"
#include "os/ui/View.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The picture or movie being shared, as the screen that shows it knows it.
struct ShareMedia {
    // Saves it into the photo album; the new file, or empty with `error` set.
    std::function<std::filesystem::path(os::Error& error)> saveToAlbum;
    // The mail of the sequence or of the preview's mail button, or null.
    std::function<std::shared_ptr<os::MailComposer>(bool preview, std::vector<std::string> to)> makeMail;
    std::function<std::unique_ptr<ShareSocialUpload>(
        SocialNet& session, const std::string& caption, ShareSocialUpload::Finished finished)>
        startSocialUpload;
};

// The screen's own upload target, the sequence's last step.
struct ShareUploadTarget {
    using Finished = std::function<void(share::ShareOutcome outcome)>;
    share::ShareDestination destination = share::ShareDestination::Microblog;
    // Whether it takes part (switched on and signed in).
    std::function<bool()> chosen;
    // Starts it; `finished` hears the outcome once, on the main run loop.
    std::function<void(Finished finished)> start;
    // Stops it without a word.
    std::function<void()> stop;
    // Clears what it remembers of the last sequence; run as each starts.
    std::function<void()> reset;
};

class ShareSequence : public os::MailComposeDelegate {
public:
    struct Events {
        // The sequence starts: the form beneath takes no input.
        std::function<void()> began;
        // It has ended, stopped or not: the message to show (empty: none).
        std::function<void(const std::string& message)> ended;
    };

    ShareSequence(ShareMedia media, ShareUploadTarget upload, Events events);
    ~ShareSequence() override;

    // What the sequence reads as it runs: the settings with the switches,
    // the social network's session and the caption.
    struct Sources {
        const ShareSettings* settings = nullptr;
        std::shared_ptr<SocialNet> session;
        std::function<std::string()> caption;
    };
    // Runs the places switched on, with the progress panel over `screen`;
    // nothing while a sequence runs or when no place is switched on.
    void start(Sources sources, os::View& screen);
    // The progress panel's Stop: the running step is stopped, the others
    // are not started, and the message says what went.
    void stop();
    // The part of the running upload sent, 0 to 1, for the progress panel.
    void uploadProgress(double fraction);

    // A sequence runs (from Done until its message).
    bool isBusy() const { return m_running; }
    bool snUploaded() const { return m_snUploaded; }
    // What became of each step of the last sequence.
    const std::vector<share::ShareOutcome>& outcomes() const { return m_outcomes; }
    // Over the screen while a sequence runs, else null.
    const std::shared_ptr<ShareProgressPanel>& progressPanel() const { return m_progressPanel; }

    // MailComposeDelegate: the mail step ends with the program's answer.
    void mailComposeControllerDidFinish(
        os::MailComposer& composer, os::MailComposeResult result, const os::Error* error) override;

private:
    enum class Step { Mail, Save, SocialNet, Upload };
    share::ShareDestination destinationOf(Step step) const;
    std::string progressText(Step step) const;
    void runNextStep();
    void stepEnded(unsigned sequence, share::ShareOutcome outcome);
    void sendMail(unsigned sequence);
    void saveStep(unsigned sequence);
    void uploadSocialNet(unsigned sequence);
    void finish();

    ShareMedia m_media;
    ShareUploadTarget m_upload;
    Events m_events;
    Sources m_sources;
    std::shared_ptr<os::MailComposer> m_mailComposer;
    std::unique_ptr<ShareSocialUpload> m_socialUpload;
    // The steps, the one under way, what became of those done, and the
    // sequence's number (answers of an earlier sequence reach nothing).
    bool m_running = false;
    bool m_stopped = false;
    unsigned m_sequenceNumber = 0;
    std::vector<Step> m_plan;
    size_t m_stepIndex = 0;
    std::vector<share::ShareOutcome> m_outcomes;
    bool m_snUploaded = false;
    std::shared_ptr<ShareProgressPanel> m_progressPanel;
    // Held from Done until the sequence ends, so whoever drives the
    // application can wait for the share to finish.
    std::shared_ptr<os::PendingWork> m_sequenceWork;
};
