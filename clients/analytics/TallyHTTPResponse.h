#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"
#include "os/net/HttpUrlResponse.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The outcome of one analytics request: status, body, header fields and
// the connection's error. It can save itself as a property list (an answer
// kept for debugging, or one that stands in for the server) and be read
// back from such a file.
class TallyHTTPResponse {
public:
    // Without a response head the status is 0 and body and headers are absent.
    TallyHTTPResponse(
        const std::optional<os::HttpUrlResponse>& response, os::Bytes body, std::optional<os::Error> error);
    TallyHTTPResponse(std::optional<os::Bytes> body, int32_t statusCode, std::optional<os::Dictionary> headers,
        std::optional<os::Error> error);

    const std::optional<os::Bytes>& body() const { return m_body; }
    int32_t statusCode() const { return m_statusCode; }
    const std::optional<os::Error>& error() const { return m_error; }
    const std::optional<os::Dictionary>& headers() const { return m_headers; }

    // 200 <= status < 400.
    bool isSuccess() const;
    bool isError() const { return !isSuccess(); }
    // "status:<n> error:<description> body:<UTF-8 text>" ("(null)" for what is missing).
    std::string description() const;

    // Writes the answer to filePath(<seconds since 1970>) as a binary
    // property list {"statusCode", "body", "headers"} (answers saved in XML
    // by earlier versions still read) and keeps only the newest
    // KeptAnswerFiles such files. Whether it was written.
    bool saveToDisk() const;
    static constexpr int KeptAnswerFiles = 5;

    // The answer kept in a file (a file URL or a path); status 0 and no
    // body or headers when the file is missing or unreadable.
    static TallyHTTPResponse readFromURL(std::string_view url);
    // Library/TallyFiles/tallyResponse<n> on systems above 5.0.0, else in Caches.
    static std::filesystem::path filePath(int64_t number);

private:
    std::optional<os::Bytes> m_body;
    int32_t m_statusCode = 0;
    std::optional<os::Error> m_error;
    std::optional<os::Dictionary> m_headers;
};
