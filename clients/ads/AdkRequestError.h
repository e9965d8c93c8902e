#pragma once

#include "os/core/Error.h"
#include "os/core/Value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class AdkRequest;

// Every failure the ad client reports to the application: an os::Error in
// the ad client's domain with a code from 0 to 10 and a fixed message per
// code. The user information holds:
// - LocalizedDescriptionKey and LocalizedFailureReasonKey: the message (the
//   custom message when one is given, else "Request Error: " and the code's
//   text);
// - for code 0 with a request: every entry of the request's parameters;
// - "HttpStatus": "HTTP status <n>:  <text>" when the status is 1 or more.
class AdkRequestError : public os::Error {
public:
    static constexpr std::string_view ErrorDomain = "org.vesperine.ads";
    static constexpr std::string_view HttpStatusKey = "HttpStatus";
    // The reason of the failure, beside os::Error::LocalizedDescriptionKey.
    static constexpr std::string_view LocalizedFailureReasonKey = "localizedFailureReason";

    enum Code : int64_t {
        InvalidRequest = 0,
        NoFill = 1,
        NetworkError = 2,
        ServerError = 3,
        OSVersionTooLow = 4,
        Timeout = 5,
        InterstitialAlreadyUsed = 6,
        MediationDataError = 7,
        MediationNoAdapter = 8,
        MediationNoFill = 9,
        MediationInvalidAdSize = 10,
    };

    // The parameters of a request as the ad request sends them; the request
    // code installs it. Without one, errors carry no parameters.
    using ParametersHook = std::function<os::Dictionary(const AdkRequest&)>;
    static void setRequestParametersHook(ParametersHook hook);

    // "Request Error: " and the code's text; codes outside 1..10 take the
    // text of code 0.
    static std::string localizedStringForErrorCode(int64_t code);

    // `request` may be null; a status below 1 adds no "HttpStatus".
    AdkRequestError(int64_t code, const AdkRequest* request, int httpStatusCode,
        std::optional<std::string> customMessage = std::nullopt);

    static AdkRequestError errorWithCode(int64_t code, const AdkRequest* request = nullptr, int httpStatusCode = 0)
    {
        return AdkRequestError(code, request, httpStatusCode);
    }
    static AdkRequestError errorWithCode(int64_t code, std::string customMessage)
    {
        return AdkRequestError(code, nullptr, 0, std::move(customMessage));
    }
};
