/*
 * Keeps a request's body as shared bytes or as a stream; each setter clears the other, so at most
 * one is held.
 */
#include "os/net/UrlRequest.h"

namespace os {

UrlRequest::UrlRequest(Url url, double timeoutInterval)
    : m_url(std::move(url))
    , m_timeoutInterval(timeoutInterval)
{
}

const Bytes& UrlRequest::httpBody() const
{
    // Static because the reference returned for a missing body must stay valid after the call.
    static const Bytes empty;
    return m_body ? *m_body : empty;
}

void UrlRequest::setHttpBody(Bytes body)
{
    setHttpBody(std::make_shared<const Bytes>(std::move(body)));
}

void UrlRequest::setHttpBody(std::shared_ptr<const Bytes> body)
{
    m_body = std::move(body);
    m_bodyStream = nullptr;
}

void UrlRequest::removeHttpBody()
{
    m_body = nullptr;
    m_bodyStream = nullptr;
}

void UrlRequest::setHttpBodyStream(std::shared_ptr<InputStream> stream)
{
    m_bodyStream = std::move(stream);
    m_body = nullptr;
}

}
