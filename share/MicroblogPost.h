#pragma once

// The snapshot screen's post to the microblog: the picture with its
// caption, signed with the sign-in's consumer and token. It ends with its
// outcome, once: only a 2xx status counts as posted. Main thread only;
// the post goes with it.

#include "share/ShareSequence.h"

#include "clients/social/OAConsumer.h"
#include "clients/social/OAToken.h"
#include "clients/social/microblog/VkMicroblogHTTPURLConnection.h"
#include "os/graphics/Image.h"

#include <functional>
#include <memory>
#include <string>

class MicroblogPost : public VkMicroblogHTTPURLConnectionDelegate {
public:
    // `progress` hears the part sent, 0 to 1.
    explicit MicroblogPost(std::function<void(double fraction)> progress);
    ~MicroblogPost() override;
    MicroblogPost(const MicroblogPost&) = delete;
    MicroblogPost& operator=(const MicroblogPost&) = delete;

    void start(const std::shared_ptr<os::Image>& image, const std::string& caption,
        const std::shared_ptr<const OAConsumer>& consumer, const std::shared_ptr<const OAToken>& token,
        ShareUploadTarget::Finished finished);
    // Stops the post without a word.
    void stop();
    // Whether a connection was made since the last forget().
    bool connected() const { return m_connected; }
    void forget() { m_connected = false; }
    const std::shared_ptr<VkMicroblogHTTPURLConnection>& connection() const { return m_connection; }

    void connectionDidSendBodyData(
        VkMicroblogHTTPURLConnection& connection, int64_t totalSent, int64_t expected) override;
    void connectionDidReceiveResponse(
        VkMicroblogHTTPURLConnection& connection, const os::HttpUrlResponse& response) override;
    void connectionDidFinishLoading(VkMicroblogHTTPURLConnection& connection) override;
    void connectionDidFailWithError(VkMicroblogHTTPURLConnection& connection, const os::Error& error) override;

private:
    void end(share::ShareOutcome outcome);

    std::function<void(double fraction)> m_progress;
    std::shared_ptr<VkMicroblogHTTPURLConnection> m_connection;
    ShareUploadTarget::Finished m_finished;
    int m_status = 0;
    bool m_connected = false;
};
