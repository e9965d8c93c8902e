/*
 * Turns one fetch into log text held in memory, then puts it on disk in a separate step. The
 * constructor settles the response body first, then the request body, and builds the HTML entry
 * and the text log from both. write() saves the files of this fetch, appends the entry to the page
 * that the run's fetches share, and moves the "newest" link to it. Whether an entry carries the
 * page's head is decided at construction, so one entry should be written before the next is made.
 */
#include "clients/fetch/HtkFetchLogEntry.h"

#include "clients/fetch/HtkFetcherDownload.h"
#include "clients/fetch/HtkHTTPFetcher.h"
#include "clients/fetch/htk_log_snip.h"
#include "os/core/Clock.h"
#include "os/core/fd_io.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Works character by character in one pass, so an "&" it has just added is not escaped again. Both
// kinds of quote are covered, because the markup below uses both around attributes.
std::string htmlEscaped(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
            break;
        }
    }
    return escaped;
}

std::string textOf(std::span<const uint8_t> bytes)
{
    // The size is passed explicitly, so zero bytes inside an image do not cut it short.
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Writes (or appends) a log file that only the user may read, never through
// a link someone put in its place. Reports a failure on the platform log.
void writeLogFile(const std::filesystem::path& path, std::string_view bytes, bool append)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0600);
    bool written = fd >= 0 && os::writeAll(fd, bytes);
    // Saved before close(), which may set errno itself. The value is used only when the write
    // failed.
    int code = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        os::log(
            "%s logging write error:%s (%s)", "HtkHTTPFetcher", std::strerror(code), path.filename().string().c_str());
    }
}

// Returns finished markup that callers must not escape again. It names which headers are present
// and never shows their values, so no credential or cookie gets into the page this way.
std::string requestHeaderFlags(const os::UrlRequest& request)
{
    std::string flags;
    const auto& headers = request.allHttpHeaderFields();
    if (headers.contains("Authorization")) {
        flags += request.url().scheme() == "http"
            ? "&nbsp;&nbsp;&nbsp;<i>authorized, non-SSL</i><FONT COLOR='#FF00FF'> &#x26A0;</FONT> "
            : "&nbsp;&nbsp;&nbsp;<i>authorized</i>";
    }
    if (headers.contains("Cookie"))
        flags += "&nbsp;&nbsp;&nbsp;<i>cookies</i>";
    if (headers.contains("If-Match"))
        flags += "&nbsp;&nbsp;&nbsp;<i>if-match</i>";
    if (headers.contains("If-None-Match"))
        flags += "&nbsp;&nbsp;&nbsp;<i>if-none-match</i>";
    return flags;
}

// "&nbsp;&nbsp;&nbsp;<i>JSON error:</i> ..." for a JSON answer with an
// "error" dictionary holding a code or a message.
std::string jsonErrorText(const std::optional<os::Value>& json)
{
    const os::Value* error = json ? json->get("error") : nullptr;
    if (!error || !error->isDictionary())
        return {};
    const os::Value* code = error->get("code");
    const os::Value* message = error->get("message");
    if (!code && !message)
        return {};
    // One of the two may be missing and then shows as empty text. Both come from the server's
    // answer, so they are escaped.
    return "&nbsp;&nbsp;&nbsp;<i>JSON error:</i> <FONT COLOR='#FF00FF'>" +
        htmlEscaped(code ? code->description() : "") + " " + htmlEscaped(message ? message->description() : "") +
        " &nbsp;&#x2691;</FONT>";
}

// Status 0 gives no text. Only 200 and 201 are searched for a JSON error; the others are coloured,
// with a flag added from 400 up, so 304 is coloured without a flag and 404 has both.
std::string statusText(int status, const std::optional<os::Value>& json)
{
    if (status == 0)
        return {};
    if (status == 200 || status == 201)
        return std::to_string(status) + jsonErrorText(json);
    return "<FONT COLOR='#FF00FF'>" + std::to_string(status) + " " + (status >= 400 ? "&nbsp;&#x2691;" : "") +
        "</FONT>";
}

}

HtkFetchLogEntry::HtkFetchLogEntry(const Fetch& fetch, uint64_t fetchNumber, const std::filesystem::path& runDirectory)
{
    m_textFileName = "fetch_" + std::to_string(fetchNumber) + ".txt";
    const os::UrlRequest& request = fetch.request;
    const std::optional<os::HttpUrlResponse>& response = fetch.response;
    const os::Error* error = fetch.error;
    std::string date = os::Date::now().description();

    // The response and its file.
    const auto& downloadedData = fetch.download.data();
    const auto& downloadFileHandle = fetch.download.fileHandle();
    uint64_t responseLength = 0;
    // For a download into a file the length is the handle's current position, or 0 when that is
    // unknown.
    if (downloadFileHandle)
        responseLength = downloadFileHandle->offsetInFile().value_or(0);
    else if (downloadedData)
        responseLength = downloadedData->size();
    std::string contentType =
        response ? response->valueForHttpHeaderField("Content-Type").value_or(std::string()) : std::string();
    std::string mimeType = response ? response->mimeType() : std::string();
    std::optional<os::Value> json;
    std::optional<std::string> responseText;
    bool isImage = false;
    // Only a body held in memory is looked into. A body that went to a file leaves responseText
    // and json empty, and the log gives just its length.
    if (responseLength > 0 && downloadedData && !downloadFileHandle) {
        responseText = HtkHTTPFetcher::formattedStringFromData(*downloadedData, contentType, &json);
        std::string extension;
        if (responseText) {
            // The Atom type is named separately because it ends in "+xml", which the "/xml" suffix
            // does not catch. The file gets the formatted text, not the raw bytes.
            if (mimeType == "application/atom+xml" || mimeType.ends_with("/xml")) {
                extension = "xml";
                m_responseBytes = *responseText;
            }
        } else {
            // Reached only when the body could not be shown as text. An unlisted type leaves the
            // extension empty, and then no response file is made.
            extension = mimeType == "image/jpeg" ? "jpg"
                : mimeType == "image/gif"        ? "gif"
                : mimeType == "image/png"        ? "png"
                                                 : "";
            isImage = !extension.empty();
            if (isImage)
                m_responseBytes = textOf(*downloadedData);
        }
        // An "image/png" answer to fetch 7 becomes "fetch_7_response.png". The name stays empty
        // otherwise, which the HTML below and write() take as no file.
        if (!extension.empty())
            m_responseFileName = "fetch_" + std::to_string(fetchNumber) + "_response." + extension;
    }

    // The request body: the captured stream, else the post data, else the request's body.
    std::span<const uint8_t> bodyHead;
    uint64_t bodyLength = 0;
    if (fetch.streamHead) {
        bodyHead = *fetch.streamHead;
        bodyLength = fetch.streamLength;
    } else {
        // bodyLength keeps the full size while bodyHead is capped, and the difference between them
        // is what the note below reports.
        const os::Bytes& body = fetch.postData ? *fetch.postData : request.httpBody();
        bodyLength = body.size();
        bodyHead =
            std::span<const uint8_t>(body).first(std::min<size_t>(body.size(), HtkHTTPFetcher::LoggedBodyHeadLength));
    }
    std::string requestType = request.valueForHttpHeaderField("Content-Type").value_or(std::string());
    std::optional<std::string> bodyText;
    if (bodyLength > 0) {
        bodyText = HtkHTTPFetcher::stringFromStreamData(bodyHead, requestType);
        // Secrets are cut before the note on missing bytes is added, so the snipper sees body text
        // only.
        if (bodyText)
            bodyText = htkSnipFormSecrets(*bodyText);
        // With a body of 5000 bytes and a head of 2000, the note says 3000 more bytes. It is added
        // even when the head could not be read as text.
        if (bodyLength > bodyHead.size()) {
            bodyText = bodyText.value_or(std::string()) + "\n<<" + std::to_string(bodyLength - bodyHead.size()) +
                " more bytes not logged>>";
        }
    }

    // The HTML entry.
    std::string& html = m_html;
    // The head is written once for each page. No closing tags follow it, because later entries are
    // appended to the end.
    if (!HtkHTTPFetcher::fileOrDirExistsAtPath(runDirectory / HtmlFileName)) {
        html += "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><title>" +
            htmlEscaped(HtkHTTPFetcher::loggingProcessName()) + " HTTP fetch log " +
            htmlEscaped(HtkHTTPFetcher::loggingDateStamp()) + "</title>";
    }
    html += "<b>" + htmlEscaped(date) + " &nbsp;&nbsp;&nbsp;&nbsp; ";
    if (!fetch.comment.empty())
        html += htmlEscaped(fetch.comment) + " &nbsp;&nbsp;&nbsp;&nbsp; ";
    // The file name needs no escaping, being fixed text and a number. The link is relative, as the
    // page and the text log lie in the same directory.
    html += "</b><a href='" + m_textFileName + "'><i>request/response log</i></a><br>";
    // The URL is snipped first and escaped second; the other way round, the snipper would meet
    // "&amp;" where the URL has "&".
    html += "<b>request:</b> " + htmlEscaped(request.httpMethod()) + " <code>" +
        htmlEscaped(htkSnipFormSecrets(request.url().string())) + "</code><br>\n";
    const auto& requestHeaders = request.allHttpHeaderFields();
    if (!requestHeaders.empty()) {
        html += "&nbsp;&nbsp; headers: " + std::to_string(requestHeaders.merged().size()) + "  " +
            requestHeaderFlags(request) + "<br>";
    } else {
        html += "&nbsp;&nbsp; headers: none<br>";
    }
    if (bodyLength > 0) {
        // The placeholder "<no type>" has to pass through the escaping too, or a browser would
        // take it for a tag.
        html += "&nbsp;&nbsp; data: " + std::to_string(bodyLength) + " bytes, <code>" +
            htmlEscaped(requestType.empty() ? "<no type>" : requestType) + "</code><br>\n";
    }
    if (response) {
        int status = response->statusCode();
        std::string urlText;
        // Shown only when the answer came from another URL than the one asked for, as after a
        // redirect.
        if (response->url().string() != request.url().string()) {
            urlText = "<FONT COLOR='#FF00FF'>response URL:</FONT> <code>" +
                htmlEscaped(htkSnipFormSecrets(response->url().string())) + "</code><br>\n";
        }
        html += "<b>response:</b>&nbsp;&nbsp;status " + statusText(status, json) + "<br>\n" + urlText;
        const auto& headers = response->allHeaderFields();
        if (!headers.empty()) {
            // Location alone is not enough: a 201 may carry it for a new resource and is not
            // marked as a redirect.
            bool redirects = headers.contains("Location") && status >= 300 && status <= 399;
            html += "&nbsp;&nbsp; headers: " + std::to_string(headers.merged().size()) + "  " +
                (headers.contains("Set-Cookie") ? "&nbsp;&nbsp;<FONT COLOR='#990066'><i>sets cookies</i></FONT>" : "") +
                " " + (redirects ? "&nbsp;&nbsp;<FONT COLOR='#990066'><i>redirects</i></FONT>" : "") + "<br>\n";
        } else {
            html += "&nbsp;&nbsp; headers: none<br>\n";
        }
    }
    if (error)
        html += "<b>Error:</b> " + htmlEscaped(error->description()) + " <br>\n";
    // Built outside the response block, so a fetch that failed without a response still gets a
    // data line.
    std::string dataLine =
        "&nbsp;&nbsp; data: " + std::to_string(responseLength) + " bytes, <code>" + htmlEscaped(mimeType) + "</code>";
    if (!m_responseFileName.empty()) {
        // Percent escapes make the name a valid URL, and the HTML escaping then makes that URL fit
        // for the attribute.
        std::string link = htmlEscaped(os::addPercentEscapes(m_responseFileName, os::EscapeSet::UrlLegal));
        if (isImage) {
            html += dataLine + "<br><a href=\"" + link + "\"><img src='" + link +
                "' alt='image' style='border:solid thin;max-height:32'></a>\n";
        } else {
            // The link text is the extension, "xml" for "fetch_7_response.xml".
            html += dataLine + "&nbsp;&nbsp;&nbsp;<i><a href=\"" + link + "\">" +
                m_responseFileName.substr(m_responseFileName.rfind('.') + 1) + "</a></i>\n";
        }
    } else {
        html += dataLine + "\n";
    }

    // The text log.
    std::string& text = m_text;
    // Plain text from here on, so nothing is HTML-escaped, but the URL and the body still have
    // their secrets cut.
    if (!fetch.comment.empty())
        text += fetch.comment + "\n\n";
    text += date + "\n";
    text += "Request: " + request.httpMethod() + " " + htkSnipFormSecrets(request.url().string()) + "\n";
    if (!requestHeaders.empty())
        text += "Request headers:\n" + HtkHTTPFetcher::headersStringForDictionary(requestHeaders) + "\n";
    if (bodyLength > 0) {
        text += "Request body: (" + std::to_string(bodyLength) + " bytes)\n";
        if (bodyText)
            text += *bodyText + "\n";
        text += "\n";
    }
    if (response) {
        text += "Response: status " + std::to_string(response->statusCode()) + "\n";
        text += "Response headers:\n" + HtkHTTPFetcher::headersStringForDictionary(response->allHeaderFields()) + "\n";
        text += "Response body: (" + std::to_string(responseLength) + " bytes)\n";
        // A body that is not text, or that went to a file, is stood for by its byte count.
        if (responseLength > 0)
            text += responseText ? *responseText + "\n" : "<<" + std::to_string(responseLength) + " bytes>>\n";
    }
    if (error)
        text += "Error: " + error->description() + "\n";
}

void HtkFetchLogEntry::write(const std::filesystem::path& runDirectory) const
{
    // The response file and the text log come before the page, so that the links in the new entry
    // already have their targets. These two replace an earlier file of the same name, while the
    // page is appended to.
    if (!m_responseFileName.empty())
        writeLogFile(runDirectory / m_responseFileName, m_responseBytes, false);
    writeLogFile(runDirectory / m_textFileName, m_text + std::string(59, '-') + "\n", false);
    auto htmlPath = runDirectory / HtmlFileName;
    writeLogFile(htmlPath, m_html + "<br><hr><p>", true);
    // The link is placed beside the run directory: for "logs/run1" it goes into "logs". The path
    // should have no trailing slash, since the parent of "logs/run1/" is "logs/run1" itself.
    auto parent = runDirectory.parent_path();
    auto link = parent / (HtkHTTPFetcher::loggingProcessName() + "_log_newest.html");
    // The old link goes first, because a symbolic link cannot be created under a name that is
    // already taken.
    HtkHTTPFetcher::removeItemAtPath(link);
    HtkHTTPFetcher::createSymbolicLinkAtPath(link, htmlPath);
}
