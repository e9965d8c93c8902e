/*
 * Builds the signed post that carries a snapshot and its caption. microblogUploadRequest makes the
 * URL, signs the request and then attaches the form from microblogUploadBody, whose status part is
 * the text from microblogStatusText. The content type and the form use the same boundary constant,
 * without which the server could not split the parts.
 */
#include "share/microblog_upload.h"

#include "clients/social/microblog/JtRptgeckNfphcn.h"
#include "clients/social/microblog/base64_data.h"
#include "os/data/Localization.h"
#include "os/services/settings.h"

namespace share {

namespace {

constexpr double UploadJpegQuality = 1.0;
constexpr std::string_view CRLF = "\r\n";

}

std::string microblogStatusText(const std::string& caption)
{
    // An empty caption still leaves its blank, so the text then begins with a space.
    return caption + " " + os::localizedString("app link") + " " + os::localizedString("hash tag") + " ";
}

std::string microblogUploadBody(const os::Image& snapshot, const std::string& status)
{
    const std::string boundary(MicroblogBoundary);
    std::string body;
    body.append("--").append(boundary).append(CRLF);
    body.append("Content-Disposition: form-data; name=\"media_data[]\"; filename=\"tz.jpg\"").append(CRLF);
    body.append("Content-Type: application/octet-stream").append(CRLF);
    body.append(CRLF);
    body.append(microblog::base64EncodingWithLineLength(snapshot.jpegData(UploadJpegQuality), 0));
    // The line break before a boundary belongs to the boundary, so the picture's text ends without
    // one.
    body.append(CRLF).append("--").append(boundary).append(CRLF);
    body.append("Content-Disposition: form-data; name=\"status\"").append(CRLF);
    body.append(CRLF);
    body.append(status);
    body.append(CRLF);
    // The two hyphens after the boundary close the form.
    body.append("--").append(boundary).append("--").append(CRLF);
    return body;
}

std::shared_ptr<OAMutableURLRequest> microblogUploadRequest(const os::Image& snapshot, const std::string& caption,
    std::shared_ptr<const OAConsumer> consumer, std::shared_ptr<const OAToken> token)
{
    auto url = os::Url::parse(
        "https://" + os::serviceSettingString(JtRptgeckNfphcn::APIHostSetting) + std::string(MicroblogUploadPath));
    if (!url)
        return nullptr;
    auto request = std::make_shared<OAMutableURLRequest>(
        std::move(*url), std::move(consumer), std::move(token), std::nullopt, nullptr);
    request->setHttpMethod("POST");
    request->setHttpShouldHandleCookies(false);
    request->setValue("multipart/form-data; boundary=" + std::string(MicroblogBoundary), "content-type");
    // The method has to be set before this call, because the signature covers it.
    request->prepare();
    std::string body = microblogUploadBody(snapshot, microblogStatusText(caption));
    request->setHttpBody(os::Bytes(body.begin(), body.end()));
    return request;
}

}
