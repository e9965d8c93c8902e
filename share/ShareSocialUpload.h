#pragma once

// The share sequence's social-network step: the movie posted to the Graph
// path "me/videos" or the snapshot to the REST method "photos.upload"
// through the screen's session. The step went only when the network
// answered with a 2xx status and a body (an error page with another status
// is no upload, even when its raw body reaches the request's delegate);
// otherwise its outcome says why, in the user's terms.

#include "share/ShareOutcome.h"

#include "clients/social/SocialNet.h"
#include "os/graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class ShareSocialUpload : public SNRequestDelegate {
public:
    // Called once, on the main run loop, when the answer is in.
    using Finished = std::function<void(share::ShareOutcome outcome)>;
    // The part of the body sent, 0 to 1.
    using Progress = std::function<void(double fraction)>;

    // "video.mov" the movie file's bytes (read while they are sent), "title"
    // the localised "app name", "description" the caption. Null (nothing
    // started) when the movie cannot be opened.
    static std::unique_ptr<ShareSocialUpload> uploadMovie(
        SocialNet& session, const std::string& moviePath, const std::string& caption, Finished finished);
    // "picture" the image (sent as PNG), "caption" the caption.
    static std::unique_ptr<ShareSocialUpload> uploadSnapshot(
        SocialNet& session, std::shared_ptr<const os::Image> image, const std::string& caption, Finished finished);

    // The screen goes: a later answer reaches nothing.
    ~ShareSocialUpload() override;

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    // Stops the request; `finished` is not called.
    void cancel();

    void requestDidSendBodyData(SNRequest& request, int64_t totalSent, int64_t expected) override;
    void requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response) override;
    void requestDidLoad(SNRequest& request, const os::Value& result) override;
    void requestDidFailWithError(SNRequest& request, const os::Error& error) override;

private:
    explicit ShareSocialUpload(Finished finished)
        : m_finished(std::move(finished))
    {
    }
    void finish(share::ShareOutcome outcome);

    Finished m_finished;
    Progress m_progress;
    std::shared_ptr<SNRequest> m_request;
    int m_status = 0;
};
