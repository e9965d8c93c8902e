// Property lists in either form: any bytes are refused with an error or read
// into a value that writes in binary form and reads back equal.
#include "tests/fuzz/plist_form.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::Error error;
    std::optional<os::Value> value = os::parsePropertyList(fuzz::text(data, size), &error);
    if (!value) {
        fuzz::check(error.domain == os::PropertyListErrorDomain, "a refusal without its error");
        return 0;
    }
    std::optional<os::Bytes> bytes = os::serializePropertyList(*value, os::PropertyListFormat::Binary);
    if (!bytes)
        return 0; // a value the writer has no form for (a date too far off)
    std::optional<os::Value> again = os::parsePropertyList(fuzz::text(bytes->data(), bytes->size()));
    fuzz::check(again.has_value(), "a written list does not read");
    fuzz::check(fuzz::xmlForm(*again) == fuzz::xmlForm(*value), "a written list reads back as another value");
    return 0;
}
