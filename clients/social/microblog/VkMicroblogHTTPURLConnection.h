#pragma once

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/net/UrlConnection.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

class VkMicroblogHTTPURLConnection;

// What a microblog connection tells its delegate, on the thread that
// started it, in the order of os::UrlConnectionDelegate (challenges, then the
// response, data and the end; or a failure at any point). Every member is
// optional.
class VkMicroblogHTTPURLConnectionDelegate {
public:
    virtual ~VkMicroblogHTTPURLConnectionDelegate() = default;

    // The default continues without a credential.
    virtual os::ChallengeAnswer connectionDidReceiveAuthenticationChallenge(
        VkMicroblogHTTPURLConnection&, const os::AuthenticationChallenge&)
    {
        return os::ChallengeAnswer::continueWithoutCredential();
    }
    // The request body going out: (connection, bytes sent so far, whole
    // length).
    virtual void connectionDidSendBodyData(VkMicroblogHTTPURLConnection&, int64_t, int64_t) { }
    virtual void connectionDidReceiveResponse(VkMicroblogHTTPURLConnection&, const os::HttpUrlResponse&) { }
    virtual void connectionDidReceiveData(VkMicroblogHTTPURLConnection&, std::span<const uint8_t>) { }
    virtual void connectionDidFinishLoading(VkMicroblogHTTPURLConnection&) { }
    virtual void connectionDidFailWithError(VkMicroblogHTTPURLConnection&, const os::Error&) { }
};

// One request to the microblog on an os::UrlConnection, with what the
// engine (or a caller with a delegate of its own, such as the share
// screen's picture upload) keeps beside it: a new UUID identifier, the
// request type code and response kind, the URL and a buffer for the body.
//
// The connection limits what it takes from the server: once more body bytes
// arrive than maximumDataLength(), it stops and fails with
// os::UrlError::DataLengthExceedsMaximum. A request without a deadline of
// its own gets Deadline seconds, grown by its bodies (a picture upload) at
// MinimumRate, which is also the slowest transfer it takes.
//
// The run loop keeps a started connection until it ends (finished, failed
// or cancelled), so a connection reports also when its creator keeps no
// reference. The delegate is not owned: whoever goes away first while it is
// loading must cancel it.
class VkMicroblogHTTPURLConnection : public std::enable_shared_from_this<VkMicroblogHTTPURLConnection> {
public:
    static constexpr size_t DefaultMaximumDataLength = 8 << 20;
    static constexpr double Deadline = 60;
    static constexpr uint64_t MinimumRate = 4 * 1024;

    // Starts loading `request` at once on the calling thread's run loop
    // (nothing is delivered before the loop runs), taking at most
    // `maximumDataLength` body bytes.
    static std::shared_ptr<VkMicroblogHTTPURLConnection> create(os::UrlRequest request,
        VkMicroblogHTTPURLConnectionDelegate* delegate, int32_t requestType, int32_t responseType,
        size_t maximumDataLength = DefaultMaximumDataLength);
    VkMicroblogHTTPURLConnection(const VkMicroblogHTTPURLConnection&) = delete;
    VkMicroblogHTTPURLConnection& operator=(const VkMicroblogHTTPURLConnection&) = delete;

    // Stops loading; nothing more reaches the delegate. Safe to repeat.
    void cancel();

    // The body buffer, which the delegate fills.
    void appendData(std::span<const uint8_t> bytes);
    void resetDataLength() { m_data.clear(); }
    const os::Bytes& data() const { return m_data; }

    const std::string& identifier() const { return m_identifier; }
    const os::Url& URL() const { return m_URL; }
    int32_t requestType() const { return m_requestType; }
    int32_t responseType() const { return m_responseType; }

    // The most body bytes taken from the server (each response counts
    // afresh).
    size_t maximumDataLength() const { return m_maximumDataLength; }

    // "VkMicroblogHTTPURLConnection <URL> (requestType = 5, identifier = ...)".
    std::string description() const;

private:
    class Events;

    VkMicroblogHTTPURLConnection(
        os::Url URL, VkMicroblogHTTPURLConnectionDelegate* delegate, int32_t requestType, int32_t responseType);

    std::shared_ptr<os::UrlConnection> m_connection;
    VkMicroblogHTTPURLConnectionDelegate* m_delegate;
    os::Bytes m_data;
    int32_t m_requestType;
    int32_t m_responseType;
    std::string m_identifier;
    os::Url m_URL;
    size_t m_maximumDataLength = DefaultMaximumDataLength;
};
