// Any text given to the RFC 3339 reader of the feed's date-times: what it
// reads writes a text that reads back as an equal value.
#include "clients/feed/SynDateTime.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SynDateTime value = SynDateTime::dateTimeWithRFC3339String(fuzz::text(data, size));
    std::string written = value.RFC3339String();
    SynDateTime again = SynDateTime::dateTimeWithRFC3339String(written);
    check(again == value, "a written date-time reads back as another value");
    check(again.RFC3339String() == written, "a written date-time writes back another text");
    return 0;
}
