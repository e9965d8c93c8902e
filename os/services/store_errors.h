#pragma once

#include "os/core/Error.h"

#include <string>
#include <string_view>

// Errors of the local store (domain "os.store"): the failed transaction's
// code and message that the application shows.

namespace os {

inline constexpr std::string_view StoreErrorDomain = "os.store";

enum StoreErrorCode {
    StoreErrorUnknown = 0,
    StoreErrorClientInvalid = 1,
    StoreErrorPaymentCancelled = 2,
    StoreErrorPaymentInvalid = 3,
    StoreErrorPaymentNotAllowed = 4,
};

// An error of the domain with `message`, or the code's standard message
// when `message` is empty.
Error storeError(int64_t code, std::string message = {});

}
