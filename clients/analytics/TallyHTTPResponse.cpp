/*
 * Turns the result of a request into a status, body, headers and error, and stores such answers as
 * numbered property lists. Saving names the file after the current second, writes it, and then
 * prunes older files in the same directory; reading accepts a path or file URL and rebuilds the
 * answer from whatever keys are usable. The connection error is not written, so an answer read
 * back has none.
 */
#include "clients/analytics/TallyHTTPResponse.h"

#include "clients/analytics/TallyStoredFiles.h"
#include "clients/analytics/TallyUtil.h"
#include "os/core/Url.h"
#include "os/core/percent_escape.h"
#include "os/core/utf16.h"
#include "os/data/property_list.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

// filePath builds names with this prefix and removeOlderAnswers recognises them by it, so both
// must go on using the same text.
constexpr std::string_view AnswerFilePrefix = "tallyResponse";

// Removes all but the newest `keep` answer files of `directory`.
void removeOlderAnswers(const std::filesystem::path& directory, size_t keep)
{
    // The number comes first in the pair so that sorting is numeric: 9 comes before 10, which
    // sorting by name would reverse.
    std::vector<std::pair<int64_t, std::filesystem::path>> answers;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with(AnswerFilePrefix))
            continue;
        std::string_view digits = std::string_view(name).substr(AnswerFilePrefix.size());
        int64_t number = 0;
        auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole rest of the name must be a number. A file such as "tallyResponse12.tmp" is
        // neither counted nor deleted.
        if (digits.empty() || failed != std::errc() || end != digits.data() + digits.size())
            continue;
        answers.emplace_back(number, entry.path());
    }
    if (answers.size() <= keep)
        return;
    std::sort(answers.begin(), answers.end());
    // With 7 files and 5 to keep, indices 0 and 1 go, the two lowest numbers. A file that cannot
    // be deleted does not stop the loop.
    for (size_t i = 0; i + keep < answers.size(); ++i)
        std::filesystem::remove(answers[i].second, error);
}

}

TallyHTTPResponse::TallyHTTPResponse(
    const std::optional<os::HttpUrlResponse>& response, os::Bytes body, std::optional<os::Error> error)
    : m_error(std::move(error))
{
    // Without a head the body passed in is dropped too; only the error, already moved in above, is
    // kept.
    if (!response)
        return;
    m_body = std::move(body);
    m_statusCode = response->statusCode();
    os::Dictionary headers;
    for (const os::HttpHeader& field : response->allHeaderFields().merged())
        headers.set(field.name, field.value);
    m_headers = std::move(headers);
}

TallyHTTPResponse::TallyHTTPResponse(std::optional<os::Bytes> body, int32_t statusCode,
    std::optional<os::Dictionary> headers, std::optional<os::Error> error)
    : m_body(std::move(body))
    , m_statusCode(statusCode)
    , m_error(std::move(error))
    , m_headers(std::move(headers))
{
}

bool TallyHTTPResponse::isSuccess() const
{
    // Redirect statuses count as success, and the 0 of a request that got no head counts as an
    // error.
    return m_statusCode >= 200 && m_statusCode < 400;
}

std::string TallyHTTPResponse::description() const
{
    std::string bodyText = "(null)";
    if (m_body) {
        std::string text(m_body->begin(), m_body->end());
        // A body that is not valid UTF-8 is shown as "(null)", just like an absent one.
        if (os::isValidUTF8(text))
            bodyText = std::move(text);
    }
    return "status:" + std::to_string(m_statusCode) +
        " error:" + (m_error ? m_error->localizedDescription() : std::string("(null)")) + " body:" + bodyText;
}

bool TallyHTTPResponse::saveToDisk() const
{
    // Whole seconds form the name, so two answers saved within one second share a path.
    auto path = filePath(static_cast<int64_t>(std::floor(os::Date::now().unixTime())));
    os::Dictionary saved;
    saved.set("statusCode", m_statusCode);
    // Absent parts get no key, which lets readFromURL tell an absent body from an empty one.
    if (m_body)
        saved.set("body", *m_body);
    if (m_headers)
        saved.set("headers", *m_headers);
    if (!os::writePropertyList(path, saved, os::PropertyListFormat::Binary))
        return false;
    TallyUtil::addSkipBackupAttributeToItemAtURL(path);
    // Pruning follows the write, so the new file is among those counted. A failed write returns
    // earlier and deletes nothing.
    removeOlderAnswers(path.parent_path(), KeptAnswerFiles);
    return true;
}

TallyHTTPResponse TallyHTTPResponse::readFromURL(std::string_view url)
{
    std::filesystem::path path(url);
    // A plain path has no scheme and is used unchanged. A file URL has its escapes undone, so
    // "%20" becomes a space, and any other scheme yields the status 0 answer.
    if (auto parsed = os::Url::parse(url); parsed && !parsed->scheme().empty()) {
        if (parsed->scheme() != "file")
            return TallyHTTPResponse(std::nullopt, 0, std::nullopt, std::nullopt);
        path = os::removePercentEscapes(parsed->path());
    }
    auto saved = os::readPropertyList(path);
    if (!saved || !saved->isDictionary())
        return TallyHTTPResponse(std::nullopt, 0, std::nullopt, std::nullopt);
    const os::Value* body = saved->get("body");
    const os::Value* status = saved->get("statusCode");
    const os::Value* headers = saved->get("headers");
    // Each part is checked by itself: a body or headers of the wrong type are treated as absent
    // without spoiling the rest.
    return TallyHTTPResponse(body && body->isData() ? std::optional(body->asData()) : std::nullopt,
        status ? static_cast<int32_t>(status->toInteger()) : 0,
        headers && headers->isDictionary() ? std::optional(headers->asDictionary()) : std::nullopt, std::nullopt);
}

std::filesystem::path TallyHTTPResponse::filePath(int64_t number)
{
    return TallyStoredFiles::filePathDirectory() / (std::string(AnswerFilePrefix) + std::to_string(number));
}
