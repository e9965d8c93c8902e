/*
 * Keeps OAuth signing data beside an ordinary URL request and writes the Authorization header from
 * it. Parameters are not stored separately: parameters() reads them back from the query or the
 * form body, so the signature covers what will be sent. A caller sets the method, then the
 * parameters, then calls prepare(); a fetcher afterwards sends the copy made by
 * boundedForFetching.
 */
#include "clients/social/OAMutableURLRequest.h"

#include "clients/social/oauth_encoding.h"
#include "clients/social/oauth_signing.h"

#include "os/core/Date.h"
#include "os/core/uuid.h"

#include <cmath>

namespace {

// Converts to an integer first, so 1300000000.9 gives "1300000000" without a fraction.
std::string currentTimestamp()
{
    return std::to_string(static_cast<int64_t>(std::floor(os::Date::now().unixTime())));
}

}

OAMutableURLRequest::OAMutableURLRequest(os::Url url, std::shared_ptr<const OAConsumer> consumer,
    std::shared_ptr<const OAToken> token, std::optional<std::string> realm,
    std::shared_ptr<const OASignatureProviding> signatureProvider)
    : OAMutableURLRequest(std::move(url), std::move(consumer), std::move(token), std::move(realm),
          std::move(signatureProvider), os::newUUIDString(), currentTimestamp())
{
}

OAMutableURLRequest::OAMutableURLRequest(os::Url url, std::shared_ptr<const OAConsumer> consumer,
    std::shared_ptr<const OAToken> token, std::optional<std::string> realm,
    std::shared_ptr<const OASignatureProviding> signatureProvider, std::string nonce, std::string timestamp)
    : os::UrlRequest(std::move(url), DefaultTimeoutInterval)
    , m_consumer(std::move(consumer))
    , m_token(token ? std::move(token) : std::make_shared<const OAToken>())
    , m_realm(realm.value_or(""))
    , m_signatureProvider(
          signatureProvider ? std::move(signatureProvider) : std::make_shared<const OAHMAC_SHA1SignatureProvider>())
    , m_nonce(std::move(nonce))
    , m_timestamp(std::move(timestamp))
{
}

os::UrlRequest OAMutableURLRequest::boundedForFetching(bool asynchronous) const
{
    // Copies only the UrlRequest part, including headers already set; the limits added below leave
    // this object unchanged.
    os::UrlRequest request = *this;
    if (!request.maximumResponseBodyLength())
        request.setMaximumResponseBodyLength(MaximumAnswerLength);
    if (asynchronous && !request.deadlineInterval())
        request.setDeadlineInterval(AsynchronousDeadline);
    return request;
}

// Decides for both reading and writing parameters, so changing the method after setParameters
// makes parameters() look in the other place.
bool OAMutableURLRequest::parametersInQuery() const
{
    return httpMethod() == "GET" || httpMethod() == "DELETE";
}

std::vector<OARequestParameter> OAMutableURLRequest::parameters() const
{
    if (parametersInQuery())
        return oauth::parametersFromFormText(url().query().value_or(""));
    const os::Bytes& body = httpBody();
    return oauth::parametersFromFormText(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

void OAMutableURLRequest::setParameters(const std::vector<OARequestParameter>& parameters)
{
    std::string text = oauth::formTextFromParameters(parameters);
    if (parametersInQuery()) {
        // If the new text does not parse as a URL, the request keeps its old one.
        if (std::optional<os::Url> changed = os::Url::parse(URLStringWithoutQueryFromURL(url()) + "?" + text))
            setUrl(std::move(*changed));
        return;
    }
    // The length counts the bytes of the encoded text: "x_auth_mode=client_auth" gives 23.
    setValue(std::to_string(text.size()), "Content-Length");
    setValue("application/x-www-form-urlencoded", "Content-Type");
    setHttpBody(os::Bytes(text.begin(), text.end()));
}

// The result holds plain pointers to objects this request owns a share of, so use it only while
// the request lives.
oauth::SigningInput OAMutableURLRequest::signingInput() const
{
    return {m_consumer.get(), m_token.get(), m_realm, m_signatureProvider.get(), m_timestamp, m_nonce};
}

std::string OAMutableURLRequest::signatureBaseString() const
{
    return oauth::signatureBaseString(httpMethod(), url().string(), parameters(), signingInput());
}

// Signs the state at this moment. The header is set last because it contains the signature; later
// changes to URL, method or body need another call.
void OAMutableURLRequest::prepare()
{
    oauth::SigningInput input = signingInput();
    m_signature = m_signatureProvider->signClearText(signatureBaseString(), oauth::signingKey(input));
    setValue(oauth::authorizationHeader(input, m_signature), "Authorization");
}

std::string OAMutableURLRequest::URLEncodedString(std::string_view text)
{
    return oauth::URLEncodedString(text);
}

std::string OAMutableURLRequest::URLStringWithoutQueryFromURL(const os::Url& url)
{
    return oauth::URLStringWithoutQuery(url.string());
}
