#pragma once

// The share sequence's social-network step: the movie posted to the Graph
// path "me/videos" or the snapshot to the REST method "photos.upload"
// through the screen's session. Failures are silent; the step counts as
// uploaded only when the network answered with a 2xx status and a body
// (an error page with another status is no upload, even when its raw body
// reaches the request's delegate).

#include "clients/social/SocialNet.h"
#include "os/graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class ShareSocialUpload : public SNRequestDelegate {
public:
    // Called once, on the main run loop, when the answer is in.
    using Finished = std::function<void(bool uploaded)>;

    // "video.mov" the movie file's bytes, "title" "Tolvaric", "description"
    // the caption. Null (nothing started) when the movie cannot be read.
    static std::unique_ptr<ShareSocialUpload> uploadMovie(
        SocialNet& session, const std::string& moviePath, const std::string& caption, Finished finished);
    // "picture" the image (sent as PNG), "caption" the caption.
    static std::unique_ptr<ShareSocialUpload> uploadSnapshot(
        SocialNet& session, std::shared_ptr<const os::Image> image, const std::string& caption, Finished finished);

    // The screen goes: a later answer reaches nothing.
    ~ShareSocialUpload() override;

    void requestDidReceiveResponse(SNRequest& request, const os::HttpUrlResponse& response) override;
    void requestDidLoad(SNRequest& request, const os::Value& result) override;
    void requestDidFailWithError(SNRequest& request, const os::Error& error) override;

private:
    explicit ShareSocialUpload(Finished finished)
        : m_finished(std::move(finished))
    {
    }
    void finish(bool uploaded);

    Finished m_finished;
    std::shared_ptr<SNRequest> m_request;
    int m_status = 0;
};
