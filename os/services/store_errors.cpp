#include "os/services/store_errors.h"

namespace os {

namespace {

const char* standardMessage(int64_t code)
{
    switch (code) {
    case StoreErrorClientInvalid:
        return "This client may not make purchases.";
    case StoreErrorPaymentCancelled:
        return "The purchase was cancelled.";
    case StoreErrorPaymentInvalid:
        return "The store does not sell this product.";
    case StoreErrorPaymentNotAllowed:
        return "Purchases are not allowed on this device.";
    default:
        return "The purchase could not be completed.";
    }
}

}

Error storeError(int64_t code, std::string message)
{
    if (message.empty())
        message = standardMessage(code);
    return Error::withMessage(std::string(StoreErrorDomain), code, std::move(message));
}

}
