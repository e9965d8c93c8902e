#pragma once

#include "os/core/Error.h"
#include "os/core/RunLoop.h"
#include "os/core/Timer.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/UrlRequest.h"
#include "os/net/url_error.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace os {

class UrlConnection;

struct UrlCredential {
    std::string user;
    std::string password;

    bool operator==(const UrlCredential&) const = default;
};

inline constexpr std::string_view AuthenticationMethodHttpBasic = "Basic";

// The server (and realm) that asks for credentials.
struct ProtectionSpace {
    std::string host;
    int port = 0;
    std::string protocol; // "http" or "https"
    std::string realm;
    std::string authenticationMethod; // AuthenticationMethodHttpBasic

    bool operator==(const ProtectionSpace&) const = default;
};

// A server's request for credentials: a 401 answer with a Basic challenge.
struct AuthenticationChallenge {
    ProtectionSpace protectionSpace;
    // How many credentials this connection already sent for the space and
    // had refused: 0, 1, 2, ...
    int previousFailureCount = 0;
    // The credential of the URL's user and password, before any failure;
    // after a failure, the credential that failed.
    std::optional<UrlCredential> proposedCredential;
    HttpUrlResponse failureResponse;
};

// The delegate's answer to a challenge.
struct ChallengeAnswer {
    enum class Kind {
        UseCredential,             // send the request again with the credential
        ContinueWithoutCredential, // deliver the 401 answer as the response
        Cancel,                    // fail with UserCancelledAuthentication
    };
    Kind kind = Kind::ContinueWithoutCredential;
    UrlCredential credential;

    static ChallengeAnswer useCredential(UrlCredential credential)
    {
        return {Kind::UseCredential, std::move(credential)};
    }
    static ChallengeAnswer continueWithoutCredential() { return {Kind::ContinueWithoutCredential, {}}; }
    static ChallengeAnswer cancel() { return {Kind::Cancel, {}}; }
};

// Receives a connection's events, on the thread that started it, while its
// run loop runs in one of the connection's modes. Every member is optional.
// Order: any number of willSendRequest / didReceiveAuthenticationChallenge
// and didSendBodyData, then didReceiveResponse, didReceiveData (any number
// of times) and didFinishLoading; or didFailWithError at any point. After
// didFinishLoading, didFailWithError or cancel() nothing more comes.
class UrlConnectionDelegate {
public:
    virtual ~UrlConnectionDelegate() = default;

    // The server redirects (301, 302, 303 or 307 with a Location; 308 is a
    // final answer). `proposed` is the request for the new location (after
    // 301/302 for a POST and 303 for anything but HEAD: a GET without body;
    // credentials and cookies left out when the origin changes). Return the
    // request to send, changed as the caller likes, or nullopt to stop: the
    // redirect answer is then delivered as the response. The default follows.
    virtual std::optional<UrlRequest> willSendRequest(
        UrlConnection& connection, const UrlRequest& proposed, const HttpUrlResponse& redirectResponse);

    // The default uses the proposed credential before any failure and
    // otherwise continues without credential.
    virtual ChallengeAnswer didReceiveAuthenticationChallenge(
        UrlConnection& connection, const AuthenticationChallenge& challenge);

    virtual void didReceiveResponse(UrlConnection&, const HttpUrlResponse&) { }
    virtual void didReceiveData(UrlConnection&, std::span<const uint8_t>) { }
    // Body bytes written to the server: this time, so far, and in all
    // (-1 when unknown).
    virtual void didSendBodyData(UrlConnection&, int64_t, int64_t, int64_t) { }
    virtual void didFinishLoading(UrlConnection&) { }
    virtual void didFailWithError(UrlConnection&, const Error&) { }
};

// The outcome of a synchronous load.
struct UrlLoadResult {
    std::optional<HttpUrlResponse> response; // absent when none arrived
    Bytes data;                              // the body (what arrived, on failure)
    std::optional<Error> error;              // absent on success

    bool succeeded() const { return !error; }
};

// One HTTP(S) load on the run loop of the thread that starts it (libcurl's
// multi interface driven by that loop's file-descriptor sources; no extra
// thread). The loop keeps a started connection, and the connection keeps
// its delegate, until the load ends or is cancelled.
//
//   auto connection = os::UrlConnection::create(request, delegate);
//   ... run the loop; the delegate hears the response, data, the end ...
//   connection->cancel(); // at any time: nothing more is delivered
//
// Redirects and authentication challenges are decided by the delegate;
// libcurl never follows a redirect or answers a challenge by itself. TLS
// certificates are always verified (trusted_certificates.h).
class UrlConnection : public std::enable_shared_from_this<UrlConnection> {
public:
    // Starts at once on the current thread's run loop in the default mode
    // unless `startImmediately` is false (then setRunLoopModes and start).
    static std::shared_ptr<UrlConnection> create(
        UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate, bool startImmediately = true);
    ~UrlConnection();
    UrlConnection(const UrlConnection&) = delete;
    UrlConnection& operator=(const UrlConnection&) = delete;

    // The modes the connection is delivered in; only before start().
    void setRunLoopModes(RunLoop::Modes modes);
    // Starts on the calling thread's run loop. A second call does nothing.
    void start();
    // Stops the load; no delegate member is called any more (also when called
    // from inside one). Safe to call more than once. Like every member but
    // the creation, called on the thread that started the connection.
    void cancel();

    const UrlRequest& originalRequest() const { return m_originalRequest; }
    // The request being sent (changes with redirects and challenges).
    const UrlRequest& currentRequest() const { return m_currentRequest; }

    // Sends `request` and waits for the whole answer, running the calling
    // thread's run loop in a private mode meanwhile (so nothing else of that
    // loop runs). Returns when the load ends: finished, failed, or timed out
    // (after the request's timeoutInterval without progress, and at its
    // deadline, which is the timeoutInterval unless it has one). Redirects are
    // followed; challenges continue without credential. The whole body is
    // held in memory, so it is limited: by the request's
    // maximumResponseBodyLength, else by DefaultSynchronousBodyLimit.
    static UrlLoadResult sendSynchronousRequest(const UrlRequest& request);
    static constexpr uint64_t DefaultSynchronousBodyLimit = 16 * 1024 * 1024;

private:
    struct Transfer;
    class Loader;

    UrlConnection(UrlRequest request, std::shared_ptr<UrlConnectionDelegate> delegate);

    // Starts sending `request` in place of the transfer in flight; an error
    // when it cannot be sent at all.
    std::optional<Error> beginTransfer(const UrlRequest& request);
    void endTransfer();
    void resend(const UrlRequest& request);
    void deliverEvents();
    void endTransferOnceDelivered(Transfer& transfer);
    void handleResponseHead(int status, const HttpHeaderFields& headers);
    bool followRedirect(const HttpUrlResponse& response);
    bool answerChallenge(const HttpUrlResponse& response);
    UrlRequest proposedRedirect(const HttpUrlResponse& response, const Url& location) const;
    void finishWithCurlResult(
        int curlCode, const std::string& message, const std::shared_ptr<InputStream>& failedStream);
    void fail(Error error);
    void stop();
    void checkIdleTime();
    // The load's deadline (UrlRequest::deadlineInterval) from now, grown by
    // the request body's time at the minimum rate when it scales.
    void startDeadline(double idleTimeout);
    // Moves the deadline on by `bytes` at the minimum transfer rate (a
    // load whose deadline scales with its length).
    void extendDeadline(uint64_t bytes);
    void scheduleDeadlineTimer();
    void deadlinePassed();

    UrlRequest m_originalRequest;
    UrlRequest m_currentRequest;
    std::shared_ptr<UrlConnectionDelegate> m_delegate;
    RunLoop::Modes m_modes{std::string(RunLoop::DefaultMode)};
    bool m_privateLoader = false;

    std::shared_ptr<Loader> m_loader;
    std::unique_ptr<Transfer> m_transfer;
    std::shared_ptr<Timer> m_idleTimer;
    std::shared_ptr<Timer> m_deadlineTimer;
    Date m_deadline;
    double m_deadlineSeconds = 0;
    Date m_lastActivity;
    bool m_started = false;
    bool m_ended = false;
    bool m_delivering = false;
    std::optional<HttpUrlResponse> m_response;
    int64_t m_reportedSent = 0;
    int m_redirectCount = 0;
    std::optional<ProtectionSpace> m_challengeSpace;
    int m_credentialsSent = 0;
    std::optional<UrlCredential> m_lastCredential;
};

}
