// Any byte string given to the JSON parser either fails with an error trace
// or gives a value that the writer writes and the parser reads back equal.
#include "clients/social/PvJsonParser.h"
#include "clients/social/PvJsonWriter.h"
#include "tests/fuzz/fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PvJsonParser parser;
    std::optional<os::Value> value = parser.fragmentWithString(fuzz::text(data, size));
    check(value.has_value() == parser.errorTrace().empty(), "a result and an error trace together");
    if (!value)
        return 0;

    for (bool humanReadable : {false, true}) {
        PvJsonWriter writer;
        writer.setHumanReadable(humanReadable);
        writer.setSortKeys(humanReadable);
        std::optional<std::string> written = writer.stringWithFragment(*value);
        check(written.has_value(), "a parsed value does not write");
        std::optional<os::Value> again = parser.fragmentWithString(*written);
        check(again.has_value(), "written text does not parse");
        check(*again == *value, "written text parses to another value");
    }
    return 0;
}
