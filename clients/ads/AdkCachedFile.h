#pragma once

#include "clients/ads/AdkCachedFileDownload.h"

#include "os/core/Error.h"
#include "os/core/Url.h"
#include "os/core/Value.h"
#include "os/graphics/Image.h"
#include "os/net/HttpHeaderFields.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

class AdkCachedFile;

// Told how a cached file's validation ended.
class AdkCachedFileDelegate {
public:
    virtual ~AdkCachedFileDelegate() = default;
    // Asked at every redirect: nullopt follows it, an error stops the
    // download, which then fails with that error.
    virtual std::optional<os::Error> cachedFileShouldRedirectToURL(AdkCachedFile& file, const os::Url& url) = 0;
    // The local copy is current: newly written, or confirmed unchanged (304).
    virtual void cachedFileDownloadDidEnd(AdkCachedFile& file) = 0;
    // The download stopped without a current copy; no error for an answer
    // other than 200 and 304.
    virtual void cachedFileDownloadDidFail(AdkCachedFile& file, const std::optional<os::Error>& error) = 0;
};

// A local copy of one remote file in Caches/<host>/, brought up to date with
// a conditional GET on the current thread's run loop: "If-Modified-Since"
// carries the copy's modification time, which a 200 answer's
// "Last-Modified" sets. The file is named by the MD5 digest of the URL, so
// two URLs never share a copy; an owner that must not share a copy with
// another owner of the same URL (a tracker and the core script) gives a
// name prefix of its own. The download and its limits are those of
// AdkCachedFileDownload.
//
// Make it with std::make_shared. Main thread (the run loop of the thread
// that validates). The delegate is not owned: an owner that goes first sets
// it to null. Going away cancels the download.
class AdkCachedFile : public std::enable_shared_from_this<AdkCachedFile> {
public:
    AdkCachedFile(AdkCachedFileDelegate* delegate, os::Url url, std::string fileNamePrefix = {});
    ~AdkCachedFile();
    AdkCachedFile(const AdkCachedFile&) = delete;
    AdkCachedFile& operator=(const AdkCachedFile&) = delete;

    AdkCachedFileDelegate* delegate() const { return m_delegate; }
    void setDelegate(AdkCachedFileDelegate* delegate) { m_delegate = delegate; }
    const std::optional<os::Url>& sourceURL() const { return m_sourceURL; }
    // The URL of the request last sent (the last redirect target).
    const std::optional<os::Url>& httpDestinationURL() const { return m_httpDestinationURL; }
    int httpStatusCode() const { return m_httpStatusCode; }
    // The header fields of the last answer, redirect answers included.
    const os::HttpHeaderFields& httpHeaders() const { return m_httpHeaders; }
    const os::Dictionary& userInfo() const { return m_userInfo; }
    void setUserInfo(os::Dictionary userInfo) { m_userInfo = std::move(userInfo); }

    // Starts a conditional download unless one runs. With the cache buster
    // the URL gets the item "unique" = the current time in whole seconds
    // since 2001.
    void validate();
    void validateWithCacheBuster();
    // Forgets everything (the local copy deleted) and validates `url`.
    void validateWithDelegate(AdkCachedFileDelegate* delegate, os::Url url);
    // Stops the download; no delegate message follows.
    void cancel();
    // Cancels and deletes the local copy.
    void invalidate();
    // Cancels and forgets the URLs, the path and the headers.
    void clear();

    // Caches/<host>/<prefix><MD5 of the URL>; empty without a URL.
    std::filesystem::path filePath() const;
    bool fileExists() const;
    // The copy's modification time as an HTTP date without its zone.
    std::optional<std::string> fileModificationDate() const;
    std::optional<os::Bytes> contentAsData() const;
    // Nullopt for a missing file or bytes that are no UTF-8.
    std::optional<std::string> contentAsString() const;
    // Scale 2 when the URL's last path component holds "@2x".
    std::shared_ptr<os::Image> contentAsImage() const;
    std::string description() const;

private:
    void beginFetch(bool cacheBuster);
    void redirecting(const os::Url& url, const os::HttpHeaderFields& redirectHeaders);
    void receivedResponse(int status, const os::HttpHeaderFields& headers);
    void finished(os::Bytes body, std::optional<std::string> lastModified);
    void failed(const std::optional<os::Error>& error);

    AdkCachedFileDelegate* m_delegate;
    std::optional<os::Url> m_sourceURL;
    std::string m_fileNamePrefix;
    std::optional<os::Url> m_httpDestinationURL;
    int m_httpStatusCode = 0;
    os::HttpHeaderFields m_httpHeaders;
    os::Dictionary m_userInfo;
    AdkCachedFileDownload m_download;
};
