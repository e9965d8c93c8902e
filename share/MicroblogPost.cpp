/*
 * Uploads one picture with its caption over a connection that reports back to this object as its
 * delegate. start() keeps the callback and opens the connection, the response leaves its status in
 * m_status, and the finish or the failure turns that status into an outcome. Outcomes leave
 * through end(), while stop() drops the callback instead.
 */
#include "share/MicroblogPost.h"

#include "share/microblog_upload.h"

#include "os/core/log.h"
#include "os/net/HttpUrlResponse.h"

MicroblogPost::MicroblogPost(std::function<void(double fraction)> progress)
    : m_progress(std::move(progress))
{
}

MicroblogPost::~MicroblogPost()
{
    // The connection has this object as its delegate, so it is cancelled before the object goes.
    if (m_connection)
        m_connection->cancel();
}

void MicroblogPost::start(const std::shared_ptr<os::Image>& image, const std::string& caption,
    const std::shared_ptr<const OAConsumer>& consumer, const std::shared_ptr<const OAToken>& token,
    ShareUploadTarget::Finished finished)
{
    m_finished = std::move(finished);
    // Otherwise a failure before any response would be reported with the status of an earlier
    // post.
    m_status = 0;
    // A null image ends the same way as a request that could not be built.
    auto request = image ? share::microblogUploadRequest(*image, caption, consumer, token) : nullptr;
    if (!request) {
        os::log("the microblog post could not be made");
        end(share::ShareOutcome::failure(share::ShareDestination::Microblog, share::ShareProblem::Unreadable));
        return;
    }
    if (m_connection)
        m_connection->cancel();
    m_connection = VkMicroblogHTTPURLConnection::create(*request, this, 5, 1);
    if (!m_connection) {
        os::log("connection failed");
        end(share::ShareOutcome::failure(
            share::ShareDestination::Microblog, share::ShareProblem::Failed, "no connection"));
        return;
    }
    m_connected = true;
    os::logDebug("connection exists");
}

void MicroblogPost::stop()
{
    // Cleared before the cancel, so nothing that follows from it can report an outcome.
    m_finished = nullptr;
    if (auto connection = std::move(m_connection))
        connection->cancel();
}

// The callback is moved into a local before it runs, so it may call start() and set a new one
// without replacing the function being run.
void MicroblogPost::end(share::ShareOutcome outcome)
{
    m_connection.reset();
    if (auto finished = std::move(m_finished))
        finished(std::move(outcome));
}

void MicroblogPost::connectionDidSendBodyData(VkMicroblogHTTPURLConnection&, int64_t totalSent, int64_t expected)
{
    // Without a positive total there is no fraction to give; 50 of 200 bytes reports 0.25.
    if (expected > 0)
        m_progress(double(totalSent) / double(expected));
}

void MicroblogPost::connectionDidReceiveResponse(VkMicroblogHTTPURLConnection&, const os::HttpUrlResponse& response)
{
    // A bad status is only logged here; the outcome waits until loading finishes or fails.
    m_status = response.statusCode();
    if (m_status < 200 || m_status > 299)
        os::log("microblog upload answered %d", m_status);
}

void MicroblogPost::connectionDidFinishLoading(VkMicroblogHTTPURLConnection&)
{
    end(share::ShareOutcome::ofRequest(share::ShareDestination::Microblog, m_status, nullptr));
}

void MicroblogPost::connectionDidFailWithError(VkMicroblogHTTPURLConnection&, const os::Error& error)
{
    os::log("microblog upload failed: %s", error.description().c_str());
    end(share::ShareOutcome::ofRequest(share::ShareDestination::Microblog, m_status, &error));
}
