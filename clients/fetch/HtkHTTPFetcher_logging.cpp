// HtkHTTPFetcher: the debug logs (switches, names, the run directory, the
// text log, the HTML page, response files) and the capture of streamed
// request bodies.
#include "clients/fetch/HtkHTTPFetcher.h"

#include "clients/fetch/HtkReadMonitorInputStream.h"
#include "clients/fetch/htk_log_snip.h"
#include "os/core/Calendar.h"
#include "os/core/Clock.h"
#include "os/core/fd_io.h"
#include "os/core/log.h"
#include "os/core/percent_escape.h"
#include "os/core/string_format.h"
#include "os/data/sandbox.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::string_view HtmlFileName = "aperçu_http_log.html";
constexpr int MaxRunDirectorySuffix = 19;

// The process-wide logging state. Fetchers of several threads log, so it
// is under one lock, which also keeps their files from interleaving.
struct LoggingState {
    std::recursive_mutex mutex;
    bool enabled = false;
    bool toFile = true;
    std::optional<std::filesystem::path> directorySet;
    std::optional<std::filesystem::path> directoryFound;
    std::optional<std::string> processNameSet;
    std::optional<std::string> processName;
    std::optional<std::string> dateStampSet;
    std::optional<std::string> dateStamp;
    std::optional<std::filesystem::path> runDirectory;
    uint64_t fetchCounter = 0;
    bool noticePrinted = false;
};

LoggingState& loggingState()
{
    static LoggingState state;
    return state;
}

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
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool isInside(const std::filesystem::path& path, const std::filesystem::path& directory)
{
    std::error_code ignored;
    auto child = std::filesystem::weakly_canonical(path, ignored);
    auto parent = std::filesystem::weakly_canonical(directory, ignored);
    auto [end, unused] = std::mismatch(parent.begin(), parent.end(), child.begin(), child.end());
    return end == parent.end();
}

// "M-dd_hh-mm-ssa" of `date` in the local zone.
std::string dateStampOf(os::Date date)
{
    auto c = os::Calendar::local().components(date);
    int hour = c.hour % 12 == 0 ? 12 : c.hour % 12;
    return os::formatString(
        "%d-%02d_%02d-%02d-%02d%s", c.month, c.day, hour, c.minute, c.second, c.hour < 12 ? "AM" : "PM");
}

// Writes (or appends) a log file that only the user may read, never through
// a link someone put in its place. Reports a failure on the platform log.
void writeLogFile(const std::filesystem::path& path, std::string_view bytes, bool append)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (append ? O_APPEND : O_TRUNC);
    int fd = ::open(path.c_str(), flags, 0600);
    bool written = fd >= 0 && os::writeAll(fd, bytes);
    int code = errno;
    if (fd >= 0)
        ::close(fd);
    if (!written) {
        os::log(
            "%s logging write error:%s (%s)", "HtkHTTPFetcher", std::strerror(code), path.filename().string().c_str());
    }
}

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
    return "&nbsp;&nbsp;&nbsp;<i>JSON error:</i> <FONT COLOR='#FF00FF'>" +
        htmlEscaped(code ? code->description() : "") + " " + htmlEscaped(message ? message->description() : "") +
        " &nbsp;&#x2691;</FONT>";
}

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

// What one logged fetch writes.
struct HtkHTTPFetcher::LogTexts {
    std::string html;
    std::string text;
    std::string textFileName;
    std::string responseFileName; // empty: no response file
    std::string responseBytes;
};

// --- Switches and names ---------------------------------------------------------

void HtkHTTPFetcher::setLoggingEnabled(bool enabled)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().enabled = enabled;
}

bool HtkHTTPFetcher::isLoggingEnabled()
{
    std::lock_guard lock(loggingState().mutex);
    return loggingState().enabled;
}

void HtkHTTPFetcher::setLoggingToFileEnabled(bool enabled)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().toFile = enabled;
}

bool HtkHTTPFetcher::isLoggingToFileEnabled()
{
    std::lock_guard lock(loggingState().mutex);
    return loggingState().toFile;
}

void HtkHTTPFetcher::setLoggingDirectory(std::optional<std::filesystem::path> directory)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().directorySet = std::move(directory);
}

std::optional<std::filesystem::path> HtkHTTPFetcher::loggingDirectory()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.directorySet) {
        // Logs hold what the user sent: they stay in the sandbox.
        if (!isInside(*state.directorySet, os::homeDirectory()))
            return std::nullopt;
        return state.directorySet;
    }
    if (!state.directoryFound) {
        auto directory = os::documentsDirectory() / "HtkHTTPDebugLogs";
        if (makeDirectoryUpToPath(directory))
            state.directoryFound = directory;
    }
    return state.directoryFound;
}

void HtkHTTPFetcher::setLoggingProcessName(std::optional<std::string> name)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().processNameSet = std::move(name);
}

std::string HtkHTTPFetcher::loggingProcessName()
{
    auto underscored = [](std::string name) {
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    };
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.processNameSet)
        return underscored(*state.processNameSet);
    if (!state.processName)
        state.processName = underscored(program_invocation_short_name ? program_invocation_short_name : "");
    return *state.processName;
}

void HtkHTTPFetcher::setLoggingDateStamp(std::optional<std::string> stamp)
{
    std::lock_guard lock(loggingState().mutex);
    loggingState().dateStampSet = std::move(stamp);
}

std::string HtkHTTPFetcher::loggingDateStamp()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (state.dateStampSet)
        return *state.dateStampSet;
    if (!state.dateStamp)
        state.dateStamp = dateStampOf(os::now());
    return *state.dateStamp;
}

void HtkHTTPFetcher::resetLoggingForTesting()
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    state.toFile = true;
    state.directorySet.reset();
    state.directoryFound.reset();
    state.processNameSet.reset();
    state.processName.reset();
    state.dateStampSet.reset();
    state.dateStamp.reset();
    state.runDirectory.reset();
    state.fetchCounter = 0;
    state.noticePrinted = false;
}

// --- Files ------------------------------------------------------------------------

bool HtkHTTPFetcher::fileOrDirExistsAtPath(const std::filesystem::path& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool HtkHTTPFetcher::makeDirectoryUpToPath(const std::filesystem::path& path)
{
    if (path.empty())
        return false;
    if (fileOrDirExistsAtPath(path))
        return true;
    auto parent = path.parent_path();
    if (!parent.empty() && parent != path && !makeDirectoryUpToPath(parent))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

bool HtkHTTPFetcher::removeItemAtPath(const std::filesystem::path& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool HtkHTTPFetcher::createSymbolicLinkAtPath(
    const std::filesystem::path& path, const std::filesystem::path& destination)
{
    return ::symlink(destination.c_str(), path.c_str()) == 0;
}

// --- Logging one fetch ------------------------------------------------------------

void HtkHTTPFetcher::logFetchWithError(const os::Error* error)
{
    auto& state = loggingState();
    std::lock_guard lock(state.mutex);
    if (!state.enabled || !m_request)
        return;
    std::filesystem::path runDirectory;
    auto parent = loggingDirectory();
    std::string baseName = loggingProcessName() + "_log_" + loggingDateStamp();
    if (state.toFile) {
        if (!parent)
            return;
        if (!state.runDirectory) {
            auto base = *parent / baseName;
            state.runDirectory = base;
            for (int suffix = 2; fileOrDirExistsAtPath(*state.runDirectory) && suffix <= MaxRunDirectorySuffix;
                 ++suffix)
                state.runDirectory = base.string() + "_" + std::to_string(suffix);
        }
        if (!makeDirectoryUpToPath(*state.runDirectory))
            return;
        runDirectory = *state.runDirectory;
    } else {
        runDirectory = parent.value_or(std::filesystem::path()) / baseName;
    }
    uint64_t fetchNumber = ++state.fetchCounter;
    LogTexts texts = makeLogTexts(error, fetchNumber, runDirectory);
    m_log = texts.text;
    if (!state.toFile)
        return;
    writeLogFiles(texts, runDirectory);
    if (!state.noticePrinted) {
        state.noticePrinted = true;
        os::log("HtkHTTPFetcher logging to \"%s\"", parent->string().c_str());
    }
}

HtkHTTPFetcher::LogTexts HtkHTTPFetcher::makeLogTexts(
    const os::Error* error, uint64_t fetchNumber, const std::filesystem::path& runDirectory)
{
    LogTexts texts;
    texts.textFileName = "fetch_" + std::to_string(fetchNumber) + ".txt";
    const os::UrlRequest& request = *m_request;
    std::string date = os::Date::now().description();

    // The response and its file.
    const auto& downloadedData = m_download.data();
    const auto& downloadFileHandle = m_download.fileHandle();
    uint64_t responseLength = 0;
    if (downloadFileHandle)
        responseLength = downloadFileHandle->offsetInFile().value_or(0);
    else if (downloadedData)
        responseLength = downloadedData->size();
    std::string contentType =
        m_response ? m_response->valueForHttpHeaderField("Content-Type").value_or(std::string()) : std::string();
    std::string mimeType = m_response ? m_response->mimeType() : std::string();
    std::optional<os::Value> json;
    std::optional<std::string> responseText;
    bool isImage = false;
    if (responseLength > 0 && downloadedData && !downloadFileHandle) {
        responseText = formattedStringFromData(*downloadedData, contentType, &json);
        std::string extension;
        if (responseText) {
            if (mimeType == "application/atom+xml" || mimeType.ends_with("/xml")) {
                extension = "xml";
                texts.responseBytes = *responseText;
            }
        } else {
            extension = mimeType == "image/jpeg" ? "jpg"
                : mimeType == "image/gif"        ? "gif"
                : mimeType == "image/png"        ? "png"
                                                 : "";
            isImage = !extension.empty();
            if (isImage)
                texts.responseBytes = textOf(*downloadedData);
        }
        if (!extension.empty())
            texts.responseFileName = "fetch_" + std::to_string(fetchNumber) + "_response." + extension;
    }

    // The request body: the captured stream, else the post data, else the request's body.
    std::span<const uint8_t> bodyHead;
    uint64_t bodyLength = 0;
    if (m_loggedStreamData) {
        bodyHead = m_loggedStreamData->head;
        bodyLength = m_loggedStreamData->length;
    } else {
        const os::Bytes& body = m_postData ? *m_postData : request.httpBody();
        bodyLength = body.size();
        bodyHead = std::span<const uint8_t>(body).first(std::min<size_t>(body.size(), LoggedBodyHeadLength));
    }
    std::string requestType = request.valueForHttpHeaderField("Content-Type").value_or(std::string());
    std::optional<std::string> bodyText;
    if (bodyLength > 0) {
        bodyText = stringFromStreamData(bodyHead, requestType);
        if (bodyText)
            bodyText = htkSnipFormSecrets(*bodyText);
        if (bodyLength > bodyHead.size()) {
            bodyText = bodyText.value_or(std::string()) + "\n<<" + std::to_string(bodyLength - bodyHead.size()) +
                " more bytes not logged>>";
        }
    }

    // The HTML entry.
    std::string& html = texts.html;
    if (!fileOrDirExistsAtPath(runDirectory / HtmlFileName)) {
        html += "<html><head><meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\"><title>" +
            htmlEscaped(loggingProcessName()) + " HTTP fetch log " + htmlEscaped(loggingDateStamp()) + "</title>";
    }
    html += "<b>" + htmlEscaped(date) + " &nbsp;&nbsp;&nbsp;&nbsp; ";
    if (!m_comment.empty())
        html += htmlEscaped(m_comment) + " &nbsp;&nbsp;&nbsp;&nbsp; ";
    html += "</b><a href='" + texts.textFileName + "'><i>request/response log</i></a><br>";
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
        html += "&nbsp;&nbsp; data: " + std::to_string(bodyLength) + " bytes, <code>" +
            htmlEscaped(requestType.empty() ? "<no type>" : requestType) + "</code><br>\n";
    }
    if (m_response) {
        int status = m_response->statusCode();
        std::string urlText;
        if (m_response->url().string() != request.url().string()) {
            urlText = "<FONT COLOR='#FF00FF'>response URL:</FONT> <code>" +
                htmlEscaped(htkSnipFormSecrets(m_response->url().string())) + "</code><br>\n";
        }
        html += "<b>response:</b>&nbsp;&nbsp;status " + statusText(status, json) + "<br>\n" + urlText;
        const auto& headers = m_response->allHeaderFields();
        if (!headers.empty()) {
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
    std::string dataLine =
        "&nbsp;&nbsp; data: " + std::to_string(responseLength) + " bytes, <code>" + htmlEscaped(mimeType) + "</code>";
    if (!texts.responseFileName.empty()) {
        std::string link = htmlEscaped(os::addPercentEscapes(texts.responseFileName, os::EscapeSet::UrlLegal));
        if (isImage) {
            html += dataLine + "<br><a href=\"" + link + "\"><img src='" + link +
                "' alt='image' style='border:solid thin;max-height:32'></a>\n";
        } else {
            html += dataLine + "&nbsp;&nbsp;&nbsp;<i><a href=\"" + link + "\">" +
                texts.responseFileName.substr(texts.responseFileName.rfind('.') + 1) + "</a></i>\n";
        }
    } else {
        html += dataLine + "\n";
    }

    // The text log.
    std::string& text = texts.text;
    if (!m_comment.empty())
        text += m_comment + "\n\n";
    text += date + "\n";
    text += "Request: " + request.httpMethod() + " " + htkSnipFormSecrets(request.url().string()) + "\n";
    if (!requestHeaders.empty())
        text += "Request headers:\n" + headersStringForDictionary(requestHeaders) + "\n";
    if (bodyLength > 0) {
        text += "Request body: (" + std::to_string(bodyLength) + " bytes)\n";
        if (bodyText)
            text += *bodyText + "\n";
        text += "\n";
    }
    if (m_response) {
        text += "Response: status " + std::to_string(m_response->statusCode()) + "\n";
        text += "Response headers:\n" + headersStringForDictionary(m_response->allHeaderFields()) + "\n";
        text += "Response body: (" + std::to_string(responseLength) + " bytes)\n";
        if (responseLength > 0)
            text += responseText ? *responseText + "\n" : "<<" + std::to_string(responseLength) + " bytes>>\n";
    }
    if (error)
        text += "Error: " + error->description() + "\n";
    return texts;
}

void HtkHTTPFetcher::writeLogFiles(const LogTexts& texts, const std::filesystem::path& runDirectory)
{
    if (!texts.responseFileName.empty())
        writeLogFile(runDirectory / texts.responseFileName, texts.responseBytes, false);
    writeLogFile(runDirectory / texts.textFileName, texts.text + std::string(59, '-') + "\n", false);
    auto htmlPath = runDirectory / HtmlFileName;
    writeLogFile(htmlPath, texts.html + "<br><hr><p>", true);
    auto parent = runDirectory.parent_path();
    auto link = parent / (loggingProcessName() + "_log_newest.html");
    removeItemAtPath(link);
    createSymbolicLinkAtPath(link, htmlPath);
}

// --- Streamed request bodies -------------------------------------------------------

void HtkHTTPFetcher::setupStreamLogging()
{
    if (!isLoggingEnabled() || m_loggedStreamData || !m_postStream)
        return;
    m_loggedStreamData = std::make_shared<LoggedStreamData>();
    logCapturePostStream();
}

bool HtkHTTPFetcher::logCapturePostStream()
{
    if (!m_postStream || !m_loggedStreamData)
        return false;
    auto monitor = HtkReadMonitorInputStream::inputStreamWithStream(m_postStream);
    monitor->setReadDelegate(weak_from_this());
    monitor->setRunLoopModes(m_runLoopModes);
    std::weak_ptr<HtkHTTPFetcher> weak = weak_from_this();
    monitor->setReadSelector([weak](HtkReadMonitorInputStream&, const uint8_t* bytes, int64_t length) {
        if (auto fetcher = weak.lock())
            fetcher->inputStreamReadIntoBuffer(bytes, length);
    });
    m_postStream = std::move(monitor);
    return true;
}

void HtkHTTPFetcher::inputStreamReadIntoBuffer(const uint8_t* bytes, int64_t length)
{
    if (!m_loggedStreamData || length <= 0)
        return;
    auto& capture = *m_loggedStreamData;
    size_t room = LoggedBodyHeadLength - std::min(capture.head.size(), LoggedBodyHeadLength);
    capture.head.insert(capture.head.end(), bytes, bytes + std::min<size_t>(room, static_cast<size_t>(length)));
    capture.length += static_cast<uint64_t>(length);
}
