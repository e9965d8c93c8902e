#pragma once

#include "clients/social/SNParams.h"

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/net/PartsInputStream.h"

#include <memory>
#include <string>
#include <string_view>

namespace os {
class HttpUrlResponse;
class UrlConnection;
}

class SNRequest;

inline constexpr std::string_view SNErrorDomain = "socialNetErrDomain";
inline constexpr int64_t SNGeneralErrorCode = 10000;

// What a request tells its delegate, on the thread that started it, in this
// order: requestLoading; requestDidReceiveResponse for every response head
// (each starts the body afresh); requestDidLoadRawResponse with the whole
// body; then one of requestDidLoad and requestDidFailWithError. A failed
// connection sends only requestDidFailWithError. Every member is optional.
class SNRequestDelegate {
public:
    virtual ~SNRequestDelegate() = default;

    virtual void requestLoading(SNRequest&) { }
    // A POST body going out: (request, bytes sent so far, whole length).
    virtual void requestDidSendBodyData(SNRequest&, int64_t, int64_t) { }
    virtual void requestDidReceiveResponse(SNRequest&, const os::HttpUrlResponse&) { }
    virtual void requestDidLoadRawResponse(SNRequest&, const os::Bytes&) { }
    // The parsed answer (a dictionary or an array), or the raw body as data
    // when it was no JSON array or object.
    virtual void requestDidLoad(SNRequest&, const os::Value&) { }
    virtual void requestDidFailWithError(SNRequest&, const os::Error&) { }
};

// One request to the social network's Graph or REST interface. The string
// parameters go into the URL's query (and, for POST, into a multipart body
// together with the uploads); the answer is read as JSON and reported to the
// delegate. Made by the session, which starts it with connect().
class SNRequest : public std::enable_shared_from_this<SNRequest> {
public:
    // Fixed values of every request. The time-out is also the deadline of a
    // request, grown by its body (an upload) at MinimumRate, which is also
    // the slowest transfer taken. An answer is JSON of a few kilobytes (an
    // album's list of photos some hundreds): a longer one than
    // MaximumAnswerLength fails with os::UrlError::DataLengthExceedsMaximum.
    static constexpr double TimeoutInterval = 180;
    static constexpr uint64_t MinimumRate = 4 * 1024;
    static constexpr uint64_t MaximumAnswerLength = 4 * 1024 * 1024;
    static constexpr std::string_view UserAgent = "SocialNetConnect";
    static constexpr std::string_view Boundary = "7y3jvBth6iWXoNubGnqkTnTvBzFTvsXCHswo6b1h";

    // A request that is not started yet.
    static std::shared_ptr<SNRequest> getRequestWithParams(
        std::shared_ptr<SNParams> params, std::string httpMethod, SNRequestDelegate* delegate, std::string url);

    // `baseUrl` with the string parameters as its query ("?" or, when it has
    // a query already, "&" before them): keys as they stand, values escaped
    // but for letters, digits and - . _ ~. Uploads are left out (for "GET"
    // with the log line "can not use GET to upload a file"). No parameters
    // leave the base URL followed by the joiner alone.
    static std::string serializeURL(
        std::string_view baseUrl, const SNParams& params, std::string_view httpMethod = "GET");

    ~SNRequest();
    SNRequest(const SNRequest&) = delete;
    SNRequest& operator=(const SNRequest&) = delete;

    SNRequestDelegate* delegate() const { return m_delegate; }
    void setDelegate(SNRequestDelegate* delegate) { m_delegate = delegate; }
    const std::string& url() const { return m_url; }
    void setUrl(std::string url) { m_url = std::move(url); }
    const std::string& httpMethod() const { return m_httpMethod; }
    void setHttpMethod(std::string method) { m_httpMethod = std::move(method); }
    const std::shared_ptr<SNParams>& params() const { return m_params; }
    void setParams(std::shared_ptr<SNParams> params) { m_params = std::move(params); }
    const os::Bytes* responseText() const { return m_responseText.get(); }

    // Starts the request on the calling thread's run loop. The connection
    // keeps the request alive until it ends. A request is started once.
    void connect();
    // Stops the connection; the delegate hears nothing more.
    void cancel();
    // Whether a connection runs.
    bool loading() const { return m_connection != nullptr; }

    // The result of an answer body (see the rules in the source); nullopt
    // when there is none. An error is stored in `*error` (when given) for an
    // answer that reports one, possibly beside a result.
    std::optional<os::Value> parseJsonResponse(const os::Bytes& body, os::Error* error = nullptr);
    static os::Error formError(int64_t code, os::Value userInfo);
    void failWithError(const os::Error& error);
    // Reports the outcome of a complete answer body.
    void handleResponseData(const os::Bytes& body);

    // The multipart body of a POST: a part for every string parameter, then
    // one for every upload, each closed by the boundary line (there is no
    // closing "--" line). A file parameter is read while the body is sent.
    // Null with the error when a file's length cannot be read.
    std::shared_ptr<os::PartsInputStream> generatePostBody(os::Error* error = nullptr) const;

private:
    class ConnectionDelegate;
    friend class ConnectionDelegate;

    SNRequest() = default;
    void connectionDidReceiveResponse(const os::HttpUrlResponse& response);
    void connectionDidReceiveData(const uint8_t* data, size_t length);
    void connectionDidFinishLoading();
    void connectionDidFailWithError(const os::Error& error);
    void endConnection();

    SNRequestDelegate* m_delegate = nullptr;
    std::string m_url;
    std::string m_httpMethod;
    std::shared_ptr<SNParams> m_params;
    std::shared_ptr<os::UrlConnection> m_connection;
    std::unique_ptr<os::Bytes> m_responseText;
};
