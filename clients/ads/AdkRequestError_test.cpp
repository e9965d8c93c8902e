/*
 * Checks how ad errors turn a code, an HTTP status, a custom message and a request into user
 * information, and how the ad macros log and convert JSON. The error tests build errors through
 * errorWithCode and read the dictionary back. The parameters hook and the log checker are
 * process-wide, so the tests that install them put null back before they end.
 */
#include "clients/ads/AdkMacros.h"
#include "clients/ads/AdkRequest.h"
#include "clients/ads/AdkRequestError.h"

#include "os/core/log.h"

#include <gtest/gtest.h>

namespace {

std::string stringIn(const os::Error& error, std::string_view key)
{
    const os::Value* value = error.userInfo.get(key);
    return value && value->isString() ? value->asString() : std::string("<none>");
}

TEST(AdkRequestError, MessagesByCode)
{
    struct Case {
        int64_t code;
        std::string message;
    };
    const std::string invalid = "Request Error: Invalid ad request parameter(s).  Check the Xcode console for details.";
    // The last two rows lie just outside the code range: the error keeps its own code, 11 or -1,
    // while the text falls back to that of code 0.
    const Case cases[] = {
        {0, invalid},
        {1, "Request Error: No ad to show."},
        {2, "Request Error: A network error occurred."},
        {5, "Request Error: The Provider Ad request was unable to be fulfilled before a timeout occurred."},
        {7, "Request Error: The AdHub Mediation reponse was invalid."},
        {10, "Request Error: Incompatible ad type requested."},
        {11, invalid},
        {-1, invalid},
    };
    for (const Case& c : cases) {
        AdkRequestError error = AdkRequestError::errorWithCode(c.code);
        EXPECT_EQ(error.domain, AdkRequestError::ErrorDomain);
        EXPECT_EQ(error.code, c.code);
        EXPECT_EQ(error.localizedDescription(), c.message) << c.code;
        EXPECT_EQ(stringIn(error, AdkRequestError::LocalizedFailureReasonKey), c.message) << c.code;
        EXPECT_FALSE(error.userInfo.get(AdkRequestError::HttpStatusKey)) << c.code;
    }
    // Code 4 is checked apart from the table because its text is built from the system version,
    // which has to read as 6.0.0 here.
    EXPECT_EQ(AdkRequestError::localizedStringForErrorCode(4),
        "Request Error: This device's OS is 6.0.0.  It is below the minimum of 3.0.");
}

TEST(AdkRequestError, HttpStatusAndCustomMessage)
{
    EXPECT_EQ(stringIn(AdkRequestError::errorWithCode(3, nullptr, 503), AdkRequestError::HttpStatusKey),
        "HTTP status 503:  service unavailable");
    // 0 is the highest status that adds no entry.
    for (int status : {0, -1})
        EXPECT_FALSE(AdkRequestError::errorWithCode(3, nullptr, status).userInfo.get(AdkRequestError::HttpStatusKey));

    // The string argument selects the overload with a custom message, so the text of code 10 does
    // not appear.
    AdkRequestError custom = AdkRequestError::errorWithCode(10, "Banner asked for an interstitial.");
    EXPECT_EQ(custom.code, 10);
    EXPECT_EQ(custom.localizedDescription(), "Banner asked for an interstitial.");
}

TEST(AdkRequestError, InvalidRequestCarriesTheRequestsParameters)
{
    // The hook ignores its argument and returns two fixed entries, which makes the dictionary
    // sizes below predictable.
    AdkRequestError::setRequestParametersHook([](const AdkRequest&) {
        return os::Dictionary{{"u_w", 320}, {"format", "320x50_mb"}};
    });
    auto request = AdkRequest::request();

    AdkRequestError withRequest = AdkRequestError::errorWithCode(0, request.get());
    EXPECT_EQ(withRequest.userInfo.get("format")->asString(), "320x50_mb");
    EXPECT_EQ(withRequest.userInfo.get("u_w")->toInteger(), 320);
    // Two entries from the hook and the two message keys make 4.
    EXPECT_EQ(withRequest.userInfo.asDictionary().size(), 4u);

    // Both conditions are needed for parameters: code 0 without a request, and code 2 with one,
    // leave just the two message keys.
    EXPECT_EQ(AdkRequestError::errorWithCode(0).userInfo.asDictionary().size(), 2u);
    EXPECT_EQ(AdkRequestError::errorWithCode(2, request.get()).userInfo.asDictionary().size(), 2u);
    AdkRequestError::setRequestParametersHook(nullptr);
}

class RecordingChecker : public AdkLogChecker {
public:
    void message(const std::string& text) override { messages.push_back(text); }
    std::vector<std::string> messages;
};

TEST(AdkMacros, DeveloperLogGoesToTheCheckerAndTheLog)
{
    RecordingChecker checker;
    os::LogCapture log;
    AdkMacros::pubLog("before the checker");
    // The checker is passed by address and lives on this stack frame, so it is taken out again
    // before the test returns.
    AdkMacros::setLogChecker(&checker);
    AdkMacros::pubLog("Ad loaded.");
    AdkMacros::setLogChecker(nullptr);
    // The checker receives the bare text and only from the time it is installed; the log has both
    // lines, each with the "<Provider> " prefix.
    EXPECT_EQ(checker.messages, std::vector<std::string>{"Ad loaded."});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"<Provider> before the checker", "<Provider> Ad loaded."}));
}

TEST(AdkMacros, JsonWrappers)
{
    EXPECT_FALSE(AdkMacros::jsonifyDictionary(nullptr));
    EXPECT_FALSE(AdkMacros::jsonifyArray(nullptr));
    // A date has no JSON type and is written as text; Date(0) is the start of 2001, not of 1970.
    os::Dictionary map{{"a", 1}, {"when", os::Date(0)}};
    EXPECT_EQ(AdkMacros::jsonifyDictionary(&map), R"({"a":1,"when":"2001-01-01 00:00:00 +0000"})");
    // Infinity cannot be written in JSON. The result is then an empty string, unlike the nullopt
    // for a null pointer above.
    os::Dictionary unwritable{{"x", std::numeric_limits<double>::infinity()}};
    EXPECT_EQ(AdkMacros::jsonifyDictionary(&unwritable), "");
    os::Array list{"a", true};
    EXPECT_EQ(AdkMacros::jsonifyArray(&list), R"(["a",true])");

    EXPECT_FALSE(AdkMacros::readJsonIntoDictionary(std::nullopt));
    // Valid JSON of the wrong top-level kind is refused just like the broken text in the next
    // line.
    EXPECT_FALSE(AdkMacros::readJsonIntoDictionary("[1]"));
    EXPECT_FALSE(AdkMacros::readJsonIntoDictionary("{"));
    EXPECT_EQ(AdkMacros::readJsonIntoDictionary(R"({"k":"v"})"), (os::Dictionary{{"k", "v"}}));
    EXPECT_FALSE(AdkMacros::readJsonIntoArray(R"({"k":"v"})"));
    // The reader accepts a missing comma between elements.
    EXPECT_EQ(AdkMacros::readJsonIntoArray("[1 2]"), (os::Array{1, 2}));
}

}
