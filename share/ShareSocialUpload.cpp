/*
 * Sends one movie or snapshot through a social-network session and turns the network's answer into
 * a single ShareOutcome. The two factories create the object and register it as the request's
 * delegate; the response status is remembered first, and the load or failure callback then passes
 * it to finish(). The request holds only a plain pointer back, so the destructor and finish()
 * detach it. The caller must keep the returned object alive for as long as it wants the answer.
 */
#include "share/ShareSocialUpload.h"

#include "os/core/log.h"
#include "os/data/FileHandle.h"
#include "os/data/Localization.h"
#include "os/net/HttpUrlResponse.h"

std::unique_ptr<ShareSocialUpload> ShareSocialUpload::uploadMovie(
    SocialNet& session, const std::string& moviePath, const std::string& caption, Finished finished)
{
    // The movie is read while the post is sent, never whole in memory; one
    // that cannot be opened starts nothing.
    os::Error error;
    // Opened only as a check; the handle is dropped at once and the request gets the path.
    if (!os::FileHandle::forReadingAtPath(moviePath, &error)) {
        os::log("social-network upload: cannot read %s: %s", moviePath.c_str(), error.localizedDescription().c_str());
        return nullptr;
    }
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<ShareSocialUpload> upload(new ShareSocialUpload(std::move(finished)));
    auto params = std::make_shared<SNParams>(SNParams{
        {"video.mov", SNParams::File{moviePath}},
        {"title", os::localizedString("app name")},
        {"description", caption},
    });
    upload->m_request = session.requestWithGraphPath("me/videos", params, upload.get(), "POST");
    return upload;
}

std::unique_ptr<ShareSocialUpload> ShareSocialUpload::uploadSnapshot(
    SocialNet& session, std::shared_ptr<const os::Image> image, const std::string& caption, Finished finished)
{
    std::unique_ptr<ShareSocialUpload> upload(new ShareSocialUpload(std::move(finished)));
    auto params = std::make_shared<SNParams>(SNParams{
        {"picture", std::move(image)},
        {"caption", caption},
    });
    upload->m_request = session.requestWithMethodName("photos.upload", params, "POST", upload.get());
    return upload;
}

ShareSocialUpload::~ShareSocialUpload()
{
    // The request is shared and may outlive this object, so its pointer back has to be cleared.
    if (m_request)
        m_request->setDelegate(nullptr);
}

void ShareSocialUpload::cancel()
{
    // Dropped before the request is cancelled, so a callback arriving during the cancel finds
    // nothing to call.
    m_finished = nullptr;
    if (auto request = std::move(m_request))
        request->cancel();
}

void ShareSocialUpload::requestDidSendBodyData(SNRequest&, int64_t totalSent, int64_t expected)
{
    // An unknown or zero total gives no progress rather than a division by zero; 500 of 1000 bytes
    // reports 0.5.
    if (m_progress && expected > 0)
        m_progress(double(totalSent) / double(expected));
}

void ShareSocialUpload::requestDidReceiveResponse(SNRequest&, const os::HttpUrlResponse& response)
{
    m_status = response.statusCode();
}

void ShareSocialUpload::requestDidLoad(SNRequest&, const os::Value&)
{
    if (m_status < 200 || m_status > 299)
        os::log("social-network upload answered with status %d", m_status);
    finish(share::ShareOutcome::ofRequest(share::ShareDestination::SocialNet, m_status, nullptr));
}

void ShareSocialUpload::requestDidFailWithError(SNRequest&, const os::Error& error)
{
    // The status is still 0 when the request failed before any response came.
    os::log("social-network upload failed (status %d): %s", m_status, error.description().c_str());
    finish(share::ShareOutcome::ofRequest(share::ShareDestination::SocialNet, m_status, &error));
}

void ShareSocialUpload::finish(share::ShareOutcome outcome)
{
    if (m_request)
        m_request->setDelegate(nullptr);
    // Moved to a local first, so the callback may destroy this upload while it runs; no member is
    // touched after the call.
    if (auto finished = std::move(m_finished))
        finished(std::move(outcome));
}
