/*
 * Keeps a file on disk in step with its URL and reports each outcome to a delegate. beginFetch()
 * starts the download, whose callbacks lead through redirecting() and receivedResponse() to
 * finished() or failed(). The file's modification time is the only record of the copy's age:
 * finished() sets it from the server's date and the next beginFetch() sends it back. The path is
 * worked out from the source URL on each use, so whatever touches the copy must run before that
 * URL is cleared or replaced.
 */
#include "clients/ads/AdkCachedFile.h"

#include "clients/ads/AdkNetworkUtilities.h"
#include "clients/ads/http_date.h"

#include "os/core/Date.h"
#include "os/core/string_format.h"
#include "os/core/utf16.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"
#include "os/services/digest.h"

#include <sys/stat.h>
#include <sys/time.h>

namespace fs = std::filesystem;

namespace {

// Sets the file's access and modification times (whole seconds).
void setFileTimes(const fs::path& path, os::Date date)
{
    // utimes() takes the access time first, then the modification time, which
    // fileModificationDate() reads back.
    struct timeval times[2] = {};
    times[0].tv_sec = static_cast<time_t>(date.unixTime());
    times[1].tv_sec = times[0].tv_sec;
    ::utimes(path.c_str(), times);
}

}

AdkCachedFile::AdkCachedFile(AdkCachedFileDelegate* delegate, os::Url url, std::string fileNamePrefix)
    : m_delegate(delegate)
    , m_sourceURL(url)
    , m_fileNamePrefix(std::move(fileNamePrefix))
    , m_httpDestinationURL(std::move(url))
{
    // The callbacks hold a bare `this`. That holds good because the destructor stops the download,
    // after which none of them is called.
    m_download.onRedirect = [this](
                                const os::Url& to, const os::HttpHeaderFields& headers) { redirecting(to, headers); };
    m_download.onResponse = [this](
                                int status, const os::HttpHeaderFields& headers) { receivedResponse(status, headers); };
    m_download.onFinished = [this](os::Bytes body, std::optional<std::string> lastModified) {
        finished(std::move(body), std::move(lastModified));
    };
    m_download.onFailed = [this](const os::Error& error) { failed(error); };
}

AdkCachedFile::~AdkCachedFile()
{
    m_delegate = nullptr;
    m_download.stop();
}

void AdkCachedFile::validate()
{
    if (!m_download.isRunning())
        beginFetch(false);
}

void AdkCachedFile::validateWithCacheBuster()
{
    if (!m_download.isRunning())
        beginFetch(true);
}

void AdkCachedFile::validateWithDelegate(AdkCachedFileDelegate* delegate, os::Url url)
{
    // The order matters: invalidate() needs the old URL to find the old copy, and clear() then
    // drops that URL. Both run before the delegate changes, and a cancelled download reports to
    // neither delegate. With the copy of the old URL gone, a fetch of the same URL is
    // unconditional.
    invalidate();
    clear();
    m_sourceURL = url;
    m_httpDestinationURL = std::move(url);
    m_delegate = delegate;
    validate();
}

void AdkCachedFile::cancel()
{
    m_download.stop();
}

void AdkCachedFile::invalidate()
{
    cancel();
    fs::path path = filePath();
    if (path.empty())
        return;
    // A copy that does not exist is no failure here, so the error is dropped.
    std::error_code ignored;
    fs::remove(path, ignored);
}

void AdkCachedFile::clear()
{
    // Delegate, name prefix, status code and user info stay. Without a URL, validate() does
    // nothing and reports nothing.
    cancel();
    m_sourceURL.reset();
    m_httpDestinationURL.reset();
    m_httpHeaders = {};
}

fs::path AdkCachedFile::filePath() const
{
    if (!m_sourceURL)
        return {};
    fs::path caches = os::cachesDirectory();
    if (caches.empty())
        return {};
    const std::string& host = m_sourceURL->host();
    std::string digest = os::lowercaseHex(os::md5Digest(m_sourceURL->string()));
    return caches / (host.empty() || host == "." || host == ".." ? "_" : host) / (m_fileNamePrefix + digest);
}

bool AdkCachedFile::fileExists() const
{
    fs::path path = filePath();
    std::error_code ignored;
    return !path.empty() && fs::is_regular_file(path, ignored);
}

std::optional<std::string> AdkCachedFile::fileModificationDate() const
{
    fs::path path = filePath();
    struct stat status = {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    // A time that httpDateText() cannot write gives an empty text. It counts as no date, and
    // beginFetch() then sends an unconditional request.
    std::string text = httpDateText(os::Date::fromUnixTime(static_cast<double>(status.st_mtime)));
    if (text.empty())
        return std::nullopt;
    return text;
}

std::optional<os::Bytes> AdkCachedFile::contentAsData() const
{
    fs::path path = filePath();
    if (path.empty())
        return std::nullopt;
    return os::readFile(path);
}

std::optional<std::string> AdkCachedFile::contentAsString() const
{
    std::optional<os::Bytes> bytes = contentAsData();
    if (!bytes)
        return std::nullopt;
    std::string text(bytes->begin(), bytes->end());
    if (!os::isValidUTF8(text))
        return std::nullopt;
    return text;
}

std::shared_ptr<os::Image> AdkCachedFile::contentAsImage() const
{
    std::optional<os::Bytes> bytes = contentAsData();
    if (!bytes)
        return nullptr;
    std::shared_ptr<os::Image> image = os::Image::fromData(*bytes);
    if (!image || !m_sourceURL)
        return image;
    // The name on disk is a digest, so the "@2x" mark can only be found in the URL.
    fs::path lastComponent = fs::path(m_sourceURL->path()).filename();
    if (lastComponent.string().find("@2x") == std::string::npos)
        return image;
    // The new image shares the decoded surface. adoptSurface() takes over a reference, so one is
    // added first; otherwise both images would release the same one.
    return os::Image::fromSurface(os::adoptSurface(cairo_surface_reference(image->surface())), 2.0);
}

std::string AdkCachedFile::description() const
{
    return os::formatString("<AdkCachedFile: %p> HTTP code: %i\n\turl: %s\n\tfile: %s", static_cast<const void*>(this),
        m_httpStatusCode, m_sourceURL ? m_sourceURL->string().c_str() : "(null)", filePath().c_str());
}

void AdkCachedFile::beginFetch(bool cacheBuster)
{
    if (!m_sourceURL)
        return;
    std::optional<os::Url> url = m_sourceURL;
    if (cacheBuster) {
        // Only the request's URL changes. The copy keeps the path of the source URL, so the answer
        // still replaces it and the request can still be conditional.
        url = AdkNetworkUtilities::appendQueryKey(
            "unique", os::formatString("%.0f", os::Date::now().secondsSinceReferenceDate()), url);
    }
    if (!url) {
        failed(std::nullopt);
        return;
    }
    std::optional<std::string> ifModifiedSince;
    if (fileExists()) {
        // fileModificationDate() leaves the zone out, and the header needs it: "Tue, 15 Nov 1994
        // 08:12:31" is sent with " GMT" after it.
        if (std::optional<std::string> date = fileModificationDate())
            ifModifiedSince = *date + " GMT";
    }
    m_httpDestinationURL = url;
    m_download.start(*url, ifModifiedSince);
}

void AdkCachedFile::redirecting(const os::Url& url, const os::HttpHeaderFields& redirectHeaders)
{
    // Set before the delegate is asked, so it can already read the new target here, and the target
    // stays set after a veto.
    m_httpDestinationURL = url;
    m_httpHeaders = redirectHeaders;
    if (!m_delegate)
        return;
    std::optional<os::Error> veto = m_delegate->cachedFileShouldRedirectToURL(*this, url);
    if (!veto)
        return;
    m_download.stop();
    failed(veto);
}

void AdkCachedFile::receivedResponse(int status, const os::HttpHeaderFields& headers)
{
    m_httpStatusCode = status;
    m_httpHeaders = headers;
    // The body of a 200 is still to come; finished() reports the outcome.
    if (status == 200)
        return;
    // Stopped before the delegate hears of it: no second outcome can follow, and a validate() from
    // within the delegate's method finds no running download.
    m_download.stop();
    if (status == 304) {
        if (m_delegate)
            m_delegate->cachedFileDownloadDidEnd(*this);
        return;
    }
    failed(std::nullopt);
}

void AdkCachedFile::finished(os::Bytes body, std::optional<std::string> modified)
{
    fs::path path = filePath();
    os::Error error;
    std::error_code ignored;
    if (path.empty()) {
        failed(std::nullopt);
        return;
    }
    // An error here needs no handling of its own, since the write below then fails and is
    // reported.
    fs::create_directories(path.parent_path(), ignored);
    if (!os::writeFileAtomically(path, std::span<const uint8_t>(body), &error)) {
        failed(error);
        return;
    }
    // The server's own date goes into the next request's "If-Modified-Since".
    // Set before the delegate hears of the file, which may read or delete it.
    if (modified) {
        // A date that cannot be parsed leaves the time of writing in place, and the next request
        // carries that.
        if (std::optional<os::Date> date = AdkNetworkUtilities::dateFromHttpDateString(*modified))
            setFileTimes(path, *date);
    }
    if (m_delegate)
        m_delegate->cachedFileDownloadDidEnd(*this);
}

void AdkCachedFile::failed(const std::optional<os::Error>& error)
{
    if (m_delegate)
        m_delegate->cachedFileDownloadDidFail(*this, error);
}
