#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/net/HttpUrlResponse.h"
#include "os/net/UrlRequest.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

class HtkFetcherDownload;

// What one fetch leaves in the fetcher's debug log: the plain-text log of
// the request and the response, the fetch's entry of the run's HTML page,
// and the response body as a file of its own when it is XML or an image.
// Made from what the fetcher saw, with secrets cut out; written into the
// run directory, whose "newest" link then points at the page.
class HtkFetchLogEntry {
public:
    // What the fetcher saw of one fetch.
    struct Fetch {
        const os::UrlRequest& request;
        const std::optional<os::HttpUrlResponse>& response;
        const HtkFetcherDownload& download;
        // The post data, or null for the request's own body.
        const os::Bytes* postData = nullptr;
        // The captured head of a streamed body and its whole length; a null
        // head when the body was not streamed.
        const os::Bytes* streamHead = nullptr;
        uint64_t streamLength = 0;
        const std::string& comment;
        const os::Error* error = nullptr;
    };

    // The run's HTML page, in the run directory.
    static constexpr std::string_view HtmlFileName = "aperçu_http_log.html";

    // The entry of the fetch numbered `fetchNumber` of the run in
    // `runDirectory` (the page's head when the page does not exist yet).
    HtkFetchLogEntry(const Fetch& fetch, uint64_t fetchNumber, const std::filesystem::path& runDirectory);

    // The plain-text log.
    const std::string& text() const { return m_text; }
    // Writes the response file, the text log and the page's entry (a log
    // file that cannot be written is reported on the platform log).
    void write(const std::filesystem::path& runDirectory) const;

private:
    std::string m_html;
    std::string m_text;
    std::string m_textFileName;
    // Empty: no response file.
    std::string m_responseFileName;
    std::string m_responseBytes;
};
