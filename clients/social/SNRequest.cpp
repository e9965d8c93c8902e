/*
 * Builds what a request sends and reads what comes back, apart from the connection itself. For a
 * POST the string parameters are written twice: serializeURL() puts them into the query and
 * generatePostBody() into the multipart body, where the uploads follow them. In the other
 * direction handleResponseData() passes on the raw body, lets parseJsonResponse() sort it into a
 * result, an error or both, and makes one final report, in which an error wins over a result.
 */
#include "clients/social/SNRequest.h"

#include "clients/social/PvJSON.h"

#include "os/core/Url.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/core/utf16.h"
#include "os/graphics/Image.h"

std::shared_ptr<SNRequest> SNRequest::getRequestWithParams(
    std::shared_ptr<SNParams> params, std::string httpMethod, SNRequestDelegate* delegate, std::string url)
{
    std::shared_ptr<SNRequest> request(new SNRequest);
    request->m_delegate = delegate;
    request->m_url = std::move(url);
    request->m_httpMethod = std::move(httpMethod);
    // Null parameters become an empty set, because connect() and generatePostBody() dereference
    // m_params without a check.
    request->m_params = params ? std::move(params) : std::make_shared<SNParams>();
    return request;
}

std::string SNRequest::serializeURL(std::string_view baseUrl, const SNParams& params, std::string_view httpMethod)
{
    std::optional<os::Url> parsed = os::Url::parse(baseUrl);
    // The pieces are joined as text, so a base URL that does not parse still gets "?" here;
    // connect() parses the joined text afterwards.
    const char* joiner = parsed && parsed->query() ? "&" : "?";
    std::string pairs;
    for (const auto& [key, value] : params) {
        if (SNParams::isUpload(value)) {
            if (httpMethod == "GET")
                os::logText("can not use GET to upload a file");
            continue;
        }
        // Testing the text written so far, not the position, avoids a stray "&" when the first
        // parameter is a skipped upload.
        if (!pairs.empty())
            pairs += '&';
        pairs += key;
        pairs += '=';
        pairs += os::addPercentEscapes(std::get<std::string>(value), os::EscapeSet::Unreserved);
    }
    return std::string(baseUrl) + joiner + pairs;
}

std::shared_ptr<os::PartsInputStream> SNRequest::generatePostBody(os::Error* error) const
{
    // One delimiter both ends a part and opens the next. The opening boundary line below has no
    // part before it and so lacks the leading line break.
    const std::string delimiter = "\r\n--" + std::string(Boundary) + "\r\n";
    auto body = std::make_shared<os::PartsInputStream>();
    body->appendBytes("--" + std::string(Boundary) + "\r\n");

    // Uploads wait here until the strings are written: picture, caption, format goes out as
    // caption, format, picture. The pointers stay good because the parameters do not change
    // meanwhile.
    std::vector<const SNParams::Entry*> uploads;
    for (const SNParams::Entry& entry : *m_params) {
        if (SNParams::isUpload(entry.second)) {
            uploads.push_back(&entry);
            continue;
        }
        body->appendBytes("Content-Disposition: form-data; name=\"" + entry.first + "\"\r\n\r\n");
        body->appendBytes(std::get<std::string>(entry.second));
        body->appendBytes(delimiter);
    }
    for (const SNParams::Entry* entry : uploads) {
        body->appendBytes("Content-Disposition: form-data; filename=\"" + entry->first + "\"\r\n");
        if (auto* image = std::get_if<std::shared_ptr<const os::Image>>(&entry->second)) {
            body->appendBytes("Content-Type: image/png\r\n\r\n");
            // A null image still gets its headers and delimiter, with empty content.
            if (*image)
                body->appendBytes((*image)->pngData());
        } else {
            body->appendBytes("Content-Type: content/unknown\r\n\r\n");
            if (auto* file = std::get_if<SNParams::File>(&entry->second)) {
                if (!body->appendFile(file->path, error))
                    return nullptr;
            } else {
                body->appendBytes(std::get<os::Bytes>(entry->second));
            }
        }
        body->appendBytes(delimiter);
    }
    return body;
}

os::Error SNRequest::formError(int64_t code, os::Value userInfo)
{
    return os::Error(std::string(SNErrorDomain), code, std::move(userInfo));
}

std::optional<os::Value> SNRequest::parseJsonResponse(const os::Bytes& body, os::Error* error)
{
    std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
    std::optional<std::string_view> decoded;
    // Bytes that are not valid UTF-8 leave this empty; it then equals neither word below and
    // reaches the parser as nullopt.
    if (os::isValidUTF8(text))
        decoded = text;

    if (decoded == "true")
        return os::Value(os::Dictionary{{"result", "true"}});
    if (decoded == "false") {
        os::setError(
            error, formError(SNGeneralErrorCode, os::Dictionary{{"error_msg", "This operation can not be completed"}}));
        return std::nullopt;
    }

    PvJSON json;
    std::optional<os::Value> result = json.objectWithString(decoded);
    // Only a dictionary can carry the error keys looked up below; an array goes back as it is.
    if (!result || !result->isDictionary())
        return result;

    const os::Dictionary& object = result->asDictionary();
    // This key is tested first, so an answer with both "error" and "error_code" gets the general
    // code 10000.
    if (object.contains("error")) {
        os::setError(error, formError(SNGeneralErrorCode, *result));
        return std::nullopt;
    }
    if (const os::Value* code = object.get("error_code")) {
        os::setError(error, formError(code->toInteger(), *result));
        return std::nullopt;
    }
    // There is no return here: {"a":1,"error_msg":"m"} gives the dictionary and an error with code
    // 10000 together.
    if (object.contains("error_msg") || object.contains("error_reason"))
        os::setError(error, formError(SNGeneralErrorCode, *result));
    return result;
}

void SNRequest::failWithError(const os::Error& error)
{
    if (m_delegate)
        m_delegate->requestDidFailWithError(*this, error);
}

void SNRequest::handleResponseData(const os::Bytes& body)
{
    if (m_delegate)
        m_delegate->requestDidLoadRawResponse(*this, body);

    // An answer that carries an error fails even when it also gave a result.
    std::optional<os::Error> error;
    os::Error slot;
    std::optional<os::Value> result = parseJsonResponse(body, &slot);
    // formError() fills in SNErrorDomain, so an empty domain means that parsing stored no error.
    if (!slot.domain.empty())
        error = std::move(slot);
    if (error) {
        failWithError(*error);
        return;
    }
    if (m_delegate)
        m_delegate->requestDidLoad(*this, result ? *result : os::Value(body));
}
