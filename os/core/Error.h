#pragma once

#include "os/core/Value.h"

#include <cstdint>
#include <memory>
#include <string>

namespace os {

// An error value: a domain naming the subsystem that reports it, a code
// meaningful within that domain, user information (a dictionary of values,
// or null) and optionally the underlying error that caused it.
//
// Functions that can fail take an `Error* error = nullptr` out-parameter and
// fill it only when they fail.
struct Error {
    // User-information key of the human-readable message.
    static constexpr std::string_view LocalizedDescriptionKey = "localizedDescription";

    std::string domain;
    int64_t code = 0;
    Value userInfo;
    std::shared_ptr<const Error> underlying;

    Error() = default;
    Error(std::string domain, int64_t code, Value userInfo = {}, std::shared_ptr<const Error> underlying = {})
        : domain(std::move(domain))
        , code(code)
        , userInfo(std::move(userInfo))
        , underlying(std::move(underlying))
    {
    }

    // An error whose user information holds only `message` under
    // LocalizedDescriptionKey.
    static Error withMessage(std::string domain, int64_t code, std::string message);

    // The message under LocalizedDescriptionKey when there is one, else
    // "The operation couldn't be completed. (<domain> error <code>.)".
    std::string localizedDescription() const;

    // "Error Domain=<domain> Code=<code> \"<localizedDescription>\" UserInfo=<...>"
    // followed by " Underlying=<underlying description>" when there is one.
    std::string description() const;

    // Compares domain, code, user information and the underlying chain.
    bool operator==(const Error& other) const;
};

// Stores `error` into `*out` when `out` is not null; convenient at the
// failure points of functions with an `Error*` out-parameter.
inline void setError(Error* out, Error error)
{
    if (out)
        *out = std::move(error);
}

}
