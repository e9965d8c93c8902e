/*
 * Turns an HTTP status number into a short lower-case text. The number is first looked up by
 * binary search in a constant table of reason phrases; when it is not there, its hundreds digit
 * picks the name of a class instead. Nothing is cached or changed between calls, so any thread may
 * call it at any time.
 */
#include "os/net/http_status.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace os {

namespace {

// Reason phrases of the registered statuses (RFC 9110 and its neighbours),
// sorted by status.
constexpr std::array<std::pair<int, std::string_view>, 54> ReasonPhrases = {{
    {100, "continue"},
    {101, "switching protocols"},
    {102, "processing"},
    {103, "early hints"},
    {200, "ok"},
    {201, "created"},
    {202, "accepted"},
    {203, "non-authoritative information"},
    {204, "no content"},
    {205, "reset content"},
    {206, "partial content"},
    {207, "multi-status"},
    {208, "already reported"},
    {226, "im used"},
    {300, "multiple choices"},
    {301, "moved permanently"},
    {302, "found"},
    {303, "see other"},
    {304, "not modified"},
    {305, "use proxy"},
    {307, "temporary redirect"},
    {308, "permanent redirect"},
    {400, "bad request"},
    {401, "unauthorized"},
    {402, "payment required"},
    {403, "forbidden"},
    {404, "not found"},
    {405, "method not allowed"},
    {406, "not acceptable"},
    {407, "proxy authentication required"},
    {408, "request timeout"},
    {409, "conflict"},
    {410, "gone"},
    {411, "length required"},
    {412, "precondition failed"},
    {413, "content too large"},
    {414, "uri too long"},
    {415, "unsupported media type"},
    {416, "range not satisfiable"},
    {417, "expectation failed"},
    {421, "misdirected request"},
    {422, "unprocessable content"},
    {425, "too early"},
    {426, "upgrade required"},
    {428, "precondition required"},
    {429, "too many requests"},
    {431, "request header fields too large"},
    {451, "unavailable for legal reasons"},
    {500, "internal server error"},
    {501, "not implemented"},
    {502, "bad gateway"},
    {503, "service unavailable"},
    {504, "gateway timeout"},
    {505, "http version not supported"},
}};

}

std::string localizedStringForStatusCode(int statusCode)
{
    // The search relies on the table's ascending order, so a new entry goes in its numeric place
    // and the array's size grows with it. A size larger than the list would pad the end with
    // entries of status 0 and break that order.
    auto found = std::lower_bound(ReasonPhrases.begin(), ReasonPhrases.end(), statusCode,
        [](const auto& entry, int status) { return entry.first < status; });
    // lower_bound gives the first entry not below the number, which may be a different status: 299
    // lands on 300, so equality is checked too.
    if (found != ReasonPhrases.end() && found->first == statusCode)
        return std::string(found->second);
    // Integer division gives the class: 299 becomes 2, "success". 0 and -1 both become 0 and 1000
    // becomes 10, so they share the default with the 5xx statuses.
    switch (statusCode / 100) {
    case 1:
        return "informational";
    case 2:
        return "success";
    case 3:
        return "redirected";
    case 4:
        return "client error";
    default:
        return "server error";
    }
}

}
